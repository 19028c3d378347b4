// The metro's cost in the generated city (1.5 km, no navigation mesh): both trains with their
// coaches, doors, seats and riders, their sound (the other train culled), the manager, the twelve
// gates and six zones, and the player riding in TrainA. The baseline, built and measured in the
// same run, is the same city with every metro component switched off and the coaches moved along
// their tracks by a bare loop, so both include moving the coaches' colliders.
//
// BM_MetroFrame: 60 s of 60 Hz frames each (physics steps included) after 15 s of warm-up;
//   metro_ms and baseline_ms are the mean frame times, extra_ms their difference (target
//   <= 0.05 ms); allocs_between_doors counts the heap allocations of frames in which no train
//   stopped, started or changed what it does (target 0); door_cycles the stops made during the measured frames.
// BM_CoachColliderSync: one physics step of the city with the six coaches placed anew before it
//   against one without, both trains near the player with their colliders as a running train has
//   them (TrainA carries the player in its middle coach: that coach only; TrainB has no rider: its
//   shells and shut doorways; colliders_moved counts them): sync_ms_per_step is the difference,
//   and sync_ms_per_train half of it (target <= 0.05 ms). all_on_sync_ms_per_train is the same
//   with every coach collider on (colliders_all), in turns with the first so both see the same
//   machine. A train far from the player has its coaches' colliders off (CoachColliderCulling)
//   and costs the step nothing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "content/Build.h"
#include "content/city/CityScene.h"
#include "content/kodrava/KodravaBuilders.h"
#include "core/GameManager.h"
#include "metro/CoachColliderCulling.h"
#include "metro/MetroStationEntry.h"
#include "metro/MetroStationZone.h"
#include "metro/MetroSystemManager.h"
#include "metro/PlayerSeat.h"
#include "metro/PlayerTrainController.h"
#include "metro/SeatSpot.h"
#include "metro/SeatUI.h"
#include "metro/Train.h"
#include "metro/TrainAudioController.h"
#include "platform/app/Application.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Core.h"
#include "platform/scene/FrameTimings.h"
#include "platform/storage/DataFolder.h"

