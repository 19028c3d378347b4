#pragma once
// Pointer events of the UI. A component receives an event by implementing its interface; the
// event system sends each event to the nearest object, from the one under the pointer up
// through its parents, that has an enabled component handling it.
#include "platform/base/Math.h"

namespace kd {

class GameObject;

// What a handler learns about the pointer. The object pointers are valid for the call only.
struct PointerEventData {
    static constexpr int kMouse = -1;

    int pointerId = kMouse;                       // -1 the mouse, 0.. touch fingers
    Vector2 position;                             // screen pixels, bottom-left origin
    Vector2 delta;                                // since the previous frame
    Vector2 pressPosition;                        // where the current press began
    GameObject* pointerEnter = nullptr;           // object under the pointer (the hit graphic's)
    GameObject* pointerPress = nullptr;           // object that took the pointer-down
    GameObject* rawPointerPress = nullptr;        // hit object at the press
    GameObject* pointerDrag = nullptr;            // object that takes the drag
    GameObject* pointerCurrentRaycast = nullptr;  // hit object this frame
    bool dragging = false;
    bool eligibleForClick = false;
    // Handlers of a potential drag may switch this off to drag from the first pixel.
    bool useDragThreshold = true;
    int clickCount = 0;
};

struct IPointerEnterHandler {
    virtual ~IPointerEnterHandler() = default;
    virtual void OnPointerEnter(PointerEventData& e) = 0;
};
struct IPointerExitHandler {
    virtual ~IPointerExitHandler() = default;
    virtual void OnPointerExit(PointerEventData& e) = 0;
};
struct IPointerDownHandler {
    virtual ~IPointerDownHandler() = default;
    virtual void OnPointerDown(PointerEventData& e) = 0;
};
struct IPointerUpHandler {
    virtual ~IPointerUpHandler() = default;
    virtual void OnPointerUp(PointerEventData& e) = 0;
};
struct IPointerClickHandler {
    virtual ~IPointerClickHandler() = default;
    virtual void OnPointerClick(PointerEventData& e) = 0;
};
// Sent at the press to the object that would take a drag.
struct IInitializePotentialDragHandler {
    virtual ~IInitializePotentialDragHandler() = default;
    virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
struct IBeginDragHandler {
    virtual ~IBeginDragHandler() = default;
    virtual void OnBeginDrag(PointerEventData& e) = 0;
};
struct IDragHandler {
    virtual ~IDragHandler() = default;
    virtual void OnDrag(PointerEventData& e) = 0;
};
struct IEndDragHandler {
    virtual ~IEndDragHandler() = default;
    virtual void OnEndDrag(PointerEventData& e) = 0;
};
// Selection: the event system selects the selectable under a press and deselects the old one.
struct ISelectHandler {
    virtual ~ISelectHandler() = default;
    virtual void OnSelect() = 0;
};
struct IDeselectHandler {
    virtual ~IDeselectHandler() = default;
    virtual void OnDeselect() = 0;
};

}  // namespace kd
