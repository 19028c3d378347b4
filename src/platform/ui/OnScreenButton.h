#pragma once
// An on-screen control that holds a named virtual button while a pointer presses it. The sink
// hook is connected by the application to the input service's virtual buttons.
#include <functional>
#include <set>
#include <string>

#include "platform/scene/Component.h"
#include "platform/ui/PointerEvents.h"

namespace kd {

using VirtualButtonSink = std::function<void(const std::string& name, bool held)>;

class OnScreenButton final : public Component, public IPointerDownHandler, public IPointerUpHandler {
public:
    std::string buttonName;

    OnScreenButton() = default;
    explicit OnScreenButton(std::string name) : buttonName(std::move(name)) {}

    // Null restores the default, which does nothing.
    static void SetSink(VirtualButtonSink sink);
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
