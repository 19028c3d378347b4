// Pooled objects switched off and on, as the traffic, pedestrian and police pools do: eight cars
// (a body, a box collider on the root before the body, a roof box on a child, four wheels on
// children) and sixteen walkers (a hit box and a character controller told to ignore each
// other each time it comes on), on a ground.
//
// BM_PhysicsPoolCycle: each iteration switches every car and walker off, steps, moves them and
// switches them on again, and steps. allocs_per_car_cycle and allocs_per_walker_cycle count the
// heap allocations of one object's switch off and on (goal 0: their physics records are kept
// while they are off); allocs_per_step those of the physics steps between (goal 0).
//
// BM_RagdollPoolCycle: eight jointed dolls (seven boxes, six joints each, as the police's) are
// thrown, switched off, set back in their rest pose elsewhere and switched on again.
// allocs_per_doll_cycle counts the allocations of one doll's switch off and on (goal 0: the
// joints are kept with the bodies), allocs_per_step those of the steps while they tumble.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/CharacterJoint.h"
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

// A fresh engine on the real clock, with a wide floor.
void StartOnGround() {
    Engine::Reset();
    Time::SetRealClock([] { return Time::unscaledTimeAsDouble(); });
    GameObject* ground = GameObject::Create("Ground");
    ground->SetLayer(LayerMask::Ground);
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({600, 1, 600});
}

void BM_PhysicsPoolCycle(benchmark::State& state) {
    StartOnGround();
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

struct Doll {
    GameObject* root = nullptr;
    std::vector<Transform*> parts;
    std::vector<Vector3> rest;
};

Doll MakeDoll(Vector3 at) {
    struct Part {
        const char* name;
        Vector3 pos, size;
        int parent;
        Vector3 anchor;
    };
    const Part parts[] = {{"Hips", {0, 0.95f, 0}, {0.35f, 0.2f, 0.2f}, -1, {}},
                          {"Spine", {0, 1.25f, 0}, {0.38f, 0.4f, 0.22f}, 0, {0, -0.5f, 0}},
                          {"Head", {0, 1.62f, 0}, {0.24f, 0.26f, 0.24f}, 1, {0, -0.5f, 0}},
                          {"LeftArm", {-0.3f, 1.25f, 0}, {0.12f, 0.55f, 0.12f}, 1, {0, 0.4f, 0}},
                          {"RightArm", {0.3f, 1.25f, 0}, {0.12f, 0.55f, 0.12f}, 1, {0, 0.4f, 0}},
                          {"LeftLeg", {-0.1f, 0.45f, 0}, {0.15f, 0.85f, 0.15f}, 0, {0, 0.5f, 0}},
                          {"RightLeg", {0.1f, 0.45f, 0}, {0.15f, 0.85f, 0.15f}, 0, {0, 0.5f, 0}}};
    Doll d;
    d.root = GameObject::Create("Ragdoll");
    d.root->transform()->SetPosition(at);
    std::vector<Rigidbody*> bodies;
    for (const Part& p : parts) {
        GameObject* g = GameObject::Create(p.name, d.root->transform());
        g->SetLayer(LayerMask::NPC);
        g->transform()->SetLocalPosition(p.pos);
        g->transform()->SetLocalScale(p.size);
        g->AddComponent<BoxCollider>();
        bodies.push_back(g->AddComponent<Rigidbody>());
        bodies.back()->SetMass(8);
        if (p.parent >= 0) {
            auto* j = g->AddComponent<CharacterJoint>();
            j->SetAnchor(p.anchor);
            j->SetAxis({0, 1, 0});
            j->SetConnectedBody(bodies[static_cast<size_t>(p.parent)]);
        }
        d.parts.push_back(g->transform());
        d.rest.push_back(p.pos);
    }
    return d;
}

void BM_RagdollPoolCycle(benchmark::State& state) {
    StartOnGround();
    std::vector<Doll> dolls;
    for (int i = 0; i < 8; ++i) dolls.push_back(MakeDoll({i * 4.0f, 0, 0}));
    int round = 0;
    auto cycle = [&]() {
        std::uint64_t allocs = 0;
        for (size_t i = 0; i < dolls.size(); ++i) {
            Doll& d = dolls[i];
            const auto a0 = AllocationCount();
            d.root->SetActive(false);
            for (size_t k = 0; k < d.parts.size(); ++k)
                d.parts[k]->SetLocalPositionAndRotation(d.rest[k], Quaternion::identity());
            d.root->transform()->SetPosition({static_cast<float>(i) * 4.0f, 0, static_cast<float>(round % 4) * 20.0f});
            d.root->SetActive(true);
            for (Transform* t : d.parts) t->GetComponent<Rigidbody>()->SetVelocity({6, 2, 0});
            const auto a1 = AllocationCount();
            if (a0 && a1) allocs += *a1 - *a0;
        }
        ++round;
        return allocs;
    };
    // Every doll has come out of its pool once.
    for (int i = 0; i < 3; ++i) {
        cycle();
        for (int f = 0; f < 10; ++f) Engine::Frame(kDt);
    }
    std::uint64_t dollAllocs = 0, stepAllocs = 0;
    for (auto _ : state) {
        dollAllocs += cycle();
        const auto s0 = AllocationCount();
        for (int f = 0; f < 10; ++f) Engine::Frame(kDt);
        const auto s1 = AllocationCount();
        if (s0 && s1) stepAllocs += *s1 - *s0;
    }
    const double n = static_cast<double>(state.iterations());
    if (AllocationCount()) {
        state.counters["allocs_per_doll_cycle"] = static_cast<double>(dollAllocs) / (n * 8);
        state.counters["allocs_per_step"] = static_cast<double>(stepAllocs) / (n * 10);
    }
    Engine::Reset();
    Time::SetRealClock(nullptr);
}
BENCHMARK(BM_RagdollPoolCycle)->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace
