// The whole gameplay scene "Kodrava" headless, as the game builds it (the full city, its parked
// vehicles and every population it has), on one core: 20 s of warm-up frames, then 3,000 frames.
// Reports the median, p99 and maximum frame time, the share of each phase of the frame, and the
// heap allocations and scene-wide look-ups per frame (both 0 in a steady frame).
// allocating_frames counts the frames that allocated at all. The autosave's write runs on the
// save writer's thread and counts apart (bench/autosave_bench.cpp); the connectivity check
// allocates nothing once sized (bench/connectivity_bench.cpp).
// To find where a frame allocates, run the release bench under gdb with a breakpoint on
// `operator new(unsigned long)` set from one on kd::FrameStats::Reset (the end of the warm-up),
// printing `bt` and continuing.
// trains, train_stops and train_speed (m/s, the faster at the end) show the metro running through the measured frames.
// Budget: median <= 1 ms, p99 <= 3 ms.
//
// The chase (BM_KodravaHeadlessChase): the same, with two kills at the start of the warm-up, so
// the police cars come, stop by the player and let out officers who shoot at him while more cars
// come (his health is kept far above what any frame's shots or impacts can take, so the run
// stays in the chase; a run that loses its scene anyway stops with an error).
#include <benchmark/benchmark.h>

#include "HeadlessCity.h"
#include "JobsInCity.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "city/NPCSpawner.h"
#include "city/TrafficSpawner.h"
#include "metro/Train.h"
#include "platform/app/Application.h"
#include "platform/app/FrameStats.h"
#include "platform/scene/Core.h"
#include "platform/scene/FrameTimings.h"
#include "platform/scene/Time.h"
#include "platform/storage/DataFolder.h"
#include "player/PlayerMovement.h"
#include "police/PoliceManager.h"
#include "police/WantedLevel.h"

namespace {
using namespace kd;

constexpr float kStep = 1.0f / 60.0f;
// Long enough for the traffic to fill its 14 places (two cars every two seconds).
constexpr int kWarmUp = 60 * 20;
constexpr int kFrames = 3000;

// Far above what one frame of shots, impacts or blasts can take.
constexpr float kChaseHealth = 1e6f;

PlayerMovement* ChasedPlayer() {
    GameObject* p = GameObject::FindWithTag("Player");
    return p ? p->GetComponent<PlayerMovement>() : nullptr;
}

void Run(benchmark::State& state, bool chase) {
    if (!bench::StartHeadlessCity(state, "kodrava-frame-bench")) return;
    PoliceManager* police = PoliceManager::Instance.get();
    PlayerMovement* player = chase ? ChasedPlayer() : nullptr;
    Engine::Frame(kStep);
    // Three passengers out in the city: one waiting, two walking along the road.
    const size_t passengers = bench::PlacePassengers(3).size();
    if (chase) {
        WantedLevel* wanted = police ? police->wantedLevelScript.get() : nullptr;
        if (!wanted || !player) {
            state.SkipWithError("the city has no police");
            return;
        }
        wanted->RegisterKill();
        wanted->RegisterKill();
    }
    for (int i = 0; i < kWarmUp; ++i) {
        if (player) player->presentHealth = kChaseHealth;
        Engine::Frame(kStep);
    }
    // The scene was built again (the player died or the game ended): what was measured is not
    // the city's steady frame, and the pointers held here are gone.
    auto sceneLost = [&] { return PoliceManager::Instance.get() != police; };
    if (sceneLost()) {
        state.SkipWithError("the scene was built again during the warm-up");
        return;
    }

    FrameStats::Reset();
    FrameTimings::Reset();
    const auto allocsBefore = AllocationCount();
    const std::uint64_t scansBefore = SceneLookups::Scans();
    using Clock = std::chrono::steady_clock;
    int allocatingFrames = 0;
    double pursuing = 0, officers = 0;
    const int shotsBefore = police ? police->stats.shotsFired : 0;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            if (player) player->presentHealth = kChaseHealth;
            if (police) {
                pursuing += static_cast<double>(police->activePoliceCars.size());
                officers += static_cast<double>(police->activeOfficers.size());
            }
            const auto frameAllocs = AllocationCount();
            auto t0 = Clock::now();
            Engine::Frame(kStep);
            FrameStats::Record(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            if (frameAllocs && *AllocationCount() != *frameAllocs) ++allocatingFrames;
            if (sceneLost()) break;
        }
    }
    if (sceneLost()) {
        state.SkipWithError("the scene was built again during the measured frames");
        Engine::Reset();
        Time::SetRealClock(nullptr);
        DataFolder::SetOverride("");
        return;
    }
    const auto allocsAfter = AllocationCount();
    const double frames = static_cast<double>(FrameStats::Count());

    state.counters["median_ms"] = FrameStats::PercentileMs(50);
    state.counters["p99_ms"] = FrameStats::PercentileMs(99);
    state.counters["max_ms"] = FrameStats::MaxMs();
    state.counters["mean_ms"] = FrameStats::MeanMs();
    double total = 0;
    for (double ms : FrameTimings::TotalMs()) total += ms;
    static const char* kKeys[kFramePhaseCount] = {"fixed_%",     "update_%", "sequences_%",  "late_update_%",
                                                  "animation_%", "audio_%",  "draw_gather_%"};
    for (int p = 0; p < kFramePhaseCount; ++p)
        state.counters[kKeys[p]] = total > 0 ? 100.0 * FrameTimings::TotalMs()[static_cast<std::size_t>(p)] / total : 0;
    if (allocsBefore && allocsAfter)
        state.counters["allocs_per_frame"] = static_cast<double>(*allocsAfter - *allocsBefore) / frames;
    if (allocsBefore) state.counters["allocating_frames"] = allocatingFrames;
    state.counters["passengers"] = static_cast<double>(passengers);
    // The city's traffic and people in the measured frames.
    if (TrafficSpawner* traffic = TrafficSpawner::Instance.get())
        state.counters["traffic"] = static_cast<double>(traffic->ActiveCars().size());
    if (NPCSpawner* peds = NPCSpawner::Instance.get()) {
        state.counters["pedestrians"] = static_cast<double>(peds->activeCityNpcs.size() + peds->activeBeachNpcs.size());
        int bystanders = 0;
        for (const Ref<GameObject>& b : peds->staticNpcs)
            if (b && b->activeInHierarchy()) ++bystanders;
        state.counters["bystanders"] = bystanders;
    }
    state.counters["scans_per_frame"] = static_cast<double>(SceneLookups::Scans() - scansBefore) / frames;
    if (police) {
        state.counters["police_pursuing"] = pursuing / frames;
        state.counters["police_officers"] = officers / frames;
        state.counters["police_shots"] = police->stats.shotsFired - shotsBefore;
        state.counters["police_dispatched"] = police->stats.dispatched;
    }
    // The metro's trains run through the measured frames with the rest of the city.
    int trains = 0, stops = 0;
    float speed = 0;
    for (Train* t : FindObjectsOfType<Train>()) {
        ++trains;
        stops += t->stops;
        speed = std::max(speed, t->currentSpeed);
    }
    state.counters["trains"] = trains;
    state.counters["train_stops"] = stops;
    state.counters["train_speed"] = speed;

    Engine::Reset();
    Time::SetRealClock(nullptr);
    DataFolder::SetOverride("");
}
void BM_KodravaHeadlessFrame(benchmark::State& state) { Run(state, false); }
void BM_KodravaHeadlessChase(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_KodravaHeadlessFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KodravaHeadlessChase)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
