/*
 * Draws random lane points, sidewalk points and successors for a road node, so repeated calls on
 * one node usually differ.
 */
#include "city/Waypoint.h"

namespace kd {

Vector3 Waypoint::GetPosition() const {
    const float t = Mathf::Clamp01(Random::Range(0.5f, 0.9f));
    const Transform* tr = transform();
    // A width of 5 m gives a shift of 1.25 to 2.25 m.
    return tr->position() - tr->right() * (waypointWidth * 0.5f) * t;
}

Vector3 Waypoint::GetPedestrianPosition() const {
    const Transform* tr = transform();
    const Vector3 right = tr->right();
    const Vector3 base = tr->position() - right * (waypointWidth * 0.5f) - right * sidewalkStartOffset;
    // With the default sizes this lies 3 to 4.5 m from the centre line.
    return base - right * sidewalkWidth * Random::Range(0.0f, 1.0f);
}

Waypoint* Waypoint::GetRandomNextWaypoint() const {
    if (nextWaypoints.empty()) return nullptr;
    const int i = Random::Range(0, static_cast<int>(nextWaypoints.size()));
    return nextWaypoints[static_cast<size_t>(i)].get();
}

}  // namespace kd
