/*
 * Turns the collider on the seat into a trigger and reports the seat to any PlayerSeat found on or
 * above a collider that enters or leaves it.
 */
#include "metro/SeatSpot.h"

#include "metro/PlayerSeat.h"
#include "platform/physics/Collider.h"

namespace kd {

void SeatSpot::Awake() {
    if (auto* c = GetComponent<Collider>()) c->SetIsTrigger(true);
}

void SeatSpot::OnTriggerEnter(Collider& other) {
    if (auto* seat = other.GetComponentInParent<PlayerSeat>()) seat->SetNearbySeat(this);
}

void SeatSpot::OnTriggerExit(Collider& other) {
    if (auto* seat = other.GetComponentInParent<PlayerSeat>()) seat->ClearNearbySeat(this);
}

}  // namespace kd
