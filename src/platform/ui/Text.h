#pragma once
#include <string>

#include "platform/scene/Core.h"

namespace kd {
class Text : public Component {
public:
    std::string text;
    Color color = Color::white();
};
}  // namespace kd
