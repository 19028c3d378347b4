#pragma once
// The OpenGL 3.3 core backend. Draws a RenderFrame: every camera in depth order into the window
// (through a target at the render scale, upscaled) or into its render texture, lit by one sun
// with an optional shadow map, ambient light and linear fog; repeated meshes drawn instanced
// after frustum culling; particles and trails blended on top; then the 2D overlay of quads and
// text in window pixels. Needs the window's GL context current for every call.
#include <memory>
#include <string>
#include <vector>

#include "platform/render/Font.h"
#include "platform/render/MeshData.h"
#include "platform/render/Primitives.h"
#include "platform/render/RenderFrame.h"

namespace kd {

class GlRenderer {
public:
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Builds shaders, the built-in meshes and the font atlas. False with a reason when GL cannot.
    // A missing font is not fatal: texts are then left out, with one log line.
    bool Initialize(std::string* error = nullptr);
    bool initialized() const;

    // 0 with a reason when the data cannot be drawn (see MeshData::Validate).
    MeshId UploadMesh(const MeshData& mesh, std::string* error = nullptr);
    bool UpdateMesh(MeshId id, const MeshData& mesh, std::string* error = nullptr);
    void DestroyMesh(MeshId id);
    MeshId PrimitiveMesh(PrimitiveType type) const;
    Bounds MeshBounds(MeshId id) const;

    // rgba: width * height * 4 bytes, rows from the top. 0 on bad sizes.
    TextureId CreateTexture(int width, int height, const uint8_t* rgba);
    // A colour texture that a camera can render into and the overlay can draw.
    TextureId CreateRenderTexture(int width, int height);
    void DestroyTexture(TextureId id);
    Vector2Int TextureSize(TextureId id) const;

    const Font& font() const;

    void Render(const RenderFrame& frame, Vector2Int windowSize);
    const RenderStats& stats() const;

    // The window's pixels as last drawn (call before swapping), rows from the top.
    bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kd
