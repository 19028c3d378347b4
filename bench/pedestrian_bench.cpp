// Pedestrian cost on one core: the gameplay scene "Kodrava" headless (the generated city) with N
// walking pedestrians of the game's template placed on the footpaths around the player, each with
// all its components (body, walker, voice, animator, posed body) and the crowd that plans and
// steers them. The baseline, measured in the same run in alternating blocks of frames (so the
// machine's load falls on both alike), is the same character controllers moved alone: each body's
// components switched off and a trivial mover walking its controller straight on at the same
// speed. The difference of the two is what the pedestrians' logic and the crowd cost.
// Target: <= 0.3 ms per frame for 30 pedestrians, 120 pedestrians <= 4.4 times that; no allocation
// in a steady frame.
#include <benchmark/benchmark.h>

#include "HeadlessCity.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "city/NPCAudio.h"
#include "city/NPCNavigator.h"
#include "city/NPCSpawner.h"
#include "city/NPCWaypointNavigator.h"
#include "city/Waypoint.h"
#include "platform/anim/Animator.h"
#include "platform/anim/HumanoidBody.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/CharacterController.h"
#include "platform/scene/Core.h"
#include "platform/storage/DataFolder.h"

namespace {
using namespace kd;

constexpr float kStep = 1.0f / 60.0f;
constexpr int kSettle = 240;
constexpr int kRounds = 8;
constexpr int kBlock = 250;

// Walks a controller straight on at the walking speed with the walker's fall, turning about now
// and then: the controller's own cost without any pedestrian logic.
class PlainWalk : public Component {
public:
    CharacterController* cc = nullptr;
    float turnT = 0;
    void Awake() override { cc = GetComponent<CharacterController>(); }
    void Update() override {
        if (!cc) return;
        const float dt = Time::deltaTime();
        turnT += dt;
        if (turnT > 4) {
            turnT = 0;
            transform()->Rotate(Vector3::up() * 150.0f);
        }
        const Vector3 f = transform()->forward() * 2.0f;
        cc->Move({f.x * dt, -9.8f * dt, f.z * dt});
    }
};

struct Ped {
    GameObject* g;
    PlainWalk* plain;
};

void SetMode(std::vector<Ped>& peds, bool full) {
    for (Ped& p : peds) {
        GameObject* g = p.g;
        for (Component* c : std::initializer_list<Component*>{
                 g->GetComponent<NPCNavigator>(), g->GetComponent<NPCWaypointNavigator>(), g->GetComponent<NPCAudio>(),
                 g->GetComponent<Animator>(), g->GetComponent<NavMeshAgent>(),
                 g->GetComponentInChildren<HumanoidBody>()})
            if (c) c->SetEnabled(full);
        p.plain->SetEnabled(!full);
        if (full)
            if (auto* a = g->GetComponent<NavMeshAgent>()) a->Warp(g->transform()->position());
    }
}

void BM_Pedestrians(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    if (!bench::StartHeadlessCity(state, "kodrava-pedestrian-bench")) return;
    for (int i = 0; i < 3; ++i) Engine::Frame(kStep);
    NPCSpawner* spawner = NPCSpawner::Instance.get();
    if (!spawner || !spawner->playerTransform || spawner->cityWaypoints.empty()) {
        state.SkipWithError("no pedestrian spawner with a player and waypoints");
        return;
    }
    // The scene's own pedestrians stay in their pools: only the ones placed here walk.
    spawner->SetEnabled(false);
    for (const Ref<GameObject>& g : spawner->activeCityNpcs)
        if (g) g->SetActive(false);
    for (const Ref<GameObject>& g : spawner->activeBeachNpcs)
        if (g) g->SetActive(false);

    const Vector3 pp = spawner->playerTransform->position();
    std::vector<Waypoint*> wps;
    for (const Ref<Waypoint>& w : spawner->cityWaypoints)
        if (w) wps.push_back(w.get());
    std::sort(wps.begin(), wps.end(), [pp](Waypoint* a, Waypoint* b) {
        return (a->transform()->position() - pp).sqrMagnitude() < (b->transform()->position() - pp).sqrMagnitude();
    });
    const int footpath = 1 << NavMesh::GetAreaFromName("Footpath");
    std::vector<Ped> peds;
    const Template t = Templates::Get("Pedestrian");
    for (size_t k = 0; k < wps.size() && static_cast<int>(peds.size()) < count; ++k) {
        Transform* wt = wps[k]->transform();
        NavMeshHit hit;
        if (!NavMesh::SamplePosition(wt->position() + wt->right() * 3.0f, hit, 5, footpath)) continue;
        GameObject* g = Instantiate(t, hit.position, wt->rotation());
        if (!g) continue;
        auto* walker = g->GetComponent<NPCWaypointNavigator>();
        walker->enableAmbientStops = false;
        walker->Initialize(wps[k], spawner->playerTransform.get(), spawner->cityWaypoints, 2, 1e5f, 1e5f, false);
        auto* plain = g->AddComponent<PlainWalk>();
        plain->SetEnabled(false);
        peds.push_back({g, plain});
    }
    if (static_cast<int>(peds.size()) < count) {
        state.SkipWithError("not enough footpath spots");
        return;
    }
    for (int i = 0; i < kSettle; ++i) Engine::Frame(kStep);

    using Clock = std::chrono::steady_clock;
    double fullMs = 0, plainMs = 0, noneMs = 0;
    long fullFrames = 0;
    std::uint64_t fullAllocs = 0;
    int walking = 0;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            for (int pass = 0; pass < 3; ++pass) {
                const bool full = pass == 0;
                if (pass < 2) SetMode(peds, full);
                for (Ped& p : peds) p.g->SetActive(pass < 2);
                for (int i = 0; i < 30; ++i) Engine::Frame(kStep);  // settle after the switch
                const auto a0 = AllocationCount();
                const auto t0 = Clock::now();
                for (int i = 0; i < kBlock; ++i) Engine::Frame(kStep);
                const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                const auto a1 = AllocationCount();
                if (full) {
                    fullMs += ms;
                    fullFrames += kBlock;
                    if (a0 && a1) fullAllocs += *a1 - *a0;
                } else if (pass == 1) {
                    plainMs += ms;
                } else {
                    noneMs += ms;
                }
            }
        }
        for (Ped& p : peds) p.g->SetActive(true);
        SetMode(peds, true);
        for (int i = 0; i < 60; ++i) Engine::Frame(kStep);
        for (const Ped& p : peds)
            if (auto* n = p.g->GetComponent<NPCNavigator>(); n && n->mode == NPCNavigator::Mode::Walk) ++walking;
    }
    const double frames = static_cast<double>(fullFrames);
    state.counters["pedestrians"] = static_cast<double>(peds.size());
    state.counters["walking"] = walking;
    state.counters["frame_ms"] = fullMs / frames;
    state.counters["baseline_frame_ms"] = plainMs / frames;
    state.counters["no_pedestrians_frame_ms"] = noneMs / frames;
    state.counters["pedestrian_ms"] = (fullMs - plainMs) / frames;
    if (AllocationCount()) state.counters["allocsPerFrame"] = static_cast<double>(fullAllocs) / frames;
    Engine::Reset();
    Time::SetRealClock(nullptr);
    DataFolder::SetOverride("");
}
BENCHMARK(BM_Pedestrians)->Arg(30)->Arg(120)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
