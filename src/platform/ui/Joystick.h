#pragma once
// An on-screen stick: a drag area (this object's rectangle) with a handle. The value is the
// pointer's offset from the centre over the radius (half the rectangle on each axis), kept inside
// the unit circle; below the dead zone it reads zero. It follows the pointer that pressed it and
// snaps back to zero on release or when switched off.
#include <climits>

#include "platform/base/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/PointerEvents.h"

namespace kd {

class RectTransform;

class Joystick final : public Component,
                       public IPointerDownHandler,
                       public IInitializePotentialDragHandler,
                       public IDragHandler,
                       public IPointerUpHandler {
public:
    enum class AxisOptions { Both, Horizontal, Vertical };

    // Moved to show the value; anchored at the joystick's centre. May be missing.
    Ref<RectTransform> handle;
    // How far the handle travels, as a fraction of the radius.
    float handleRange = 1.0f;
    // Magnitudes below this (0..1) read as zero.
    float deadZone = 0.0f;
    AxisOptions axisOptions = AxisOptions::Both;

    float Horizontal() const { return value_.x; }
    float Vertical() const { return value_.y; }
    Vector2 Direction() const { return value_; }
    bool isPressed() const { return pointerId_ != kNoPointer; }

    void OnDisable() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnInitializePotentialDrag(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;

private:
    static constexpr int kNoPointer = INT_MIN;
    void UpdateFrom(Vector2 screenPoint);
    void Reset();
    Vector2 value_;
    int pointerId_ = kNoPointer;
};

}  // namespace kd
