// Police cost on one core: the gameplay scene "Kodrava" headless (the generated city) with five
// stars held, the player walking back and forth on the square, five police cars pursuing him
// (they never stop, so there are always five) and five officers on foot chasing and shooting at
// him (his health is topped up each frame, so the run stays in the chase). The baseline runs the
// same bodies and agents with the police's behaviours switched off; the difference is what the
// police logic costs (the cars' planning and motion, the officers' states and the guns).
// A second figure plans one path at once to a point 120 to 250 m away, over and over: the
// heaviest planning a car can put into one frame (in the game the search itself is sliced, so
// this is an upper bound).
// Target: police logic <= 0.2 ms per frame, planning <= 0.5 ms in any frame, no allocation in a
// steady frame.
#include <benchmark/benchmark.h>

#include "HeadlessCity.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/FrameStats.h"
#include "platform/nav/NavMesh.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Core.h"
#include "platform/scene/FrameTimings.h"
#include "platform/scene/Time.h"
#include "platform/storage/DataFolder.h"
#include "player/PlayerMovement.h"
#include "police/AICombat.h"
#include "police/PoliceCar.h"
#include "police/PoliceManager.h"
#include "police/PoliceOfficer.h"
#include "police/WantedLevel.h"

namespace {
using namespace kd;

constexpr float kStep = 1.0f / 60.0f;
constexpr int kSettle = 60 * 8;
constexpr int kFrames = 3000;
constexpr int kPursuers = 5, kOfficers = 5;

struct Chase {
    PoliceManager* manager = nullptr;
    GameObject* player = nullptr;
    Rigidbody* body = nullptr;
    PlayerMovement* movement = nullptr;
    Vector3 start;
    std::vector<PoliceCar*> cars;
    std::vector<PoliceOfficer*> officers;
};

// The player walks 15 m each way along the square at 3 m/s.
void MovePlayer(Chase& c, int frame) {
    const float t = static_cast<float>(frame) * kStep;
    const float phase = std::fmod(t * 3.0f, 60.0f);
    const float x = phase < 30 ? phase - 15 : 45 - phase;
    const Vector3 at = c.start + Vector3{x, 0, 0};
    if (c.body) {
        c.body->SetPosition(at);
        c.body->SetVelocity({phase < 30 ? 3.0f : -3.0f, 0, 0});
    }
    if (c.movement) c.movement->presentHealth = 100;
}

bool SetUp(benchmark::State& state, Chase& c) {
    if (!bench::StartHeadlessCity(state, "kodrava-police-bench")) return false;
    Engine::Frame(kStep);  // the first frame: dispatch fills its pool
    c.manager = PoliceManager::Instance.get();
    WantedLevel* wanted = c.manager ? c.manager->wantedLevelScript.get() : nullptr;
    c.player = GameObject::FindWithTag("Player");
    if (!c.manager || !wanted || !c.player || c.manager->carPool.size() < kPursuers) {
        state.SkipWithError("the city has no police");
        Engine::Reset();
        return false;
    }
    c.body = c.player->GetComponent<Rigidbody>();
    c.movement = c.player->GetComponent<PlayerMovement>();
    c.start = c.player->transform()->position();
    wanted->manualControl = true;
    wanted->manualLevel = 5;
    c.manager->spawnCheckInterval = 1e9f;  // the bench places its own five
    // Five pursuers from the pool, 150 m out on the navigation mesh around the player.
    for (int i = 0; i < kPursuers; ++i) {
        GameObject* g = c.manager->carPool[static_cast<size_t>(i)].get();
        const float a = 72.0f * i * Mathf::Deg2Rad;
        NavMeshHit hit;
        Vector3 at = c.start + Vector3{std::cos(a), 0, std::sin(a)} * 150;
        if (NavMesh::SamplePosition(at, hit, 40, NavMesh::AllAreas)) at = hit.position;
        g->transform()->SetPositionAndRotation(at, Quaternion::LookRotation(c.start - at));
        g->SetActive(true);
        PoliceCar* car = g->GetComponent<PoliceCar>();
        car->manager = c.manager;
        car->player = c.player->transform();
        car->ResetState();
        car->initiateTravel = true;
        car->stopRange = 0;  // never stops: always five pursuing
        c.manager->activePoliceCars.emplace_back(g);
        c.manager->spawnedCars.emplace_back(g);
        c.cars.push_back(car);
    }
    c.manager->SetPrimarySirenCar(c.cars.back());
    // Five officers out of the first car's template, 12 m round the player.
    for (int i = 0; i < kOfficers; ++i) {
        const float a = (36.0f + 72.0f * i) * Mathf::Deg2Rad;
        PoliceOfficer::PendingSpawn::Set(c.start + Vector3{std::cos(a), 0, std::sin(a)} * 12, Quaternion::identity());
        GameObject* o = Instantiate(c.cars[0]->assignedOfficerPrefab, c.manager->transform());
        o->SetActive(true);
        PoliceOfficer* officer = o->GetComponent<PoliceOfficer>();
        officer->manager = c.manager;
        officer->target = c.player->transform();
        officer->initiateCombat = true;
        officer->ResetState();
        c.manager->activeOfficers.emplace_back(o);
        c.officers.push_back(officer);
    }
    return true;
}

void Run(benchmark::State& state, bool police) {
    Chase c;
    if (!SetUp(state, c)) return;
    if (!police) {
        for (PoliceCar* car : c.cars) car->SetEnabled(false);
        for (PoliceOfficer* o : c.officers) {
            o->SetEnabled(false);
            if (AICombat* gun = o->combat.get()) gun->SetEnabled(false);
        }
        c.manager->SetEnabled(false);
    }
    int frame = 0;
    for (int i = 0; i < kSettle; ++i, ++frame) {
        MovePlayer(c, frame);
        Engine::Frame(kStep);
    }
    FrameStats::Reset();
    FrameTimings::Reset();
    const auto allocsBefore = AllocationCount();
    const int shotsBefore = c.manager->stats.shotsFired;
    double pursuing = 0, firing = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i, ++frame) {
            MovePlayer(c, frame);
            auto t0 = Clock::now();
            Engine::Frame(kStep);
            FrameStats::Record(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            pursuing += static_cast<double>(c.manager->activePoliceCars.size());
            for (PoliceOfficer* o : c.officers) firing += o->combat && o->combat->WeaponFireEnable;
        }
    }
    const auto allocsAfter = AllocationCount();
    state.counters["median_ms"] = FrameStats::PercentileMs(50);
    state.counters["mean_ms"] = FrameStats::MeanMs();
    state.counters["p99_ms"] = FrameStats::PercentileMs(99);
    // The behaviours' own phases: the physics steps run inside "fixed" too, the officers' moves
    // and shots in "update".
    state.counters["fixed_ms"] = FrameTimings::TotalMs()[0] / kFrames;
    state.counters["update_ms"] = FrameTimings::TotalMs()[1] / kFrames;
    state.counters["pursuers"] = pursuing / kFrames;
    state.counters["officers_firing"] = firing / kFrames;
    state.counters["shots_per_s"] = (c.manager->stats.shotsFired - shotsBefore) / (kFrames * kStep);
    if (allocsBefore && allocsAfter)
        state.counters["allocsPerFrame"] = static_cast<double>(*allocsAfter - *allocsBefore) / kFrames;
    Engine::Reset();
    Time::SetRealClock(nullptr);
    DataFolder::SetOverride("");
}

