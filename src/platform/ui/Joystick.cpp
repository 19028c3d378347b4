/*
 * Turns the position of one pointer into a stick value. A press claims the pointer id, and later
 * presses are ignored while it is held; drags and the release count only when their id matches.
 * UpdateFrom sets value and handle together, and Reset clears both along with the id.
 */
#include "platform/ui/Joystick.h"

#include "platform/scene/GameObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"

namespace kd {

void Joystick::UpdateFrom(Vector2 p) {
    RectTransform* rt = GetComponent<RectTransform>();
    if (!rt) return;
    RectTransform::Frame f = rt->ComputeFrame();
    Vector2 radius{f.rect.width * 0.5f, f.rect.height * 0.5f};
    if (radius.x <= 0 || radius.y <= 0) return;
    Vector2 d = p - f.rect.center();
    Vector2 v{d.x / radius.x, d.y / radius.y};
    // The unused axis goes before the length is taken, so sideways drift neither shortens the
    // value nor lifts it out of the dead zone.
    if (axisOptions == AxisOptions::Horizontal) v.y = 0;
    if (axisOptions == AxisOptions::Vertical) v.x = 0;
    float m = v.magnitude();
    // Dividing by the length keeps the direction: (1, 1) becomes about (0.71, 0.71).
    if (m > 1.0f) v = v / m;
    if (m < Mathf::Clamp01(deadZone)) v = Vector2{};
    value_ = v;
    if (RectTransform* h = handle.get()) {
        // The handle moves in its parent's units, which are the joystick's own here.
        Vector2 localRadius{f.scale.x > 0 ? radius.x / f.scale.x : 0, f.scale.y > 0 ? radius.y / f.scale.y : 0};
        h->anchoredPosition = Vector2::Scale(v, localRadius) * handleRange;
    }
}

void Joystick::Reset() {
    pointerId_ = kNoPointer;
    value_ = Vector2{};
    if (RectTransform* h = handle.get()) h->anchoredPosition = Vector2{};
}

void Joystick::OnDisable() { Reset(); }

void Joystick::OnPointerDown(PointerEventData& e) {
    if (pointerId_ != kNoPointer) return;
    if (!CanvasGroup::Effective(gameObject()).interactable) return;
    pointerId_ = e.pointerId;
    UpdateFrom(e.position);
}

void Joystick::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

void Joystick::OnDrag(PointerEventData& e) {
    if (e.pointerId == pointerId_) UpdateFrom(e.position);
}

void Joystick::OnPointerUp(PointerEventData& e) {
    if (e.pointerId == pointerId_) Reset();
}

}  // namespace kd
