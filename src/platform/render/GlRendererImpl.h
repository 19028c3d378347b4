#pragma once
// The state the GL backend keeps between frames, shared by its parts: resources and frame set-up
// (GlRenderer.cpp), the lit scene pass (GlScenePass.cpp), the shadow pass (GlShadowPass.cpp) and
// the 2D overlay (GlOverlayPass.cpp). Only the GL backend's own files include this header.
#include <epoxy/gl.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/Font.h"
#include "platform/render/Frustum.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/GlShaders.h"
#include "platform/render/RenderGrid.h"

namespace kd {
namespace gl {

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
    Bounds bounds;
};

struct GpuTexture {
    GLuint texture = 0;
    int width = 0, height = 0;
    GLuint fbo = 0, depth = 0;  // render textures only
};

struct Target {
    GLuint fbo = 0;
    int width = 0, height = 0;
};

struct Instance {
    float m[16];
    float color[4];
};

struct UnlitVertex {
    float pos[3];
    float color[4];
    float uv[2];
};

struct OverlayVertex {
    float pos[2];
    float uv[2];
    float color[4];
};

inline constexpr int kMeshStride = 12;  // position 3, normal 3, colour 4, uv 2

inline void SetInstanceAttributes(size_t firstInstance) {
    const GLsizei stride = sizeof(Instance);
    const size_t base = firstInstance * sizeof(Instance);
    for (int c = 0; c < 4; ++c)
        glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(base + sizeof(float) * 4 * static_cast<size_t>(c)));
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base + sizeof(float) * 16));
}

}  // namespace gl

struct GlRenderer::Impl {
    using GpuMesh = gl::GpuMesh;
    using GpuTexture = gl::GpuTexture;
    using Target = gl::Target;
    using Instance = gl::Instance;
    using UnlitVertex = gl::UnlitVertex;
    using OverlayVertex = gl::OverlayVertex;

    bool ready = false;
    GlProgram lit, depth, unlit, overlay;
    std::unordered_map<MeshId, GpuMesh> meshes;
    MeshId nextMesh = 1;
    MeshId primitives[kPrimitiveTypeCount] = {};
    std::unordered_map<TextureId, GpuTexture> textures;
    TextureId nextTexture = 1;
    GLuint white = 0, fontTexture = 0;
    Font font;
    GLuint instanceVbo = 0;
    GLuint unlitVao = 0, unlitVbo = 0;
    GLuint overlayVao = 0, overlayVbo = 0;
    GLuint shadowFbo = 0, shadowTexture = 0;
    int shadowSize = 0;
    GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
    int sceneWidth = 0, sceneHeight = 0;
    RenderStats stats;
    Vector2Int lastWindow;
    bool loggedGlError = false;
    bool loggedMissingTarget = false;

    // Per-frame scratch.
    struct Visible {
        const DrawItem* item;
        float distanceSq;
        bool blended;
    };
    std::vector<Visible> visible;
    std::vector<Instance> instances;
    std::vector<UnlitVertex> unlitVerts;
    std::vector<OverlayVertex> overlayVerts;
    std::vector<GlyphQuad> glyphs;
    // Culls the items for one view, then sorts them into batches and fills the instances:
    // `groups` are the opaque batches (first instance, count, mesh), `blended` the see-through
    // items (colour alpha below 1), far to near, as runs of the same mesh.
    struct Group {
        size_t first, count;
        const GpuMesh* mesh;
        float nearestSq;
    };

    std::vector<Group> groups, blended;
    // The static items' grid is kept while the frame's static set and every mesh's bounds stay
    // the same; the other items are filed again each frame.
    RenderGrid staticGrid, movingGrid;
    bool staticGridFiled = false;
    uint64_t staticGridVersion = 0;
    uint32_t staticGridCount = 0;
    uint64_t staticGridBounds = 0;
    uint64_t meshBoundsVersion = 0;  // bumped whenever a mesh's bounds are set or it is freed
    int staticPerLayer[33] = {};
    const RenderGrid& GridOf(uint32_t item) const { return item < staticGridCount ? staticGrid : movingGrid; }
    std::vector<uint32_t> candidates;
    std::vector<size_t> order;   // cameras by depth
    int itemsPerLayer[33] = {};  // items with a known mesh by layer; [32]: outside 0..31

    ~Impl();
    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Resources (GlRenderer.cpp).
    static void FreeTexture(GpuTexture& t);
    void FillMesh(GpuMesh& g, const MeshData& m);
    MeshId Upload(const MeshData& m, std::string* error);
    GLuint MakeTexture(int w, int h, GLenum format, const void* data, bool mipmaps);
    bool MakeColorTarget(int w, int h, GLuint& fbo, GLuint& color, GLuint& depthRb);
    bool Init(std::string* error);
    void CheckErrors(const char* where);
    GLuint TextureFor(TextureId id) const;
    void EnsureSceneTarget(int w, int h);
    void Render(const RenderFrame& frame, Vector2Int win);

    // The lit scene pass (GlScenePass.cpp).
    // Files the frame's items by where they stand for every view to cull from: the static ones
    // only when their set changed, the others once a frame.
    void BuildGrid(const RenderFrame& frame);
    void UploadInstances();
    // eye: where distances are measured from for the draw order; cullDistance: items wholly
    // further away are left out (0 keeps everything).
    void BuildGroups(const RenderFrame& frame, const Frustum& frustum, uint32_t mask, bool shadowCastersOnly,
                     bool countStats, Vector3 eye, float cullDistance);
    void DrawGroups(const std::vector<Group>& list);
    void SetLitUniforms(const RenderFrame& frame, const FrameCamera& cam, const Matrix4x4& viewProj,
                        const Matrix4x4& lightViewProj, bool shadows);
    void BuildUnlit(const RenderFrame& frame, const FrameCamera& cam, bool additive);
    void DrawUnlit(const RenderFrame& frame, const FrameCamera& cam, const Matrix4x4& viewProj);
    void DrawCamera(const RenderFrame& frame, const FrameCamera& cam, const Target& target, bool allowShadows);

    // The shadow pass (GlShadowPass.cpp).
    bool EnsureShadowMap(int size);
    // A light-space box around the part of the camera's view that gets shadows.
    Matrix4x4 ShadowMatrix(const FrameCamera& cam, float aspect, const RenderFrame& frame);
    // Draws the shadow casters seen from the sun into the shadow map.
    void DrawShadowPass(const RenderFrame& frame, const FrameCamera& cam, const Matrix4x4& lightViewProj);

    // The 2D overlay (GlOverlayPass.cpp).
    void AddOverlayQuad(Rect r, Rect uv, Color c);
    void DrawOverlay(const RenderFrame& frame, Vector2Int win);
};

}  // namespace kd
