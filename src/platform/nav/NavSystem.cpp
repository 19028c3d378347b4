/*
 * Keeps lists of the registered agents and obstacles and walks them around a single world step
 * each frame. Registering only changes the lists; Animate works on copies, syncing obstacles
 * first, then preparing agents, updating the world and letting agents read the result. Without a
 * world the frame is skipped and the registrations stay for a later one.
 */
#include "platform/nav/NavSystem.h"

#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshObstacle.h"
#include "platform/nav/NavMeshWorld.h"

#include <algorithm>
#include <memory>

namespace kd {

NavSystem& NavSystem::Ensure() {
    if (auto* s = Engine::GetSystem<NavSystem>()) return *s;
    auto s = std::make_shared<NavSystem>();
    Engine::AddSystem(s);
    return *s;
}

NavSystem::NavSystem() {
    agents_.reserve(kReserved);
    obstacles_.reserve(kReserved);
    agentScratch_.reserve(kReserved);
    obstacleScratch_.reserve(kReserved);
}

void NavSystem::Register(NavMeshAgent& agent) {
    for (const auto& r : agents_)
        if (r.get() == &agent) return;
    agents_.emplace_back(&agent);
}

void NavSystem::Unregister(NavMeshAgent& agent) {
    // Empty references are dropped in the same pass, so entries without an object do not pile up.
    agents_.erase(std::remove_if(agents_.begin(), agents_.end(),
                                 [&](const Ref<NavMeshAgent>& r) { return r.get() == &agent || !r; }),
                  agents_.end());
}

void NavSystem::Register(NavMeshObstacle& obstacle) {
    for (const auto& r : obstacles_)
        if (r.get() == &obstacle) return;
    obstacles_.emplace_back(&obstacle);
}

void NavSystem::Unregister(NavMeshObstacle& obstacle) {
    obstacles_.erase(std::remove_if(obstacles_.begin(), obstacles_.end(),
                                    [&](const Ref<NavMeshObstacle>& r) { return r.get() == &obstacle || !r; }),
                     obstacles_.end());
}

void NavSystem::Animate(float dt) {
    NavMeshWorld* world = NavMesh::world();
    if (!world) return;
    // Copies: a component's hooks may register or unregister others. The copies are kept lists,
    // so a frame allocates nothing once they have grown.
    std::vector<Ref<NavMeshObstacle>>& obstacles = obstacleScratch_;
    obstacles.assign(obstacles_.begin(), obstacles_.end());
    for (const auto& o : obstacles)
        if (o) o->Sync(*world, dt);
    std::vector<Ref<NavMeshAgent>>& agents = agentScratch_;
    agents.assign(agents_.begin(), agents_.end());
    for (const auto& a : agents)
        if (a) a->BeforeStep(*world);
    // Obstacle and agent changes must be in before this call, which carves first and then steps
    // the crowd; AfterStep depends on that result.
    world->Update(dt);
    for (const auto& a : agents)
        if (a) a->AfterStep(*world);
    obstacles.clear();
    agents.clear();
}

void NavSystem::OnSceneUnloading(Scene& scene) {
    // Other scenes may unload without touching the world; only its owner takes it down.
    if (NavMesh::ownerScene() == &scene) NavMesh::Clear();
}

}  // namespace kd
