#pragma once
// One finger on the screen as seen by a frame. Positions are screen pixels, origin bottom-left.
#include "platform/base/Vector.h"

namespace kd {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    Vector2 position;
    // Movement since the previous frame (zero in the frame the finger went down).
    Vector2 deltaPosition;
};

}  // namespace kd
