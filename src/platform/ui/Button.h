#pragma once
// A clickable control: onClick is raised when a pointer is released over the button that it
// pressed, while the button is interactable.
#include "platform/scene/Event.h"
#include "platform/ui/Selectable.h"

namespace kd {

class Button final : public Selectable, public IPointerClickHandler {
public:
    Event<> onClick;

    // A click from code (scripted input, keyboard shortcuts): raised only when interactable.
    void Press();

    void OnPointerClick(PointerEventData& e) override;
};

}  // namespace kd
