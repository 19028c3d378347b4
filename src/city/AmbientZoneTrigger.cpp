/*
 * Turns the player's contacts with a trigger volume into paired enter and exit registrations at
 * the zone manager, with entries_ holding how many are still open.
 */
#include "city/AmbientZoneTrigger.h"

#include "platform/physics/Collider.h"

namespace kd {

AmbientZoneManager* AmbientZoneTrigger::Manager() {
    if (!manager) manager = FindObjectOfType<AmbientZoneManager>(true);
    return manager.get();
}

void AmbientZoneTrigger::Awake() {
    Manager();
    if (Collider* c = GetComponent<Collider>()) c->SetIsTrigger(true);
}

void AmbientZoneTrigger::OnTriggerEnter(Collider& other) {
    if (useTrackerOnly || !other.gameObject()->CompareTag(playerTag)) return;
    if (AmbientZoneManager* m = Manager()) {
        m->RegisterEnter(zone, priorityWeight);
        ++entries_;
    }
}

// The exit passes the current zone and priorityWeight, so neither may change while entries_ is
// above zero, or it would not match its enter.
void AmbientZoneTrigger::OnTriggerExit(Collider& other) {
    if (useTrackerOnly || !other.gameObject()->CompareTag(playerTag) || entries_ <= 0) return;
    --entries_;
    if (AmbientZoneManager* m = Manager()) m->RegisterExit(zone, priorityWeight);
}

void AmbientZoneTrigger::OnDisable() {
    // Only the entries this trigger registered are undone.
    AmbientZoneManager* m = manager.get();
    for (; entries_ > 0; --entries_)
        if (m) m->RegisterExit(zone, priorityWeight);
}

}  // namespace kd
