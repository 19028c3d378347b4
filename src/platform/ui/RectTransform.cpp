/*
 * Works out a UI rectangle in screen pixels from anchors, pivot, offset and size. ComputeFrame
 * climbs to a root canvas, or to the screen when no rectangle is above, and on the way back
 * FrameIn places each element inside its parent's frame. No result is stored here, so each query
 * repeats the climb and sees field writes at once.
 */
#include "platform/ui/RectTransform.h"

#include "platform/render/Screen.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/UiChanges.h"
#include "platform/ui/UiLookup.h"

namespace kd {

void RectTransform::SetStretch(Vector2 insetMin, Vector2 insetMax) {
    anchorMin = {0, 0};
    anchorMax = {1, 1};
    pivot = {0.5f, 0.5f};
    // Offsets: the lower-left corner moves in by insetMin, the upper-right by insetMax.
    sizeDelta = {-(insetMin.x + insetMax.x), -(insetMin.y + insetMax.y)};
    // With x insets 10 and 30 in a parent 200 wide, sizeDelta is -40 and the position -10: the
    // width is 160 around 90, so the element spans 10 to 170.
    anchoredPosition = {(insetMin.x - insetMax.x) * 0.5f, (insetMin.y - insetMax.y) * 0.5f};
}

void RectTransform::SetAnchored(Vector2 anchor, Vector2 position, Vector2 size) {
    anchorMin = anchor;
    anchorMax = anchor;
    pivot = anchor;
    anchoredPosition = position;
    sizeDelta = size;
}

RectTransform* RectTransform::parentRect() const {
    for (Transform* t = transform()->parent(); t; t = t->parent())
        if (auto* r = ui_detail::FindRect(*t->gameObject())) return r;
    return nullptr;
}

RectTransform::Frame RectTransform::ScreenFrame(float scale) {
    return {Rect(0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())), {scale, scale}};
}

RectTransform::Frame RectTransform::ComputeFrame() const {
    // A root canvas takes the whole screen, so its own anchors, size and local scale play no part.
    if (const Canvas* canvas = ui_detail::FindCanvas(*gameObject()); canvas && canvas->isRootCanvas())
        return ScreenFrame(canvas->scaleFactor());
    RectTransform* parent = parentRect();
    // Outside any canvas an element is laid out on the screen at one pixel per unit.
    return FrameIn(parent ? parent->ComputeFrame() : ScreenFrame(1.0f));
}

RectTransform::Frame RectTransform::FrameIn(const Frame& p) const {
    // The parent's rectangle in its own units, origin at its lower-left corner.
    Vector2 parentSize{p.scale.x > 0 ? p.rect.width / p.scale.x : 0, p.scale.y > 0 ? p.rect.height / p.scale.y : 0};
    Vector2 aMin = Vector2::Scale(anchorMin, parentSize);
    Vector2 aMax = Vector2::Scale(anchorMax, parentSize);
    Vector2 size = (aMax - aMin) + sizeDelta;
    Vector2 anchorRef = aMin + Vector2::Scale(aMax - aMin, pivot);
    Vector2 pivotLocal = anchorRef + anchoredPosition;
    Vector3 ls = transform()->localScale();
    Vector2 scale{p.scale.x * ls.x, p.scale.y * ls.y};
    // The pivot is placed with the parent's scale, while the size below uses the element's own. A
    // local scale therefore grows the element about its pivot without moving that point.
    Vector2 pivotScreen{p.rect.x + pivotLocal.x * p.scale.x, p.rect.y + pivotLocal.y * p.scale.y};
    float w = size.x * scale.x;
    float h = size.y * scale.y;
    return {Rect(pivotScreen.x - pivot.x * w, pivotScreen.y - pivot.y * h, w, h), scale};
}

Rect RectTransform::GetWorldRect() const { return ComputeFrame().rect; }

Vector2 RectTransform::GetPixelScale() const { return ComputeFrame().scale; }

Vector2 RectTransform::rectSize() const {
    Frame f = ComputeFrame();
    return {f.scale.x != 0 ? f.rect.width / f.scale.x : 0, f.scale.y != 0 ? f.rect.height / f.scale.y : 0};
}

void RectTransform::OnEnable() { UiChanges::Note(); }
void RectTransform::OnDisable() { UiChanges::Note(); }
void RectTransform::OnDestroy() { UiChanges::Note(); }

RectTransform* RectTransform::Ensure(GameObject* g) {
    if (!g) return nullptr;
    if (auto* r = ui_detail::FindRect(*g)) return r;
    return g->AddComponent<RectTransform>();
}

}  // namespace kd
