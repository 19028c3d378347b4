// Pedestrian cost on one core: the gameplay scene "Kodrava" headless (the generated city) with
// walking pedestrians of the game's template placed on the footpaths around the player, each with
// all its components (body, walker, voice, animator, posed body) and the crowd that plans and
// steers them. The baseline is the same character controllers moved alone: each body's components
// switched off and a trivial mover walking its controller straight on at the same speed. The
// difference of the two is what the pedestrians' logic and the crowd cost.
//
// One scene holds 120 pedestrians; the 30 nearest the player are the small crowd (the other 90
// switched off while it runs). The four set-ups (30 and 120, full and baseline) run in the same
// run, one block of frames each per round, in an order that turns every round, so the machine's
// load falls on all alike; each block's mean frame is kept, and each figure is the median over the
// rounds of the difference of the full block and its baseline block of that round (a round hit by
// a spike of load moves the median little). Blocks are timed in processor time (all the process's
// threads), not on the wall clock. The ratio of the two medians is "ratio_120_to_30".
// The police stay out (a pedestrian a car runs over is a kill): their cost is the police bench's.
// Targets: <= 0.3 ms per frame for 30 pedestrians, 120 pedestrians <= 4.4 times that; no
// allocation in a steady frame ("allocsPerFrame", over the full blocks; the traffic's spawns are
// held, as its own bench measures them).
#include <benchmark/benchmark.h>

#include "HeadlessCity.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "city/NPCAudio.h"
#include "city/NPCNavigator.h"
#include "city/NPCSpawner.h"
#include "city/NPCWaypointNavigator.h"
#include "city/TrafficSpawner.h"
#include "city/Waypoint.h"
#include "platform/anim/Animator.h"
#include "platform/anim/HumanoidBody.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/CharacterController.h"
#include "platform/scene/Core.h"
#include "platform/storage/DataFolder.h"
#include "police/WantedLevel.h"

namespace {
using namespace kd;

constexpr float kStep = 1.0f / 60.0f;
constexpr int kSettle = 240;
constexpr int kRounds = 24;
constexpr int kBlock = 120;
constexpr int kSwitchFrames = 30;  // settling after a switch, not measured
constexpr int kSmall = 30;
constexpr int kLarge = 120;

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
    Ref<GameObject> g;
    PlainWalk* plain;
};

// The first `count` pedestrians on, with all their components (full) or only the plain mover;
// the rest off.
bool SetUp(std::vector<Ped>& peds, int count, bool full) {
    for (size_t i = 0; i < peds.size(); ++i) {
        GameObject* g = peds[i].g.get();
        if (!g) return false;
        const bool on = static_cast<int>(i) < count;
        if (g->activeSelf() != on) g->SetActive(on);
        if (!on) continue;
        for (Component* c : std::initializer_list<Component*>{
                 g->GetComponent<NPCNavigator>(), g->GetComponent<NPCWaypointNavigator>(), g->GetComponent<NPCAudio>(),
                 g->GetComponent<Animator>(), g->GetComponent<NavMeshAgent>(),
                 g->GetComponentInChildren<HumanoidBody>()})
            if (c && c->enabled() != full) c->SetEnabled(full);
        if (peds[i].plain->enabled() == full) peds[i].plain->SetEnabled(!full);
        if (full)
            if (auto* a = g->GetComponent<NavMeshAgent>()) a->Warp(g->transform()->position());
    }
    return true;
}

// The processor time the process has used, in milliseconds: a block's cost without the time the
// machine's other work kept it waiting (the wall clock counts that too, and on a shared machine it
// is most of the noise).
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// The whole city, a few frames in, and its pedestrian spawner; null (the run skipped with the
// reason) when the city has none with a player and waypoints.
NPCSpawner* StartPedestrianCity(benchmark::State& state) {
    if (!bench::StartHeadlessCity(state, "kodrava-pedestrian-bench")) return nullptr;
    for (int i = 0; i < 3; ++i) Engine::Frame(kStep);
    NPCSpawner* spawner = NPCSpawner::Instance.get();
    if (!spawner || !spawner->playerTransform || spawner->cityWaypoints.empty()) {
        state.SkipWithError("no pedestrian spawner with a player and waypoints");
        return nullptr;
    }
    return spawner;
}

