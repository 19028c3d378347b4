/*
 * Turns presses, touches and mouse movement into a per-frame drag distance in TouchDist. A press
 * only opens the gesture; Update then binds it to a touch inside the rectangle and follows that
 * finger id, or follows the mouse when there is no touch. PointerOld holds the previous position,
 * and the first sample of a gesture only sets it, so a new drag starts without a jump.
 */
#include "camera/TouchField.h"

#include "platform/input/Input.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"

namespace kd {

void TouchField::Awake() {
    rect = GetComponent<RectTransform>();
    canvas = GetComponentInParent<Canvas>();
}

void TouchField::OnPointerDown(PointerEventData& e) {
    Pressed = true;
    justPressed = true;
    TouchDist = {};
    activeFingerId = kNoFinger;
    PointerOld = e.position;
}

void TouchField::OnPointerUp(PointerEventData&) {
    Pressed = false;
    activeFingerId = kNoFinger;
    justPressed = false;
    TouchDist = {};
}

bool TouchField::TryAcquireFingerInThisZone(Touch& out) {
    // The canvas is a screen-space overlay: the rectangle is tested in screen pixels.
    for (int i = 0; i < Input::touchCount(); ++i) {
        Touch t = Input::GetTouch(i);
        // A touch in its last phase would be missing at the next update, which would end the press
        // at once.
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) continue;
        if (rect && rect->ContainsScreenPoint(t.position)) {
            out = t;
            return true;
        }
    }
    return false;
}

bool TouchField::TryGetTouchByFingerId(int fingerId, Touch& out) {
    for (int i = 0; i < Input::touchCount(); ++i) {
        Touch t = Input::GetTouch(i);
        if (t.fingerId == fingerId) {
            out = t;
            return true;
        }
    }
    return false;
}

void TouchField::Update() {
    if (!Pressed) {
        TouchDist = {};
        activeFingerId = kNoFinger;
        return;
    }
    // A followed finger that is gone ends the press, also when no touch at all is left.
    if (Input::touchCount() == 0 && activeFingerId == kNoFinger) {
        Vector2 mouse = Input::mousePosition();
        TouchDist = mouse - PointerOld;
        PointerOld = mouse;
        if (justPressed) {
            TouchDist = {};
            justPressed = false;
        }
        return;
    }
    Touch t;
    if (activeFingerId == kNoFinger) {
        // With touches present but none inside the rectangle, the press stays open and reports no
        // movement until one qualifies.
        if (!TryAcquireFingerInThisZone(t)) {
            TouchDist = {};
            return;
        }
        activeFingerId = t.fingerId;
        PointerOld = t.position;
        TouchDist = {};
        justPressed = false;
        return;
    }
    if (!TryGetTouchByFingerId(activeFingerId, t)) {
        // Clearing Pressed as well keeps the next update from binding to another finger in the
        // area; a new press is needed.
        Pressed = false;
        TouchDist = {};
        activeFingerId = kNoFinger;
        return;
    }
    TouchDist = t.position - PointerOld;
    PointerOld = t.position;
    if (justPressed) {
        TouchDist = {};
        justPressed = false;
    }
}

}  // namespace kd
