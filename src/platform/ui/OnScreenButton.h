#pragma once
// An on-screen control that holds a named virtual button while a pointer presses it, through the
// event system's button sink (which the application connects to the input service's virtual
// buttons).
#include <set>
#include <string>

#include "platform/scene/Component.h"
#include "platform/ui/PointerEvents.h"

namespace kd {

class OnScreenButton final : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    std::string buttonName;

    OnScreenButton() = default;
    explicit OnScreenButton(std::string name) : buttonName(std::move(name)) {}

    bool isHeld() const { return !pointers_.empty(); }

    // Presses are ignored while a canvas group above is not interactable. Switching the control
    // off releases its button.
    void OnDisable() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;

private:
    std::set<int> pointers_;
};

}  // namespace kd
