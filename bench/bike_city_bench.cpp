// Motorbikes in the whole game scene, as the game has it: the city's four parked bikes and one
// more ridden at about 60 km/h along a straight street, against the same city with all five
// switched off, in blocks that take turns in the same run.
//
// BM_BikesInCity: the physics step alone (the engine's own step of every fixed step of the
// frames, wheel sub-steps and collision callbacks included; the components' FixedUpdate not),
// per step, with and without the bikes (goal: ratio at most 1.15), and what the four parked bikes
// alone add while they sleep (parked_us), each the median over the iterations of blocks taken in
// turn. Switching a bike on wakes it, so each block with bikes starts once the parked ones have
// fallen asleep again, as they stand in the game.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "HeadlessCity.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Core.h"
#include "platform/scene/Engine.h"
#include "support/CityRoads.h"
#include "vehicles/BikeController.h"

namespace {
using namespace kd;
using Clock = std::chrono::steady_clock;

// Two markers around the engine's other systems: the first takes the time as the physics step
// starts, the second adds what it took.
struct StepClock {
    Clock::time_point start;
    double spent = 0;
    long steps = 0;
};
class StepStart : public EngineSystem {
public:
    explicit StepStart(StepClock& c) : clock_(c) {}
    void PhysicsStep(float) override { clock_.start = Clock::now(); }

private:
    StepClock& clock_;
};
class StepEnd : public EngineSystem {
public:
    explicit StepEnd(StepClock& c) : clock_(c) {}
    void PhysicsStep(float) override {
        clock_.spent += std::chrono::duration<double>(Clock::now() - clock_.start).count();
        ++clock_.steps;
    }

private:
    StepClock& clock_;
};

void TimePhysicsSteps(StepClock& clock) {
    std::vector<std::shared_ptr<EngineSystem>> systems = Engine::Systems();
    Engine::RemoveAllSystems();
    Engine::AddSystem(std::make_shared<StepStart>(clock));
    for (auto& s : systems) Engine::AddSystem(s);
    Engine::AddSystem(std::make_shared<StepEnd>(clock));
}

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kRideKmh = 60;

struct CityBikes {
    std::vector<BikeController*> parked;
    BikeController* ridden = nullptr;
    Rigidbody* riddenBody = nullptr;
    Vector3 start, dir, velocity;
    float length = 0;

