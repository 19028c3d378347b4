// Traffic AI cost on one core: the gameplay scene "Kodrava" headless (the generated city) with
// its 14 live traffic cars following the road graph, 60 Hz frames with their share of 50 Hz
// physics steps. The baseline runs the same cars on physics alone, each driven by a trivial
// velocity setter; the difference of the two is what the traffic AI costs (followers, drivers
// with their probes and leader scans, spawn ticks). A third run without any traffic is the
// rest of the city's frame, for reference.
// Target: traffic AI <= 0.1 ms per frame; no allocation in a steady frame.
#include <benchmark/benchmark.h>

#include "HeadlessCity.h"

#include <chrono>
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

// Drives a car straight on at the cruise speed: the physics of a car without its AI.
class PlainVelocity : public Component {
public:
    Rigidbody* rb = nullptr;
    void Awake() override { rb = GetComponent<Rigidbody>(); }
    void FixedUpdate() override {
        if (!rb) return;
        Vector3 f = transform()->forward();
        rb->SetVelocity({f.x * 6.5f, rb->velocity().y, f.z * 6.5f});
    }
};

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
    state.counters["median_ms"] = FrameStats::PercentileMs(50);
    state.counters["mean_ms"] = FrameStats::MeanMs();
    state.counters["p99_ms"] = FrameStats::PercentileMs(99);
    state.counters["live_cars"] = liveSum / kFrames;
    state.counters["spawns"] = spawner->spawned - spawnedBefore;
    if (allocsBefore && allocsAfter)
        state.counters["allocsPerFrame"] = static_cast<double>(*allocsAfter - *allocsBefore) / kFrames;
    Engine::Reset();
    Time::SetRealClock(nullptr);
    DataFolder::SetOverride("");
}

void BM_TrafficAI(benchmark::State& state) { Run(state, true); }
void BM_TrafficPhysicsOnly(benchmark::State& state) { Run(state, false); }
void BM_TrafficNone(benchmark::State& state) { Run(state, false, true); }
BENCHMARK(BM_TrafficNone)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrafficAI)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrafficPhysicsOnly)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
