#pragma once
// A no-cheat area: trigger colliders on this object or its children where the phone stays
// closed and no cheat vehicle may be placed. It only carries the message the player is shown.
#include <string>

#include "platform/scene/Core.h"

namespace kd {

class CheatRestrictedArea : public Component {
public:
    std::string message = "Cheat not allowed here";

    const std::string& Message() const { return message; }
};

}  // namespace kd
