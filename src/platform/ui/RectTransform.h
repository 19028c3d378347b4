#pragma once
// The rectangle of a UI element, kept beside the object's Transform. Anchors and pivot are
// fractions of the parent rectangle; anchoredPosition and sizeDelta are in canvas units (pixels
// of the 1920 x 1080 reference layout under the usual canvas scaling). UI rectangles stay axis
// aligned: the Transform's rotation is ignored, its local scale x and y scale the element about
// its pivot.
#include "platform/base/Math.h"
#include "platform/scene/Component.h"

namespace kd {

class GameObject;

class RectTransform final : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition;
    Vector2 sizeDelta{100.0f, 100.0f};

    // Fills the parent: anchors at the corners, no offsets.
    void SetStretch(Vector2 insetMin = {}, Vector2 insetMax = {});
    // Fixed size at one anchor point; the pivot goes to the same point unless given.
    void SetAnchored(Vector2 anchor, Vector2 position, Vector2 size);

    // The element's rectangle in screen pixels (bottom-left origin), through the parent chain of
    // rectangles up to the root canvas, which covers the whole screen.
    Rect GetWorldRect() const;
    // Screen pixels per canvas unit at this element (canvas scale times local scales), x and y.
    Vector2 GetPixelScale() const;
    // The size in this element's own units (what the parent and sizeDelta make of it).
    Vector2 rectSize() const;
    bool ContainsScreenPoint(Vector2 screenPoint) const { return GetWorldRect().Contains(screenPoint); }

    // The nearest rectangle above this one (skipping objects without one), or nullptr.
    RectTransform* parentRect() const;

    // The object's RectTransform, added when it has none.
    static RectTransform* Ensure(GameObject* g);

    struct Frame {
        Rect rect;      // screen pixels
        Vector2 scale;  // pixels per own unit
    };
    // The full computation through the parents.
    Frame ComputeFrame() const;
    // This element's frame inside its parent rectangle's frame (one step of ComputeFrame).
    Frame FrameIn(const Frame& parent) const;
    // The whole screen at the given scale (a root canvas, or the screen itself at scale 1).
    static Frame ScreenFrame(float scale);

    // Counted as changes of the UI (UiChanges).
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

}  // namespace kd
