#pragma once
// Passengers in the headless city for the benchmarks: the first parked rickshaw's job places them
// beside road waypoints near it, all waiting, or one left waiting and the others wandering along
// the road, as passengers who got out do.
#include <vector>

#include "city/Waypoint.h"
#include "jobs/RickshawJobController.h"
#include "jobs/RickshawNPC.h"
#include "platform/scene/Core.h"

namespace kd::bench {

inline std::vector<RickshawNPC*> PlacePassengers(int count, bool walking = true) {
    std::vector<RickshawNPC*> out;
    RickshawJobController* job = FindObjectOfType<RickshawJobController>();
    if (!job || job->passengerPrefabs.empty() || job->wps.empty()) return out;
    const Vector3 root = job->transform()->position();
    std::vector<Waypoint*> near;
    for (const Ref<Waypoint>& w : job->wps)
        if (w && Vector3::Distance(w->transform()->position(), root) < 120) near.push_back(w.get());
    for (int i = 0; i < count && !near.empty(); ++i) {
        Waypoint* w = near[static_cast<size_t>(i * 7) % near.size()];
        Vector3 at = w->transform()->position() + w->transform()->right() * 3.2f;
        GameObject* g = Instantiate(job->passengerPrefabs[static_cast<size_t>(i) % job->passengerPrefabs.size()], at,
                                    Quaternion::identity());
        auto* p = g ? g->GetComponent<RickshawNPC>() : nullptr;
        if (!p) continue;
        p->SupplyWaypointGraph(&job->wps);
        if (walking && i > 0) p->BeginWanderFromNearest();
        out.push_back(p);
    }
    return out;
}

}  // namespace kd::bench
