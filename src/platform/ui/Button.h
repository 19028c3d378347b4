#pragma once
#include "platform/scene/Core.h"

namespace kd {
class Button : public Component {
public:
    bool interactable = true;
    Event<> onClick;
};
}  // namespace kd