void BM_PoliceChase(benchmark::State& state) { Run(state, true); }
void BM_PoliceOffSameBodies(benchmark::State& state) { Run(state, false); }

// One path planned at once, edge offsets, ground snaps, corner cuts and resampling included.
void BM_PolicePlanOnce(benchmark::State& state) {
    Chase c;
    if (!SetUp(state, c)) return;
    PoliceCar* car = c.cars[0];
    car->SetEnabled(false);
    car->slicedPlanning = false;
    std::vector<double> ms;
    ms.reserve(400);
    int k = 0;
    for (auto _ : state) {
        const float a = 37.0f * static_cast<float>(k) * Mathf::Deg2Rad;
        const float r = 120.0f + static_cast<float>(k % 14) * 10;
        ++k;
        const Vector3 target = car->transform()->position() + Vector3{std::cos(a), 0, std::sin(a)} * r;
        auto t0 = std::chrono::steady_clock::now();
        car->BuildPath(target);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        benchmark::DoNotOptimize(car->smoothPath.size());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["plan_median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    state.counters["plan_max_ms"] = ms.empty() ? 0 : ms.back();
    Engine::Reset();
    Time::SetRealClock(nullptr);
    DataFolder::SetOverride("");
}

BENCHMARK(BM_PoliceOffSameBodies)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PoliceChase)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PolicePlanOnce)->Iterations(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