namespace {
using namespace kd;
using Clock = std::chrono::steady_clock;

constexpr float kStep = 1.0f / 60.0f;

// The baseline's coaches: moved along their track at the trains' top speed, nothing else.
class BareCoachMover : public Component {
public:
    Spline spline;
    std::vector<Ref<Transform>> models;
    float t = 0, spacing = 13;
    void FixedUpdate() override {
        const float len = spline.GetLength();
        t = Mathf::Repeat(t + 30 * Time::fixedDeltaTime() / len, 1);
        for (size_t k = 0; k < models.size(); ++k) {
            const float u = Mathf::Repeat(t - spacing * static_cast<float>(k) / len, 1);
            Vector3 p, tan, up;
            spline.Evaluate(u, p, tan, up);
            models[k]->SetPositionAndRotation(p, Quaternion::LookRotation(tan));
        }
    }
};

void BuildBenchCity(Scene&) {
    content::KodravaContext ctx;
    GameObject* hubObj = GameObject::Create("GameManager");
    hubObj->SetActive(false);
    ctx.hub = hubObj->AddComponent<GameManager>();
    ctx.hub->autoLoadIfSaveExists = false;
    ctx.hub->autoSaveEnabled = false;
    ctx.hudRoot = content::MakeCanvas("HUD", 10)->transform();
    content::CityBuildOptions o;
    o.buildNavMesh = false;
    o.mapPixels = 0;
    content::CityScene::Build(ctx, o);
    GameObject* player = GameObject::Create("Player");
    player->SetTag("Player");
    player->SetLayer(LayerMask::Player);
    auto* rb = player->AddComponent<Rigidbody>();
    rb->SetIsKinematic(true);
    auto* cap = player->AddComponent<CapsuleCollider>();
    cap->SetRadius(0.3f);
    cap->SetHeight(1.8f);
    cap->SetCenter({0, 0.9f, 0});
    ctx.player = player;
    ctx.hub->playerGameObject = player->transform();
    hubObj->SetActive(true);
    content::BuildMetro(ctx);
}

Train* FindTrain(const char* name) {
    for (Train* t : FindObjectsOfType<Train>())
        if (t->gameObject()->name() == name) return t;
    return nullptr;
}

bool Boot() {
    Engine::Reset();
    DataFolder::SetOverride((std::filesystem::temp_directory_path() / "kodrava-metro-bench").string());
    Time::SetRealClock([] { return Time::unscaledTimeAsDouble(); });
    SceneManager::Register("MetroBench", BuildBenchCity);
    Options o;
    o.headless = true;
    Application::SetUpServices(o, true);
    return SceneManager::LoadSceneNow("MetroBench") && FindTrain("TrainA") && FindTrain("TrainB");
}

// A running train's coach colliders as its culling keeps them: near the player and without a
// rider, each coach's shell with its doorway's shut wall; with the player riding coach
// riddenCoach, that coach's shell, shut wall and inside triggers only; far, none. Returns how
// many are on.
int RunningColliders(Train* t, bool near, int riddenCoach) {
    int on = 0;
    for (size_t k = 0; k < t->coaches.size(); ++k) {
        const bool live = near && (riddenCoach < 0 || static_cast<int>(k) == riddenCoach);
        for (Collider* col : t->coaches[k].model->gameObject()->GetComponentsInChildren<Collider>(true))
            col->SetEnabled(live);
    }
    if (auto* culling = t->GetComponent<CoachColliderCulling>())
        for (size_t k = 0; k < culling->coachParts.size(); ++k) {
            for (const auto& c : culling->coachParts[k].doorwayOpen) c->SetEnabled(false);
            for (const auto& c : culling->coachParts[k].inside)
                c->SetEnabled(near && static_cast<int>(k) == riddenCoach);
        }
    for (const auto& coach : t->coaches)
        for (Collider* col : coach.model->gameObject()->GetComponentsInChildren<Collider>(true)) on += col->enabled();
    return on;
}

// Every metro component off, and the coaches handed to a bare loop. The coaches' colliders stay as
// the metro run has them with the player in TrainA's middle coach: TrainA's on, TrainB's (far)
// off; with bothNear, TrainB's on as well (no rider). Returns the colliders on.
int MakeBaseline(bool bothNear = false) {
    for (CoachColliderCulling* c : FindObjectsOfType<CoachColliderCulling>()) c->SetEnabled(false);
    int on = 0;
    for (Train* t : FindObjectsOfType<Train>()) {
        const bool a = t->gameObject()->name() == "TrainA";
        on += RunningColliders(t, a || bothNear, a ? 1 : -1);
    }
    for (Train* t : FindObjectsOfType<Train>()) {
        auto* mover = t->gameObject()->AddComponent<BareCoachMover>();
        mover->spline = t->spline;
        mover->t = t->normalizedTime;
        mover->spacing = t->coaches.empty() ? 13 : t->coaches[0].distanceOffset;
        for (const auto& c : t->coaches) mover->models.emplace_back(c.model.get());
        if (auto* a = t->GetComponent<TrainAudioController>()) a->SetEnabled(false);
        t->SetEnabled(false);
    }
    auto off = [](auto list) {
        for (Component* c : list) c->SetEnabled(false);
    };
    off(FindObjectsOfType<MetroStationEntry>());
    off(FindObjectsOfType<MetroStationZone>());
    off(FindObjectsOfType<MetroSystemManager>());
    off(FindObjectsOfType<PlayerTrainController>());
    off(FindObjectsOfType<PlayerSeat>());
    off(FindObjectsOfType<SeatUI>());
    off(FindObjectsOfType<SeatSpot>());
    return on;
}

// The player in TrainA's middle coach while the first stop runs: the doors' closing takes it.
void BoardTrainA() {
    Train* a = FindTrain("TrainA");
    GameObject* player = GameObject::FindWithTag("Player");
    if (!a || !player || a->coaches.size() < 2) return;
    player->transform()->SetPosition(a->coaches[1].model->TransformPoint({0, 0.05f, 0}));
}

struct Measured {
    double meanMs = 0;
    std::uint64_t allocsBetweenDoors = 0;
    int doorCycles = 0;
};

// Where the measured frames start: a place for a debugger to look for allocations from.
[[gnu::noinline]] void MeasuredFramesStart() { benchmark::ClobberMemory(); }

Measured Run(int frames) {
    MeasuredFramesStart();
    Measured m;
    std::vector<Train*> trains = FindObjectsOfType<Train>(true);
    int stopsBefore = 0;
    for (Train* t : trains) stopsBefore += t->stops;
    double total = 0;
    for (int i = 0; i < frames; ++i) {
        int changesBefore = 0;
        for (Train* t : trains) changesBefore += t->statusChanges;
        const auto before = AllocationCount();
        const auto t0 = Clock::now();
        Engine::Frame(kStep);
        total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        // A frame of a stop: a door cycle, the departure, or a change of what the train is doing
        // (braking, arriving), which writes its status line anew.
        bool doors = false;
        int changesAfter = 0;
        for (Train* t : trains) {
            doors = doors || t->isDoorCycleRunning || t->isDepartAlignPhase;
            changesAfter += t->statusChanges;
        }
        doors = doors || changesAfter != changesBefore;
        if (const auto after = AllocationCount(); before && after && !doors) m.allocsBetweenDoors += *after - *before;
    }
    for (Train* t : trains) m.doorCycles += t->stops;
    m.doorCycles -= stopsBefore;
    m.meanMs = total / frames;
    return m;
}

void BM_MetroFrame(benchmark::State& state) {
    constexpr int kWarmUp = 60 * 15, kFrames = 60 * 60;
    Measured base, metro;
    int riding = 0;
    for (auto _ : state) {
        if (!Boot()) {
            state.SkipWithError("the bench city cannot be built");
            return;
        }
        MakeBaseline();
        for (int i = 0; i < kWarmUp; ++i) Engine::Frame(kStep);
        base = Run(kFrames);

        if (!Boot()) return;
        Engine::Frame(kStep);  // the trains place their coaches on their first frame
        BoardTrainA();
        for (int i = 0; i < kWarmUp; ++i) Engine::Frame(kStep);
        riding = FindObjectOfType<PlayerTrainController>()->RidingCoachIndex();
        metro = Run(kFrames);
    }
    state.counters["baseline_ms"] = base.meanMs;
    state.counters["metro_ms"] = metro.meanMs;
    state.counters["extra_ms"] = metro.meanMs - base.meanMs;
    state.counters["allocs_between_doors"] = static_cast<double>(metro.allocsBetweenDoors);
    state.counters["door_cycles"] = metro.doorCycles;
    state.counters["riding_coach"] = riding;
    TrainAudioController* b = FindTrain("TrainB")->GetComponent<TrainAudioController>();
    state.counters["trainB_culled"] = b && b->IsCulled();
    Engine::Reset();
    Time::SetRealClock(nullptr);
    DataFolder::SetOverride("");
}
BENCHMARK(BM_MetroFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CoachColliderSync(benchmark::State& state) {
    constexpr int kBlocks = 6, kSteps = 500;  // per block; the two set-ups take turns
    double moved[2] = {0, 0}, still[2] = {0, 0};
    int colliders[2] = {0, 0};
    for (auto _ : state) {
        if (!Boot()) {
            state.SkipWithError("the bench city cannot be built");
            return;
        }
        colliders[0] = MakeBaseline(true);
        std::vector<std::pair<Collider*, bool>> kept;  // each coach collider and whether the culling keeps it on
        for (Train* t : FindObjectsOfType<Train>(true))
            for (const auto& coach : t->coaches)
                for (Collider* col : coach.model->gameObject()->GetComponentsInChildren<Collider>(true))
                    kept.emplace_back(col, col->enabled());
        colliders[1] = static_cast<int>(kept.size());
        for (int i = 0; i < 60; ++i) Engine::Frame(kStep);
        PhysicsSystem* physics = PhysicsSystem::Current();
        std::vector<BareCoachMover*> movers = FindObjectsOfType<BareCoachMover>();
        for (BareCoachMover* m : movers) m->SetEnabled(false);
        for (int block = 0; block < 2 * kBlocks; ++block) {
            const int setUp = block % 2;  // 0: as the culling keeps them; 1: every coach collider on
            for (auto [c, on] : kept) c->SetEnabled(on || setUp == 1);
            for (int i = 0; i < 30; ++i) {
                for (BareCoachMover* m : movers) m->FixedUpdate();
                physics->PhysicsStep(0.02f);
            }
            for (int i = 0; i < kSteps; ++i) {
                for (BareCoachMover* m : movers) m->FixedUpdate();
                const auto t0 = Clock::now();
                physics->PhysicsStep(0.02f);
                moved[setUp] += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
                const auto t1 = Clock::now();
                physics->PhysicsStep(0.02f);
                still[setUp] += std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
            }
        }
    }
    const double n = kBlocks * kSteps;
    state.counters["moved_ms_per_step"] = moved[0] / n;
    state.counters["still_ms_per_step"] = still[0] / n;
    state.counters["sync_ms_per_step"] = (moved[0] - still[0]) / n;
    state.counters["sync_ms_per_train"] = (moved[0] - still[0]) / n / 2;
    state.counters["colliders_moved"] = colliders[0];
    // For comparison: every collider of every coach on (colliders_all of them).
    state.counters["all_on_sync_ms_per_train"] = (moved[1] - still[1]) / n / 2;
    state.counters["colliders_all"] = colliders[1];
    Engine::Reset();
    Time::SetRealClock(nullptr);
    DataFolder::SetOverride("");
}
BENCHMARK(BM_CoachColliderSync)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
