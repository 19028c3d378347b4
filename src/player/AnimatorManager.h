#pragma once
// The front of the player's animator: the game sets its parameters through here.
#include <map>
#include <string>

#include "platform/scene/Core.h"

namespace kd {

class AnimatorManager : public Component {
public:
    void SetBool(const std::string& name, bool value) { bools_[name] = value; }
    void UpdateAnimValues(float horizontal, float vertical, bool sprinting) {
        lastHorizontal = horizontal;
        lastVertical = vertical;
        lastSprinting = sprinting;
    }
    float lastHorizontal = 0, lastVertical = 0;
    bool lastSprinting = false;
    bool GetBool(const std::string& name) const {
        auto it = bools_.find(name);
        return it != bools_.end() && it->second;
    }

private:
    std::map<std::string, bool> bools_;
};

}  // namespace kd
