#pragma once
// Steps the navigation once a frame after Update: carves moved or switched obstacles, feeds the
// game's moves of agent objects back into the crowd, steps the crowd with the scaled frame time
// and moves the objects of agents that let it. Clears the world when its scene unloads.
#include "platform/scene/Engine.h"
#include "platform/scene/Ref.h"

#include <vector>

namespace kd {

class NavMeshAgent;
class NavMeshObstacle;

class NavSystem final : public EngineSystem {
public:
    // The registered system, added to the engine on first use.
    static NavSystem& Ensure();
    // Room for a city's agents and obstacles (and the frame's copies) made at once, so the
    // lists do not grow while people and cars come and go.
    static constexpr std::size_t kReserved = 256;
    NavSystem();

    void Animate(float dt) override;
    void OnSceneUnloading(Scene& scene) override;

    void Register(NavMeshAgent& agent);
    void Unregister(NavMeshAgent& agent);
    void Register(NavMeshObstacle& obstacle);
    void Unregister(NavMeshObstacle& obstacle);

private:
    std::vector<Ref<NavMeshAgent>> agents_;
    std::vector<Ref<NavMeshObstacle>> obstacles_;
    std::vector<Ref<NavMeshAgent>> agentScratch_;  // this frame's copies, kept for their storage
    std::vector<Ref<NavMeshObstacle>> obstacleScratch_;
};

}  // namespace kd
