#pragma once
// Locomotion, health and death of the player on foot.
#include "platform/scene/Core.h"

namespace kd {

class PlayerMovement : public Component {
public:
    bool isSprinting = false;
    bool isGrounded = true;
    bool isJumping = false;
    int jumpRequests = 0;
    void HandleJumping() { ++jumpRequests; }
};

}  // namespace kd
