#pragma once
// What the render system needs from a backend: ids for meshes and render textures, drawing a
// frame, reading it back and showing it. The GL backend draws into the window; the null backend
// draws nothing, so headless runs keep all the render state without a GPU.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/RenderFrame.h"

namespace kd {

class Mesh;
class RenderTexture;
class Window;
class GlRenderer;
struct WindowOptions;

class RenderBackend {
public:
    virtual ~RenderBackend() = default;
    virtual const char* name() const = 0;
    // Start of a frame: the screen size, vSync and fullscreen requests.
    virtual void BeginPresent() {}
    // 0 when the mesh cannot be drawn.
    virtual MeshId ResolveMesh(const Mesh& mesh) = 0;
    virtual TextureId ResolveRenderTexture(RenderTexture& texture) = 0;
    virtual void Draw(const RenderFrame& frame) = 0;
    // The drawn frame's pixels, rows from the top (before Swap).
    virtual bool Capture(std::vector<uint8_t>& /*rgba*/, int& /*width*/, int& /*height*/) { return false; }
    virtual void Swap() {}
    virtual RenderStats stats() const { return {}; }
    virtual Window* window() { return nullptr; }
    virtual GlRenderer* renderer() { return nullptr; }
};

std::unique_ptr<RenderBackend> MakeNullRenderBackend();
// Opens the window and the GL renderer; nullptr with a reason when it cannot.
std::unique_ptr<RenderBackend> MakeGlRenderBackend(const WindowOptions& options, std::string* error = nullptr);

}  // namespace kd
