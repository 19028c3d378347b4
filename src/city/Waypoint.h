#pragma once
// A node of the road graph. It stands on a road's centre line, its forward axis along the
// direction of travel and its right axis across the road. Traffic keeps to the left, so lane
// points lie on the node's left half of the road.
#include <vector>

#include "platform/scene/Core.h"

namespace kd {

class Waypoint : public Component {
public:
    Ref<Waypoint> previousWaypoint;
    std::vector<Ref<Waypoint>> nextWaypoints;  // the directed edges leaving this node
    float waypointWidth = 5.0f;                // full width of the road here, metres
    float sidewalkStartOffset = 0.5f;          // gap between the road's left edge and the sidewalk
    float sidewalkWidth = 1.5f;

    // A random point 25 % to 45 % of the road width to this node's left of the centre line.
    Vector3 GetPosition() const;
    // A random point across the left sidewalk.
    Vector3 GetPedestrianPosition() const;
    // One successor chosen uniformly, or null at a dead end. A destroyed entry reads as null.
    Waypoint* GetRandomNextWaypoint() const;
};

}  // namespace kd
