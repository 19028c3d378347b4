// Traffic AI cost on one core: the gameplay scene "Kodrava" headless (the generated city) with
// its 14 live traffic cars following the road graph, 60 Hz frames with their share of 50 Hz
// physics steps. The baseline runs the same cars on physics alone, each driven by a trivial
// velocity setter; the difference of the two is what the traffic AI costs (followers, drivers
// with their probes and leader scans, spawn ticks), reported as "ai_ms": the difference of the
// two runs' main-thread processor time per frame ("cpu_ms"), which a busy machine disturbs far
// less than the wall clock. A third run without any traffic is the rest of the city's frame, for
// reference.
// Target: traffic AI <= 0.1 ms per frame; no allocation in a steady frame.
//
// BM_TrafficFirstOutings takes every car of the pool out once, straight after the scene loads
// (all at once, more than the 14 that play allows), and counts the heap allocations of those
// spawns ("allocsPerFirstOuting"): the pool is woken at load, so a car's first time out makes
// nothing (target 0).
#include <benchmark/benchmark.h>

#include "HeadlessCity.h"

#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>

#include "city/CarNavigatorScript.h"
#include "city/CarWaypointNavigator.h"
#include "city/TrafficSpawner.h"
#include "platform/app/Application.h"
#include "platform/app/FrameStats.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Core.h"
#include "platform/scene/FrameTimings.h"
#include "platform/scene/Time.h"
#include "platform/storage/DataFolder.h"

namespace {
using namespace kd;

constexpr float kStep = 1.0f / 60.0f;
constexpr int kMaxFill = 60 * 40;  // frames allowed for the pool to fill its 14 places
constexpr int kSettle = 120;
constexpr int kFrames = 3000;

// Drives a car along its heading at the cruise speed, forward and back again every few seconds,
// so it stays on its road near where it was spawned (a car driven straight on would leave the
// culling range within the run and take its physics with it): the physics of a car without its AI.
class PlainVelocity : public Component {
public:
    Rigidbody* rb = nullptr;
    float t = 0;
    void Awake() override { rb = GetComponent<Rigidbody>(); }
    void FixedUpdate() override {
        if (!rb) return;
        t += Time::fixedDeltaTime();
        const float way = std::fmod(t, 8.0f) < 4.0f ? 6.5f : -6.5f;
        Vector3 f = transform()->forward();
        rb->SetVelocity({f.x * way, rb->velocity().y, f.z * way});
    }
};

// The main thread's processor time, in milliseconds: unlike the wall clock it leaves out the
// time the thread waits while the machine runs other work.
double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// The AI run's mean main-thread time per frame, for the difference the physics-only run reports.
double g_aiCpuMs = -1;

void Run(benchmark::State& state, bool ai, bool none = false) {
    if (!bench::StartHeadlessCity(state, "kodrava-traffic-bench")) return;
    TrafficSpawner* spawner = TrafficSpawner::Instance.get();
    if (!spawner) {
        state.SkipWithError("no traffic spawner");
        return;
    }
    if (none) spawner->SetEnabled(false);
    for (int i = 0; i < kMaxFill && !none && static_cast<int>(spawner->ActiveCars().size()) < spawner->maxActiveCars;
         ++i)
        Engine::Frame(kStep);
    if (!ai) {
        // The same cars, their AI and the spawner off, a plain velocity setter on each.
        spawner->SetEnabled(false);
        for (const Ref<GameObject>& c : spawner->ActiveCars()) {
            if (!c) continue;
            if (auto* n = c->GetComponent<CarWaypointNavigator>()) n->SetEnabled(false);
            if (auto* d = c->GetComponent<CarNavigatorScript>()) d->SetEnabled(false);
            c->AddComponent<PlainVelocity>();
        }
    }
    for (int i = 0; i < kSettle; ++i) Engine::Frame(kStep);

    FrameStats::Reset();
    const auto allocsBefore = AllocationCount();
    const int spawnedBefore = spawner->spawned;
    double liveSum = 0;
    const double cpuBefore = ThreadCpuMs();
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        for (int i = 0; i < kFrames; ++i) {
            auto t0 = Clock::now();
            Engine::Frame(kStep);
            FrameStats::Record(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            liveSum += static_cast<double>(spawner->ActiveCars().size());
        }
    }
    const auto allocsAfter = AllocationCount();
    const double cpuMs = (ThreadCpuMs() - cpuBefore) / kFrames;
    state.counters["cpu_ms"] = cpuMs;
    state.counters["median_ms"] = FrameStats::PercentileMs(50);
    state.counters["mean_ms"] = FrameStats::MeanMs();
    state.counters["p99_ms"] = FrameStats::PercentileMs(99);
    state.counters["live_cars"] = liveSum / kFrames;
    state.counters["spawns"] = spawner->spawned - spawnedBefore;
    // The traffic AI's cost: the AI run's main-thread time per frame less this one's (the AI run
    // goes first).
    if (ai) g_aiCpuMs = cpuMs;
    if (!ai && !none && g_aiCpuMs >= 0) state.counters["ai_ms"] = g_aiCpuMs - cpuMs;
    if (allocsBefore && allocsAfter)
        state.counters["allocsPerFrame"] = static_cast<double>(*allocsAfter - *allocsBefore) / kFrames;
    Engine::Reset();
    Time::SetRealClock(nullptr);
    DataFolder::SetOverride("");
}

void FirstOutings(benchmark::State& state) {
    if (!bench::StartHeadlessCity(state, "kodrava-traffic-bench")) return;
    Engine::Frame(kStep);  // the spawner starts and builds its pool
    TrafficSpawner* spawner = TrafficSpawner::Instance.get();
    if (!spawner || spawner->pooledCount() == 0) {
        state.SkipWithError("no traffic pool");
        return;
    }
    std::uint64_t allocs = 0;
    int outings = 0;
    for (auto _ : state) {
        for (int left = spawner->pooledCount(); left > 0; --left) {
            const auto before = AllocationCount();
            const bool out = spawner->TrySpawnOne();
            const auto after = AllocationCount();
            if (!out) continue;
            ++outings;
            if (before && after) allocs += *after - *before;
        }
    }
    state.counters["outings"] = outings;
    if (outings > 0 && AllocationCount())
        state.counters["allocsPerFirstOuting"] = static_cast<double>(allocs) / outings;
    Engine::Reset();
    Time::SetRealClock(nullptr);
    DataFolder::SetOverride("");
}

void BM_TrafficAI(benchmark::State& state) { Run(state, true); }
void BM_TrafficFirstOutings(benchmark::State& state) { FirstOutings(state); }
void BM_TrafficPhysicsOnly(benchmark::State& state) { Run(state, false); }
void BM_TrafficNone(benchmark::State& state) { Run(state, false, true); }
BENCHMARK(BM_TrafficNone)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrafficAI)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrafficPhysicsOnly)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Last, so that the runs above play the game they always played.
BENCHMARK(BM_TrafficFirstOutings)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
