#pragma once
// An on-screen drag area: follows one finger that went down inside it and reports how far it
// moved since the previous frame. The cameras turn with it.
#include <climits>

#include "platform/scene/Core.h"
#include "platform/ui/PointerEvents.h"

namespace kd {

class RectTransform;
class Canvas;
struct Touch;

class TouchField : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    static constexpr int kNoFinger = INT_MIN;

    Vector2 TouchDist;
    Vector2 PointerOld;
    bool Pressed = false;
    Ref<RectTransform> rect;
    Ref<Canvas> canvas;
    int activeFingerId = kNoFinger;
    bool justPressed = false;

    void Awake() override;
    void Update() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;

    bool TryAcquireFingerInThisZone(Touch& out);
    bool TryGetTouchByFingerId(int fingerId, Touch& out);
};

}  // namespace kd
