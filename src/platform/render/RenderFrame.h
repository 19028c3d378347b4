#pragma once
// The plain-data description of one frame that a renderer backend draws. The scene layer fills
// it from cameras, renderers, lights, particles, trails and the UI; the GL backend draws it and
// the null backend ignores it. Nothing in here points into the scene.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Math.h"

namespace kd {

using MeshId = uint32_t;     // 0 is no mesh
using TextureId = uint32_t;  // 0 is plain white

enum class CameraClear { Color, DepthOnly, Nothing };

struct FrameCamera {
    Vector3 position;
    Quaternion rotation;
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float aspect = 0.0f;          // 0: from the target's size and the viewport
    float depth = 0.0f;           // lower draws first
    TextureId targetTexture = 0;  // 0: the window; else a render texture
    Rect viewport{0, 0, 1, 1};    // normalised, origin bottom-left
    CameraClear clear = CameraClear::Color;
    Color background{0.45f, 0.62f, 0.82f, 1.0f};
    uint32_t cullingMask = 0xFFFFFFFFu;  // bit per layer

    Matrix4x4 ViewMatrix() const;
    Matrix4x4 ProjectionMatrix(float aspectRatio) const;
};

struct FrameSun {
    bool enabled = true;
    Vector3 direction{0.3f, -0.8f, 0.5f};  // the way the light travels
    Color color{1.0f, 0.96f, 0.88f, 1.0f};
    float intensity = 1.0f;
    bool shadows = true;  // drawn when the frame's shadow settings allow it
};

struct FrameFog {
    bool enabled = false;
    Color color{0.7f, 0.75f, 0.8f, 1.0f};
    float start = 0.0f;
    float end = 300.0f;
};

struct DrawItem {
    MeshId mesh = 0;
    uint32_t material = 0;  // grouping key for instanced drawing (same mesh and material draw together)
    Matrix4x4 world;
    Color color = Color::white();        // the material's "_Color" or "_BaseColor"
    std::optional<Color> colorOverride;  // a per-renderer property block
    int layer = 0;
    bool castShadows = true;
    Color finalColor() const { return colorOverride ? *colorOverride : color; }
};

struct BillboardParticle {
    Vector3 position;
    float size = 1.0f;  // full width in metres
    Color color = Color::white();
};

struct ParticleBatch {
    std::vector<BillboardParticle> particles;
    int layer = 0;
    bool additive = false;
};

struct TrailPoint {
    Vector3 position;
    float width = 0.1f;
    Color color = Color::white();
};

struct TrailStrip {
    std::vector<TrailPoint> points;  // oldest first
    int layer = 0;
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

// A 2D overlay element in window pixels, origin at the bottom-left, y up.
struct OverlayItem {
    enum class Kind { Quad, Text };
    Kind kind = Kind::Quad;
    Rect rect;
    Color color = Color::white();  // alpha included
    TextureId texture = 0;         // quads only; a render texture works too
    Rect uv{0, 0, 1, 1};
    std::optional<Rect> clip;  // scissor rectangle in window pixels
    // Text only.
    std::string text;
    float fontSize = 24.0f;  // pixels from the lowest descender to the highest ascender
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool richText = true;  // <color=#RRGGBB>..</color>
    bool wrap = true;      // wrap at the rect's width

    static OverlayItem MakeQuad(Rect r, Color c, TextureId tex = 0) {
        OverlayItem o;
        o.rect = r;
        o.color = c;
        o.texture = tex;
        return o;
    }
    static OverlayItem MakeText(Rect r, std::string s, float size, Color c, TextAnchor a = TextAnchor::UpperLeft) {
        OverlayItem o;
        o.kind = Kind::Text;
        o.rect = r;
        o.text = std::move(s);
        o.fontSize = size;
        o.color = c;
        o.alignment = a;
        return o;
    }
};

struct ShadowSettings {
    bool enabled = true;
    int mapSize = 2048;
    float distance = 80.0f;  // metres from the camera that get shadows
    bool soft = true;        // filtered edges
};

struct RenderFrame {
    std::vector<FrameCamera> cameras;
    FrameSun sun;
    Color ambient{0.35f, 0.38f, 0.42f, 1.0f};
    FrameFog fog;
    ShadowSettings shadows;
    float renderScale = 1.0f;  // of the window cameras' target, 0.5 to 1
    std::vector<DrawItem> items;
    // items[0, staticCount) are renderers that have stood still for a while (static), in an order
    // that holds while staticVersion does. While it does, their meshes, poses and layers are
    // those of the frame before (colours may change), so a backend may keep what it worked out
    // from them; the GL backend keeps their culling grid.
    uint32_t staticCount = 0;
    uint64_t staticVersion = 0;
    std::vector<ParticleBatch> particles;
    std::vector<TrailStrip> trails;
    std::vector<OverlayItem> overlay;

    void Clear();
};

struct RenderStats {
    int drawCalls = 0;
    int64_t triangles = 0;
    int visibleItems = 0;  // draw items that passed culling, summed over cameras
    int culledItems = 0;
    int glErrors = 0;  // OpenGL errors seen while drawing the frame (the first is also logged)
};

}  // namespace kd
