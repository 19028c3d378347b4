/*
 * Set gathers presses and releases as they arrive, and Latch turns them into one frame's held,
 * down and up.
 */
#include "platform/input/ButtonState.h"

namespace kd {

void ButtonState::Set(bool down) {
    if (down == live_) return;
    live_ = down;
    if (down)
        pressed_ = true;
    else
        released_ = true;
}

void ButtonState::Latch() {
    down_ = up_ = false;
    if (upNext_) {
        upNext_ = false;
        up_ = held_;
        held_ = false;
    }
    if (held_ && released_) {
        up_ = true;
        held_ = false;
    }
    // A release followed by a new press before one Latch reads both up and down in that frame, and
    // held stays true.
    if (!held_ && (pressed_ || live_)) {
        down_ = true;
        held_ = true;
        // The control is already up again, so its up waits for the next Latch.
        if (!live_) upNext_ = true;
    }
    pressed_ = released_ = false;
}

}  // namespace kd
