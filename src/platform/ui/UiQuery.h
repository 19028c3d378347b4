#pragma once
// Look-ups for scripted input: "tap the centre of the active UI object of that name".
#include <optional>
#include <string>

#include "platform/base/Math.h"

namespace kd {

class GameObject;

class UiQuery {
public:
    // The active object of that name with a rectangle under an active canvas; when several
    // match, the one drawn last (on top). nullptr when none.
    static GameObject* FindActiveByName(const std::string& name);
    // The centre of the object's rectangle in screen pixels; nothing for a null object or one
    // without a rectangle.
    static std::optional<Vector2> ScreenCenterOf(const GameObject* g);
};

}  // namespace kd
