// Pooled objects switched off and on, as the traffic, pedestrian and police pools do: eight cars
// (a body, a box collider on the root before the body, a roof box on a child, four wheels on
// children) and sixteen walkers (a hit box and a character controller told to ignore each
// other each time it comes on), on a ground.
//
// BM_PhysicsPoolCycle: each iteration switches every car and walker off, steps, moves them and
// switches them on again, and steps. allocs_per_car_cycle and allocs_per_walker_cycle count the
// heap allocations of one object's switch off and on (goal 0: their physics records are kept
// while they are off); allocs_per_step those of the physics steps between (goal 0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/scene/Core.h"
#include "platform/scene/FrameTimings.h"

namespace {
using namespace kd;

constexpr float kDt = 0.02f;
constexpr int kCars = 8;
constexpr int kWalkers = 16;

struct IgnoreOwnHitBox : Component {
    void OnEnable() override {
        Physics::IgnoreCollision(GetComponent<CapsuleCollider>(), GetComponent<CharacterController>());
    }
};

GameObject* MakeCar(Vector3 at) {
    GameObject* car = GameObject::Create("Car");
    car->SetLayer(LayerMask::Car);
    car->transform()->SetPosition(at);
    car->AddComponent<BoxCollider>()->SetSize({1.8f, 0.5f, 4});
    car->AddComponent<Rigidbody>()->SetMass(1000);
    GameObject* roof = GameObject::Create("Roof", car->transform());
    roof->SetLayer(LayerMask::Car);
    roof->transform()->SetLocalPosition({0, 0.6f, -0.4f});
    roof->AddComponent<BoxCollider>()->SetSize({1.6f, 0.5f, 2});
    for (float z : {1.3f, -1.3f})
        for (float x : {-0.8f, 0.8f}) {
            GameObject* w = GameObject::Create("Wheel", car->transform());
            w->transform()->SetLocalPosition({x, -0.1f, z});
            auto* wc = w->AddComponent<WheelCollider>();
            wc->SetRadius(0.35f);
            wc->SetSuspensionDistance(0.2f);
        }
    return car;
}

GameObject* MakeWalker(Vector3 at) {
    GameObject* g = GameObject::Create("Walker");
    g->SetLayer(LayerMask::NPC);
    g->transform()->SetPosition(at);
    auto* box = g->AddComponent<CapsuleCollider>();
    box->SetRadius(0.3f);
    box->SetHeight(1.8f);
    box->SetCenter({0, 0.9f, 0});
    auto* cc = g->AddComponent<CharacterController>();
    cc->SetRadius(0.3f);
    cc->SetHeight(1.8f);
    cc->SetCenter({0, 0.92f, 0});
    g->AddComponent<IgnoreOwnHitBox>();
    return g;
}

void BM_PhysicsPoolCycle(benchmark::State& state) {
    Engine::Reset();
    Time::SetRealClock([] { return Time::unscaledTimeAsDouble(); });
    GameObject* ground = GameObject::Create("Ground");
    ground->SetLayer(LayerMask::Ground);
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({600, 1, 600});
    std::vector<GameObject*> cars, walkers;
    for (int i = 0; i < kCars; ++i) cars.push_back(MakeCar({i * 8.0f, 0.6f, 0}));
    for (int i = 0; i < kWalkers; ++i) walkers.push_back(MakeWalker({i * 3.0f, 0, 20}));
    for (int i = 0; i < 60; ++i) Engine::Frame(kDt);

    int round = 0;
    auto cycle = [&](std::vector<GameObject*>& list, float z) {
        std::uint64_t allocs = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            const auto a0 = AllocationCount();
            list[i]->SetActive(false);
            list[i]->transform()->SetPosition(
                {static_cast<float>(i) * 8.0f, z == 0 ? 0.6f : 0.0f, z + static_cast<float>(round % 4) * 40.0f});
            list[i]->SetActive(true);
            const auto a1 = AllocationCount();
            if (a0 && a1) allocs += *a1 - *a0;
        }
        return allocs;
    };
    // Every object has come out of its pool once.
    for (int i = 0; i < 3; ++i) {
        cycle(cars, 0);
        cycle(walkers, 20);
        Engine::Frame(kDt);
        ++round;
    }
    std::uint64_t carAllocs = 0, walkerAllocs = 0, stepAllocs = 0;
    for (auto _ : state) {
        carAllocs += cycle(cars, 0);
        walkerAllocs += cycle(walkers, 20);
        const auto s0 = AllocationCount();
        for (int i = 0; i < 5; ++i) Engine::Frame(kDt);
        const auto s1 = AllocationCount();
        if (s0 && s1) stepAllocs += *s1 - *s0;
        ++round;
    }
    const double n = static_cast<double>(state.iterations());
    if (AllocationCount()) {
        state.counters["allocs_per_car_cycle"] = static_cast<double>(carAllocs) / (n * kCars);
        state.counters["allocs_per_walker_cycle"] = static_cast<double>(walkerAllocs) / (n * kWalkers);
        state.counters["allocs_per_step"] = static_cast<double>(stepAllocs) / (n * 5);
    }
    Engine::Reset();
    Time::SetRealClock(nullptr);
}
BENCHMARK(BM_PhysicsPoolCycle)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
