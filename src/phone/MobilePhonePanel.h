#pragma once
// The in-game phone. Until the phone lands, nothing in the scene carries it.
#include "core/PhoneScreen.h"
#include "platform/scene/Core.h"
#include "platform/ui/Button.h"

namespace kd {

class MobilePhonePanel : public Component, public PhoneScreen {
public:
    bool isOpen = false;
    Ref<Button> openPhoneButton;

    void Open() {
        isOpen = true;
        PhoneOpened.Invoke();
    }
    void Close() override { isOpen = false; }
    bool IsOpen() const override { return isOpen; }
    Button* OpenPhoneButton() const override { return openPhoneButton.get(); }
};

}  // namespace kd
