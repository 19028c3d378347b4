#pragma once
// What the lower areas (the map, the game state, the player's idle talk) know of the phone: it
// is open or not, it closes on request, it says when it opens, and it has the HUD button that
// opens it. The phone panel (phone folder) implements it; the game state cannot include the
// phone folder, so it meets the phone through this.
#include "platform/scene/Event.h"

namespace kd {

class Button;

class PhoneScreen {
public:
    virtual ~PhoneScreen() = default;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // The HUD button that opens the phone, or null.
    virtual Button* OpenPhoneButton() const = 0;
    // Raised by the phone each time it opens.
    Event<> PhoneOpened;
};

}  // namespace kd
