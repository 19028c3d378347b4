/*
 * Counts trigger contacts per no-cheat area and reports when the player goes from free to
 * restricted or back. Enter and exit both update the list first and then call Announce, which
 * compares it with the last reported state.
 */
#include "phone/CheatRestrictionTracker.h"

#include "phone/CheatRestrictedArea.h"
#include "platform/physics/Collider.h"

namespace kd {

std::string CheatRestrictionTracker::CurrentMessage() const {
    for (const auto& [area, count] : inside_)
        if (area && !area->Message().empty()) return area->Message();
    return {};
}

void CheatRestrictionTracker::OnTriggerEnter(Collider& other) {
    if (auto* area = other.GetComponentInParent<CheatRestrictedArea>(true)) {
        bool found = false;
        // One count per area: touching two of its boxes gives 2, leaving one gives 1, and only 0
        // removes the area.
        for (auto& [a, count] : inside_)
            if (a.get() == area) {
                ++count;
                found = true;
            }
        if (!found) inside_.emplace_back(Ref<CheatRestrictedArea>(area), 1);
    }
    Announce();
}

void CheatRestrictionTracker::OnTriggerExit(Collider& other) {
    if (auto* area = other.GetComponentInParent<CheatRestrictedArea>(true)) {
        for (size_t i = 0; i < inside_.size(); ++i)
            if (inside_[i].first.get() == area && --inside_[i].second <= 0) {
                inside_.erase(inside_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }
    // An area destroyed around the player leaves the set too.
    std::erase_if(inside_, [](const auto& e) { return !e.first; });
    Announce();
}

void CheatRestrictionTracker::Announce() {
    bool now = IsRestricted();
    // Stepping from one area into an overlapping one changes the list but not the state, so no
    // event is raised.
    if (now == lastRestricted_) return;
    lastRestricted_ = now;
    RestrictedChanged.Invoke(now);
}

}  // namespace kd
