#pragma once
// The roads of the generated city as the driving scenarios use them: a long straight, level
// stretch to drive on, and a car put there at rest, facing along it.
#include "city/Waypoint.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Core.h"

namespace kd::test {

// A lane point of a waypoint whose chain runs straight (within 8 degrees) and level (no bridge or
// hill) for `length` metres.
inline bool FindStraightRoad(float length, Vector3& start, Vector3& dir) {
    for (Waypoint* w : FindObjectsOfType<Waypoint>()) {
        if (w->nextWaypoints.empty() || !w->nextWaypoints[0] || w->transform()->position().y > 0.5f) continue;
        Vector3 d = w->nextWaypoints[0]->transform()->position() - w->transform()->position();
        d.y = 0;
        if (d.sqrMagnitude() < 1) continue;
        d.Normalize();
        float run = 0;
        Waypoint* at = w;
        for (int guard = 0; guard < 200 && run < length; ++guard) {
            Waypoint* next = nullptr;
            for (auto& n : at->nextWaypoints) {
                if (!n) continue;
                Vector3 step = n->transform()->position() - at->transform()->position();
                step.y = 0;
                float rise = n->transform()->position().y - w->transform()->position().y;
                if (step.sqrMagnitude() > 0.01f && Vector3::Angle(step, d) < 8.0f && Mathf::Abs(rise) < 0.3f)
                    next = n.get();
            }
            if (!next) break;
            run += Vector3::Distance(next->transform()->position(), at->transform()->position());
            at = next;
        }
        if (run >= length) {
            // The left lane, where traffic keeps.
            Vector3 left = Vector3::Cross(d, Vector3::up());
            start = w->transform()->position() + left * (w->waypointWidth * 0.35f);
            dir = d;
            return true;
        }
    }
    return false;
}

// The car stopped dead and set down just above the road at `start`, facing `dir`.
inline void PutCarOnRoad(GameObject* car, const Vector3& start, const Vector3& dir) {
    if (auto* rb = car->GetComponent<Rigidbody>()) {
        rb->SetVelocity(Vector3::zero());
        rb->SetAngularVelocity(Vector3::zero());
    }
    car->transform()->SetPositionAndRotation(start + Vector3::up() * 0.6f, Quaternion::LookRotation(dir));
}

}  // namespace kd::test