void BM_Pedestrians(benchmark::State& state) {
    NPCSpawner* spawner = StartPedestrianCity(state);
    if (!spawner) return;
    if (WantedLevel* wanted = FindObjectOfType<WantedLevel>(true)) {
        wanted->manualControl = true;
        wanted->manualLevel = 0;
    }
    // The cars already out keep driving, but none comes out of the traffic's pool or goes back
    // (a car coming out registers its bodies again: the traffic bench's allocations, not these).
    if (TrafficSpawner* traffic = TrafficSpawner::Instance.get()) traffic->SetEnabled(false);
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
    for (size_t k = 0; k < wps.size() && static_cast<int>(peds.size()) < kLarge; ++k) {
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
    if (static_cast<int>(peds.size()) < kLarge) {
        state.SkipWithError("not enough footpath spots");
        return;
    }
    for (int i = 0; i < kSettle; ++i) Engine::Frame(kStep);

    // The set-ups, in the order of round 0; round r starts r places further on.
    struct Setup {
        int count;
        bool full;
    };
    constexpr Setup kSetups[] = {{kSmall, true}, {kSmall, false}, {kLarge, true}, {kLarge, false}};
    std::vector<double> blockMs[4];
    std::uint64_t fullAllocs = 0, plainAllocs = 0;
    long fullFrames = 0, plainFrames = 0;
    int walking = 0;
    for (auto _ : state) {
        for (int r = 0; r < kRounds; ++r) {
            for (int k = 0; k < 4; ++k) {
                const int s = (k + r) % 4;
                if (!SetUp(peds, kSetups[s].count, kSetups[s].full)) {
                    state.SkipWithError("a pedestrian went away (the scene was left)");
                    return;
                }
                for (int i = 0; i < kSwitchFrames; ++i) Engine::Frame(kStep);
                const auto a0 = AllocationCount();
                const double t0 = CpuMs();
                for (int i = 0; i < kBlock; ++i) Engine::Frame(kStep);
                const double ms = CpuMs() - t0;
                const auto a1 = AllocationCount();
                blockMs[s].push_back(ms / kBlock);
                if (a0 && a1) (kSetups[s].full ? fullAllocs : plainAllocs) += *a1 - *a0;
                (kSetups[s].full ? fullFrames : plainFrames) += kBlock;
            }
        }
        if (!SetUp(peds, kLarge, true)) {
            state.SkipWithError("a pedestrian went away (the scene was left)");
            return;
        }
        for (int i = 0; i < 60; ++i) Engine::Frame(kStep);
        for (const Ped& p : peds)
            if (auto* n = p.g->GetComponent<NPCNavigator>(); n && n->mode == NPCNavigator::Mode::Walk) ++walking;
    }
    std::vector<double> small, large;
    for (int r = 0; r < kRounds; ++r) {
        small.push_back(blockMs[0][r] - blockMs[1][r]);
        large.push_back(blockMs[2][r] - blockMs[3][r]);
    }
    const double smallMs = Median(small), largeMs = Median(large);
    state.counters["pedestrians"] = static_cast<double>(peds.size());
    state.counters["walking"] = walking;
    state.counters["dead"] = NPCNavigator::deathsSinceLoad;
    state.counters["frame_ms_30"] = Median(blockMs[0]);
    state.counters["baseline_frame_ms_30"] = Median(blockMs[1]);
    state.counters["frame_ms_120"] = Median(blockMs[2]);
    state.counters["baseline_frame_ms_120"] = Median(blockMs[3]);
    state.counters["pedestrian_ms_30"] = smallMs;
    state.counters["pedestrian_ms_120"] = largeMs;
    state.counters["ratio_120_to_30"] = smallMs > 0 ? largeMs / smallMs : 0;
    // How far the rounds spread: the middle half of the per-round differences.
    auto spread = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() * 3 / 4] - v[v.size() / 4];
    };
    state.counters["spread_ms_30"] = spread(small);
    state.counters["spread_ms_120"] = spread(large);
    // The scene's allocations a frame with the pedestrians walking, and with only their controllers
    // moved (what the rest of the city allocates, the autosave, a train's status).
    if (AllocationCount() && fullFrames && plainFrames) {
        state.counters["allocsPerFrame"] = static_cast<double>(fullAllocs) / static_cast<double>(fullFrames);
        state.counters["baselineAllocsPerFrame"] = static_cast<double>(plainAllocs) / static_cast<double>(plainFrames);
    }
    Engine::Reset();
    Time::SetRealClock(nullptr);
    DataFolder::SetOverride("");
}
BENCHMARK(BM_Pedestrians)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The spawner's churn: every city pedestrian back to its pool and the pool emptied again by the
// spawner's own spawns, round after round, as the player's walk does to it. "allocsPerSpawn"
// counts the heap allocations of one spawn and its return (goal 0: the pools are made at start).
void BM_PedestrianPooling(benchmark::State& state) {
    NPCSpawner* spawner = StartPedestrianCity(state);
    if (!spawner) return;
    if (WantedLevel* wanted = FindObjectOfType<WantedLevel>(true)) wanted->manualControl = true;
    spawner->SetEnabled(false);  // only the rounds below spawn
    spawner->citySpawnReuseCooldown = 0;
    std::vector<GameObject*> out;
    out.reserve(static_cast<size_t>(spawner->maxActiveCityNpcs) + spawner->activeCityNpcs.size());
    auto round = [&] {
        int spawns = 0;
        out.clear();
        for (const Ref<GameObject>& g : spawner->activeCityNpcs)
            if (g) out.push_back(g.get());
        for (GameObject* g : out) spawner->ReturnNpcToPool(g);
        for (int i = 0; i < spawner->maxActiveCityNpcs; ++i) spawns += spawner->SpawnCity() ? 1 : 0;
        Engine::Frame(kStep);
        return spawns;
    };
    for (int i = 0; i < 5; ++i) round();  // every pooled body has come out once
    std::uint64_t allocs = 0;
    long spawns = 0;
    for (auto _ : state) {
        const auto a0 = AllocationCount();
        const int n = round();
        const auto a1 = AllocationCount();
        spawns += n;
        if (a0 && a1) allocs += *a1 - *a0;
    }
    state.counters["spawnsPerRound"] = static_cast<double>(spawns) / static_cast<double>(state.iterations());
    if (AllocationCount() && spawns) state.counters["allocsPerSpawn"] = static_cast<double>(allocs) / spawns;
    Engine::Reset();
    Time::SetRealClock(nullptr);
    DataFolder::SetOverride("");
}
BENCHMARK(BM_PedestrianPooling)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
