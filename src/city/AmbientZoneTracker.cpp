/*
 * Looks for zone triggers around its own position on a timer and reports only changes to the
 * manager. Check compares the triggers found now with activeZones_, those already entered, so
 * standing in a zone registers it once. OnDisable hands back the entries still held.
 */
#include "city/AmbientZoneTracker.h"

#include <algorithm>

#include "city/AmbientZoneTrigger.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"

namespace kd {

AmbientZoneManager* AmbientZoneTracker::Manager() {
    // Searches again on later calls until a manager is found, then keeps it.
    if (!manager) manager = FindObjectOfType<AmbientZoneManager>(true);
    return manager.get();
}

void AmbientZoneTracker::Awake() {
    Manager();
    activeZones_.reserve(hitBuffer_.size());
    present_.reserve(hitBuffer_.size());
}

void AmbientZoneTracker::Update() {
    checkTimer -= Time::deltaTime();
    if (checkTimer > 0) return;
    // The lower limit keeps a zero or negative interval from causing a check every frame.
    checkTimer = std::max(0.05f, checkInterval);
    Check();
}

void AmbientZoneTracker::Check() {
    AmbientZoneManager* m = Manager();
    if (!m) return;
    const int n = Physics::OverlapSphereNonAlloc(transform()->position(), checkRadius, hitBuffer_, zoneLayer,
                                                 QueryTriggerInteraction::Collide);
    present_.clear();
    for (int i = 0; i < n; ++i) {
        Collider* c = hitBuffer_[static_cast<size_t>(i)];
        if (!c || !c->isTrigger()) continue;
        auto* t = c->GetComponent<AmbientZoneTrigger>();
        if (!t || !t->isActiveAndEnabled()) continue;
        // Several colliders can lead to the same trigger component, which must be entered only
        // once.
        if (std::find(present_.begin(), present_.end(), t) == present_.end()) present_.push_back(t);
    }
    for (AmbientZoneTrigger* t : present_) {
        const bool known = std::any_of(activeZones_.begin(), activeZones_.end(),
                                       [t](const Ref<AmbientZoneTrigger>& r) { return r.get() == t; });
        if (known) continue;
        activeZones_.emplace_back(t);
        m->RegisterEnter(t->zone, t->priorityWeight);
    }
    // Runs backwards so that erasing an element does not shift those still to be visited.
    for (size_t i = activeZones_.size(); i-- > 0;) {
        AmbientZoneTrigger* t = activeZones_[i].get();
        if (t && std::find(present_.begin(), present_.end(), t) != present_.end()) continue;
        if (t) m->RegisterExit(t->zone, t->priorityWeight);
        activeZones_.erase(activeZones_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    activeZoneCount = static_cast<int32_t>(activeZones_.size());
}

void AmbientZoneTracker::OnDisable() {
    // Uses the stored reference, so disabling starts no scene search. With the list cleared
    // afterwards, a check after re-enabling enters the zones anew.
    if (AmbientZoneManager* m = manager.get())
        for (const Ref<AmbientZoneTrigger>& r : activeZones_)
            if (AmbientZoneTrigger* t = r.get()) m->RegisterExit(t->zone, t->priorityWeight);
    activeZones_.clear();
    activeZoneCount = 0;
}

}  // namespace kd
