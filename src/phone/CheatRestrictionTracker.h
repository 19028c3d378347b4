#pragma once
// On the player: which no-cheat areas the player stands in, and an event at every change of
// "restricted". An area counts while any of its trigger colliders touches the player, so an
// area built of several boxes is left only when the last of them is.
#include <string>
#include <utility>
#include <vector>

#include "platform/scene/Core.h"

namespace kd {

class CheatRestrictedArea;
class Collider;

class CheatRestrictionTracker : public Component {
public:
    // Raised with the new state each time it changes.
    Event<bool> RestrictedChanged;

    bool IsRestricted() const { return !inside_.empty(); }
    // The message of the first area the player is in that still exists and has one; empty otherwise.
    std::string CurrentMessage() const;
    bool lastRestricted() const { return lastRestricted_; }

    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    void Announce();
    // Areas in the order they were entered, each with the number of its colliders touching.
    std::vector<std::pair<Ref<CheatRestrictedArea>, int>> inside_;
    bool lastRestricted_ = false;
};

}  // namespace kd