    bool Build() {
        for (BikeController* b : FindObjectsOfType<BikeController>(true)) parked.push_back(b);
        for (float l : {400.0f, 250.0f, 150.0f})
            if (test::FindStraightRoad(l, start, dir)) {
                length = l;
                break;
            }
        if (length == 0) return false;
        GameObject* bike = Instantiate(Templates::Get("CheatMotorbike"), start, Quaternion::LookRotation(dir));
        if (!bike) return false;
        ridden = bike->GetComponent<BikeController>();
        riddenBody = bike->GetComponent<Rigidbody>();
        velocity = dir * (kRideKmh / 3.6f);
        if (!ridden || !riddenBody) return false;
        Engine::Frame(kFrame);
        riddenBody->SetVelocity(velocity);
        ridden->SetPlayerControl(true);
        return true;
    }
    // Holds the ridden bike near 60 km/h and brings it back to the street's start before its end.
    void Ride() {
        VirtualInput::SetButton("Acceleration", ridden->speedKmh < kRideKmh);
        VirtualInput::Latch();
        Vector3 p = riddenBody->position();
        if (Vector3::Dot(p - start, dir) > length - 30 || (p - start).magnitude() > length) {
            riddenBody->SetPosition(start + Vector3::up() * 0.05f);
            riddenBody->SetRotation(Quaternion::LookRotation(dir));
            riddenBody->SetVelocity(dir * riddenBody->velocity().magnitude());
            riddenBody->SetAngularVelocity({});
        }
    }
    void SetOn(bool on, bool parkedToo) {
        if (!on) velocity = riddenBody->velocity();
        for (BikeController* b : parked) b->gameObject()->SetActive(on && parkedToo);
        ridden->gameObject()->SetActive(on);
        if (!on) return;
        riddenBody->SetVelocity(velocity);
        ridden->SetPlayerControl(true);
    }
    bool ParkedAsleep() const {
        for (BikeController* b : parked)
            if (b->gameObject()->activeSelf() && !b->GetComponent<Rigidbody>()->IsSleeping()) return false;
        return true;
    }
};

void BM_BikesInCity(benchmark::State& state) {
    if (!bench::StartHeadlessCity(state, "kodrava-bikes-bench")) return;
    for (int i = 0; i < 60 * 3; ++i) Engine::Frame(kFrame);
    CityBikes bikes;
    if (!bikes.Build() || bikes.parked.size() < 4) {
        state.SkipWithError("no straight street or not four parked bikes");
        return;
    }
    // Three blocks that take turns in each iteration: every bike, none, and the four parked ones
    // alone. The city around them changes from block to block (traffic, people), so the figures
    // are the medians over the iterations of each iteration's own blocks.
    enum Phase { All, None, ParkedOnly, Count };
    StepClock clock;
    TimePhysicsSteps(clock);
    std::vector<double> perStep[Count], ratios, parkedUs, riddenUs;
    double kmh = 0;
    long riddenFrames = 0, parkedChecks = 0, parkedAwake = 0;
    constexpr int kBlockFrames = 120;
    for (auto _ : state) {
        double block[Count] = {};
        for (int p = 0; p < Count; ++p) {
            if (p == ParkedOnly) {
                bikes.SetOn(true, true);
                bikes.ridden->gameObject()->SetActive(false);
            } else {
                bikes.SetOn(p == All, true);
            }
            // Settle, as long for each block: a switch changes the world's pairs for a while, and
            // parked bikes switched on wake and need a few seconds to sleep again.
            for (int i = 0; i < 60 * 10; ++i) {
                if (i >= 60 * 3 && bikes.ParkedAsleep()) break;
                bikes.Ride();
                Engine::Frame(kFrame);
            }
            clock.spent = 0;
            clock.steps = 0;
            for (int i = 0; i < kBlockFrames; ++i) {
                bikes.Ride();
                Engine::Frame(kFrame);
                if (p == None) continue;
                for (BikeController* b : bikes.parked) {
                    ++parkedChecks;
                    parkedAwake += !b->GetComponent<Rigidbody>()->IsSleeping();
                }
                if (p == All) {
                    kmh += bikes.ridden->speedKmh;
                    ++riddenFrames;
                }
            }
            block[p] = clock.steps ? clock.spent / static_cast<double>(clock.steps) : 0.0;
            perStep[p].push_back(block[p]);
        }
        if (block[None] > 0) ratios.push_back(block[All] / block[None]);
        parkedUs.push_back((block[ParkedOnly] - block[None]) * 1e6);
        riddenUs.push_back((block[All] - block[ParkedOnly]) * 1e6);
    }
    VirtualInput::Clear();
    auto median = [](std::vector<double> v) {
        if (v.empty()) return 0.0;
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    };
    state.counters["with_bikes_ms"] = median(perStep[All]) * 1e3;
    state.counters["without_bikes_ms"] = median(perStep[None]) * 1e3;
    state.counters["ratio"] = median(ratios);
    state.counters["parked_us"] = median(parkedUs);
    state.counters["ridden_us"] = median(riddenUs);
    state.counters["parked_awake"] =
        parkedChecks ? static_cast<double>(parkedAwake) / static_cast<double>(parkedChecks) : 0;
    state.counters["ridden_kmh"] = riddenFrames ? kmh / static_cast<double>(riddenFrames) : 0;
}
BENCHMARK(BM_BikesInCity)->Unit(benchmark::kMillisecond)->Iterations(31);

}  // namespace
