// Motorbikes in a parking-lot scene: six cars and six rickshaws parked on a 2 km ground, four
// motorbikes parked and one ridden at about 60 km/h with its rider.
//
// BM_BikeLogic: the controllers' frame and physics-step logic and the riders' frame logic, per
// physics step, for all five bikes (goal: 0.03 ms on one core), and the heap allocations they
// make per step (goal: none).
// BM_BikePhysicsRatio: the physics step (with the bikes' wheel sub-steps) against the same scene
// with the bikes switched off, in the same run (goal: at most 1.15). Switching a bike on brings
// its body back awake, so each timed block starts once the parked bikes have come to rest and
// fallen asleep again, as they stand in a lot; parked_awake is the share of the timed steps in
// which a parked bike was still awake (0 when parked bikes sleep). riddenOnly:1 times the ridden
// bike alone, and BM_CarPhysicsRatio a car driven at the same speed alone, for comparison: what a
// ridden vehicle's own body and wheels cost against a scene where everything sleeps. The goal
// itself is measured in the whole game scene (BM_BikesInCity, bike_city_bench.cpp).
// BM_ParkedBikesAsleep: what the four parked bikes cost while they sleep (their logic and the
// physics step, parked_us per step; goal: next to nothing), and the contact events a step raises
// with them on (contact_events: a bike asleep on its stand raises none).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/input/VirtualInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Core.h"
#include "platform/scene/FrameTimings.h"
#include "vehicles/BikeController.h"
#include "vehicles/BikeRiderIK.h"
#include "vehicles/VortenaCarController.h"

namespace {
using namespace kd;
using Clock = std::chrono::steady_clock;

constexpr float kDt = 0.02f;

struct BikeScene {
    std::vector<BikeController*> bikes;
    std::vector<BikeRiderIK*> riders;
    BikeController* ridden = nullptr;

    BikeScene() {
        Engine::Reset();
        Random::InitState(7);
        Time::SetRealClock([] { return Time::unscaledTimeAsDouble(); });
        GameObject* ground = GameObject::Create("Ground");
        ground->SetLayer(LayerMask::Ground);
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->SetSize({2000, 1, 2000});
        for (int i = 0; i < 12; ++i) {
            const char* name = i < 6 ? "Car" : "AutoRickshaw";
            Instantiate(Templates::Get(name), {-100.0f + 6.0f * static_cast<float>(i), i < 6 ? 0.9f : 0.75f, 20},
                        Quaternion::identity());
        }
        for (int i = 0; i < 5; ++i) {
            GameObject* b = Instantiate(Templates::Get("Motorbike"), {-6.0f + 3.0f * static_cast<float>(i), 0.52f, 0},
                                        Quaternion::identity());
            bikes.push_back(b->GetComponent<BikeController>());
            riders.push_back(b->GetComponentInChildren<BikeRiderIK>(true));
        }
        for (int i = 0; i < 100; ++i) Engine::Frame(kDt);
        ridden = bikes.back();
        ridden->SetPlayerControl(true);
        // Up to speed on the engine's own frames.
        for (int i = 0; i < 2000 && ridden->speedKmh < 60; ++i) {
            Throttle();
            Engine::Frame(kDt);
        }
        // The steps below run without frames: bodies write their poses back after each step
        // instead of waiting for the frame's interpolation.
        for (Rigidbody* rb : FindObjectsOfType<Rigidbody>()) rb->SetInterpolation(RigidbodyInterpolation::None);
    }
    ~BikeScene() {
        VirtualInput::Clear();
        Engine::Reset();
        Time::SetRealClock(nullptr);
    }

