/*
 * Turns the player's trigger contacts into enter and leave reports to the metro manager, with
 * inside as the latch that stops repeats.
 */
#include "metro/MetroStationZone.h"

#include "metro/MetroSystemManager.h"
#include "platform/physics/Collider.h"

namespace kd {

void MetroStationZone::Awake() {
    if (!metro) metro = FindObjectOfType<MetroSystemManager>();
    if (!stationPoint) stationPoint = transform();
    if (auto* c = GetComponent<Collider>()) c->SetIsTrigger(true);
    inside = false;
}

Vector3 MetroStationZone::StationPosition() const {
    Transform* p = stationPoint.get();
    return p ? p->position() : transform()->position();
}

bool MetroStationZone::IsPlayer(const Collider& c) const {
    // The tag is read at the top of the hierarchy, so a collider on a child of the player counts
    // too.
    return c.transform()->root()->gameObject()->CompareTag(playerTag);
}

void MetroStationZone::OnTriggerEnter(Collider& other) { OnTriggerStay(other); }

// Entry is handled here as well, so a player already standing in the zone is still reported after
// the latch has been cleared.
void MetroStationZone::OnTriggerStay(Collider& other) {
    MetroSystemManager* m = metro.get();
    if (!m || inside || !IsPlayer(other)) return;
    inside = true;
    m->SetStationZone(this, true);
}

void MetroStationZone::OnTriggerExit(Collider& other) {
    MetroSystemManager* m = metro.get();
    if (!m || !inside || !IsPlayer(other)) return;
    inside = false;
    m->SetStationZone(this, false);
}

void MetroStationZone::OnDisable() {
    // A zone switched off around the player reports the leave itself rather than wait for an exit.
    if (!inside) return;
    if (MetroSystemManager* m = metro.get()) m->SetStationZone(this, false);
    inside = false;
}

}  // namespace kd