    // Holds the ridden bike near 60 km/h and keeps it on the ground.
    void Throttle() {
        VirtualInput::SetButton("Acceleration", ridden->speedKmh < 60);
        VirtualInput::Latch();
        Rigidbody* rb = ridden->GetComponent<Rigidbody>();
        if (rb && rb->position().z > 900) rb->SetPosition(rb->position() - Vector3{0, 0, 1800});
    }
    void Logic() {
        for (BikeController* b : bikes) {
            b->Update();
            b->FixedUpdate();
        }
        for (BikeRiderIK* r : riders)
            if (r->isActiveAndEnabled()) r->Update();
    }
    // Switched back on, the ridden bike goes on at the speed it had.
    void SetBikesOn(bool on, bool parkedToo = true) {
        Rigidbody* body = ridden->GetComponent<Rigidbody>();
        if (!on) riddenVelocity = body->velocity();
        for (BikeController* b : bikes) b->gameObject()->SetActive(on && (b == ridden || parkedToo));
        if (!on) return;
        body->SetVelocity(riddenVelocity);
        ridden->SetPlayerControl(true);
    }
    Vector3 riddenVelocity;
};

void BM_BikeLogic(benchmark::State& state) {
    BikeScene scene;
    PhysicsSystem* physics = PhysicsSystem::Current();
    if (!physics || !scene.ridden->IsActive()) {
        state.SkipWithError("no physics or no ridden bike");
        return;
    }
    long steps = 0, allocations = 0;
    double sumKmh = 0;
    long counted = 0;
    for (auto _ : state) {
        scene.Throttle();
        std::uint64_t before = AllocationCount().value_or(0);
        auto t0 = Clock::now();
        scene.Logic();
        auto t1 = Clock::now();
        allocations += static_cast<long>(AllocationCount().value_or(0) - before);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        physics->PhysicsStep(kDt);
        ++steps;
        if (steps > 50) {
            sumKmh += scene.ridden->speedKmh;
            ++counted;
        }
    }
    state.counters["allocs_per_step"] = static_cast<double>(allocations) / static_cast<double>(steps);
    state.counters["ridden_kmh"] = counted ? sumKmh / static_cast<double>(counted) : 0;
}
BENCHMARK(BM_BikeLogic)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Steps the scene with the bikes on (on) or off, timing kBlock physics steps after the settle.
struct RatioBlock {
    static constexpr int kBlock = 100;
    double with = 0, without = 0;
    long parkedSteps = 0, parkedAwake = 0;
};

bool ParkedAsleep(const BikeScene& scene) {
    for (BikeController* b : scene.bikes)
        if (b != scene.ridden && b->gameObject()->activeSelf() && !b->GetComponent<Rigidbody>()->IsSleeping())
            return false;
    return true;
}

void BM_BikePhysicsRatio(benchmark::State& state) {
    BikeScene scene;
    PhysicsSystem* physics = PhysicsSystem::Current();
    if (!physics) {
        state.SkipWithError("no physics");
        return;
    }
    RatioBlock r;
    double kmh = 0;
    for (auto _ : state) {
        for (bool on : {true, false}) {
            scene.SetBikesOn(on, state.range(0) == 0);
            // Settle after the switch; parked bikes need a few seconds to fall asleep again.
            for (int i = 0; i < (on ? 400 : 10); ++i) {
                if (i >= 10 && ParkedAsleep(scene)) break;
                scene.Throttle();
                if (on) scene.Logic();
                physics->PhysicsStep(kDt);
            }
            double spent = 0;
            for (int i = 0; i < RatioBlock::kBlock; ++i) {
                scene.Throttle();
                if (on) scene.Logic();
                auto t0 = Clock::now();
                physics->PhysicsStep(kDt);
                spent += std::chrono::duration<double>(Clock::now() - t0).count();
                if (!on) continue;
                kmh += scene.ridden->speedKmh;
                for (BikeController* b : scene.bikes) {
                    if (b == scene.ridden || !b->gameObject()->activeSelf()) continue;
                    ++r.parkedSteps;
                    if (!b->GetComponent<Rigidbody>()->IsSleeping()) ++r.parkedAwake;
                }
            }
            (on ? r.with : r.without) += spent;
        }
    }
    double n = static_cast<double>(state.iterations()) * RatioBlock::kBlock;
    state.counters["with_bikes_ms"] = r.with / n * 1e3;
    state.counters["without_bikes_ms"] = r.without / n * 1e3;
    state.counters["ratio"] = r.without > 0 ? r.with / r.without : 0;
    state.counters["parked_awake"] =
        r.parkedSteps ? static_cast<double>(r.parkedAwake) / static_cast<double>(r.parkedSteps) : 0;
    state.counters["ridden_kmh"] = kmh / n;
}
// Arg 0: all five bikes against none; arg 1: the ridden bike alone against none.
BENCHMARK(BM_BikePhysicsRatio)->ArgName("riddenOnly")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The first parked car driven at about 60 km/h, with every bike off, against the same scene with
// that car switched off too.
void BM_CarPhysicsRatio(benchmark::State& state) {
    BikeScene scene;
    PhysicsSystem* physics = PhysicsSystem::Current();
    VortenaCarController* car = nullptr;
    for (VortenaCarController* c : FindObjectsOfType<VortenaCarController>(true))
        if (!car || c->transform()->position().x < car->transform()->position().x) car = c;
    if (!physics || !car) {
        state.SkipWithError("no physics or no car");
        return;
    }
    scene.SetBikesOn(false);
    GameObject* carObject = car->gameObject();
    Rigidbody* body = car->GetComponent<Rigidbody>();
    const float lane = body->position().x;
    auto drive = [&] {
        car->SetEnabled(true);
        car->SetPlayerControl(true);
    };
    auto throttle = [&] {
        VirtualInput::SetButton("Acceleration", body->velocity().magnitude() * 3.6f < 60);
        VirtualInput::Latch();
        // Back to the start of the straight, on its lane and heading, so that a slow drift
        // never takes it off the ground.
        if (body->position().z > 900) {
            Vector3 p = body->position();
            body->SetPosition({lane, p.y, p.z - 1800});
            body->SetRotation(Quaternion::identity());
            body->SetVelocity({0, 0, body->velocity().magnitude()});
            body->SetAngularVelocity({});
        }
    };
    auto logic = [&] {
        car->Update();
        car->FixedUpdate();
    };
    drive();
    for (int i = 0; i < 2000 && body->velocity().magnitude() * 3.6f < 60; ++i) {
        throttle();
        logic();
        physics->PhysicsStep(kDt);
    }
    RatioBlock r;
    double kmh = 0;
    Vector3 carVelocity = body->velocity();
    for (auto _ : state) {
        for (bool on : {true, false}) {
            // Switched back on, the car goes on at the speed it had.
            if (!on) carVelocity = body->velocity();
            carObject->SetActive(on);
            if (on) {
                body->SetVelocity(carVelocity);
                drive();
            }
            for (int i = 0; i < 10; ++i) {
                throttle();
                if (on) logic();
                physics->PhysicsStep(kDt);
            }
            double spent = 0;
            for (int i = 0; i < RatioBlock::kBlock; ++i) {
                throttle();
                if (on) logic();
                auto t0 = Clock::now();
                physics->PhysicsStep(kDt);
                spent += std::chrono::duration<double>(Clock::now() - t0).count();
                if (on) kmh += body->velocity().magnitude() * 3.6f;
            }
            (on ? r.with : r.without) += spent;
        }
    }
    double n = static_cast<double>(state.iterations()) * RatioBlock::kBlock;
    state.counters["with_car_ms"] = r.with / n * 1e3;
    state.counters["without_car_ms"] = r.without / n * 1e3;
    state.counters["ratio"] = r.without > 0 ? r.with / r.without : 0;
    state.counters["car_kmh"] = kmh / n;
}
BENCHMARK(BM_CarPhysicsRatio)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

namespace {

// The four parked bikes alone (the ridden one off), asleep as they stand in a lot: their frame and
// step logic and the physics step, against the same scene with them switched off, in the same run.
void BM_ParkedBikesAsleep(benchmark::State& state) {
    BikeScene scene;
    PhysicsSystem* physics = PhysicsSystem::Current();
    if (!physics) {
        state.SkipWithError("no physics");
        return;
    }
    scene.ridden->gameObject()->SetActive(false);
    auto logic = [&] {
        for (BikeController* b : scene.bikes) {
            if (b == scene.ridden) continue;
            b->Update();
            b->FixedUpdate();
        }
    };
    constexpr int kBlock = 200;
    double with = 0, without = 0;
    long asleep = 0, parkedSteps = 0;
    double contacts = 0;
    for (auto _ : state) {
        for (bool on : {true, false}) {
            for (BikeController* b : scene.bikes)
                if (b != scene.ridden) b->gameObject()->SetActive(on);
            // Switched on, a bike wakes: let it settle and fall asleep again.
            for (int i = 0; i < (on ? 400 : 10); ++i) {
                if (i >= 10 && ParkedAsleep(scene)) break;
                if (on) logic();
                physics->PhysicsStep(kDt);
            }
            auto t0 = Clock::now();
            for (int i = 0; i < kBlock; ++i) {
                if (on) logic();
                physics->PhysicsStep(kDt);
                if (on) contacts += static_cast<double>(physics->world().contactEvents().size());
            }
            (on ? with : without) += std::chrono::duration<double>(Clock::now() - t0).count();
            if (!on) continue;
            for (BikeController* b : scene.bikes) {
                if (b == scene.ridden) continue;
                ++parkedSteps;
                asleep += b->GetComponent<Rigidbody>()->IsSleeping();
            }
        }
    }
    double n = static_cast<double>(state.iterations()) * kBlock;
    state.counters["parked_us"] = (with - without) / n * 1e6;
    state.counters["without_us"] = without / n * 1e6;
    state.counters["contact_events"] = contacts / n;
    state.counters["asleep"] = parkedSteps ? static_cast<double>(asleep) / static_cast<double>(parkedSteps) : 0;
}
BENCHMARK(BM_ParkedBikesAsleep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
