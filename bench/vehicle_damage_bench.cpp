// What the tank, water and damage components of parked vehicles cost, and one dent.
//
// BM_VehicleEndings_Idle: 30 parked vehicles (body, rigid body, VehicleFuel, VehicleWater,
// VehicleDamageSystem with a dentable body) on a ground box, stepped one frame and one physics
// step at a time. The same scene without the three components is measured in the same run and
// the difference is reported as "endingsMs" (goal: at most 0.02 ms per frame and step in total).
// BM_VehicleEndings_Dent: one dent on a car body of about 1,500 vertices (goal: at most 0.1 ms).
// Both report heap allocations (goal: 0): the idle lot the whole frame's (allocsPerFrame) and
// what the components add to it, the dent its own and those of the frames after dents, while
// the body eases back and its normals are remade (allocsPerDentedFrame).
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"
#include "platform/scene/Core.h"
#include "platform/scene/FrameTimings.h"
#include "vehicles/VehicleDamageSystem.h"
#include "vehicles/VehicleFuel.h"
#include "vehicles/VehicleWater.h"

namespace kd {
namespace {

// Heap allocations so far (the bench links the counting allocator).
long Allocs() { return static_cast<long>(AllocationCount().value_or(0)); }

constexpr int kVehicles = 30;
constexpr float kFrame = 0.02f;  // one frame, one physics step

void BuildLot(bool withEndings) {
    Engine::Reset();
    PhysicsSystem::Ensure();
    GameObject* ground = GameObject::Create("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({400, 1, 400});
    for (int i = 0; i < kVehicles; ++i) {
        GameObject* car = GameObject::Create("Car");
        car->SetActive(false);
        car->SetTag("Car");
        car->transform()->SetPosition({(i % 10) * 4.0f - 20, 0.55f, (i / 10) * 8.0f - 10});
        car->AddComponent<BoxCollider>()->SetSize({1.8f, 1, 4});
        car->AddComponent<Rigidbody>()->SetMass(1200);
        GameObject* body = GameObject::Create("Body", car->transform());
        body->AddComponent<MeshFilter>()->sharedMesh = Mesh::Create(Primitives::Sphere(40, 36));
        body->AddComponent<MeshRenderer>();
        if (withEndings) {
            car->AddComponent<VehicleFuel>();
            car->AddComponent<VehicleWater>();
            car->AddComponent<VehicleDamageSystem>();
        }
        car->SetActive(true);
    }
    // Settle the bodies and let every component start.
    for (int i = 0; i < 150; ++i) Engine::Frame(kFrame);
}

double MsPerFrame(int frames) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) Engine::Frame(kFrame);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / frames;
}

void BM_VehicleEndings_Idle(benchmark::State& state) {
    constexpr int kFrames = 400;
    double withSum = 0, withoutSum = 0;
    long allocs = 0, baseAllocs = 0, iters = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BuildLot(false);
        long base0 = Allocs();
        double without = MsPerFrame(kFrames);
        baseAllocs += Allocs() - base0;
        BuildLot(true);
        state.ResumeTiming();
        long before = Allocs();
        double with = MsPerFrame(kFrames);
        allocs += Allocs() - before;
        withSum += with;
        withoutSum += without;
        ++iters;
    }
    Engine::Reset();
    state.counters["endingsMs"] = (withSum - withoutSum) / static_cast<double>(iters);
    state.counters["frameMs"] = withSum / static_cast<double>(iters);
    // The whole frame, and what the three components add to it.
    state.counters["allocsPerFrame"] = static_cast<double>(allocs) / static_cast<double>(iters * kFrames);
    state.counters["endingsAllocsPerFrame"] =
        static_cast<double>(allocs - baseAllocs) / static_cast<double>(iters * kFrames);
}
BENCHMARK(BM_VehicleEndings_Idle)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_VehicleEndings_Dent(benchmark::State& state) {
    Engine::Reset();
    GameObject* car = GameObject::Create("Car");
    car->SetActive(false);
    GameObject* body = GameObject::Create("Body", car->transform());
    body->AddComponent<MeshFilter>()->sharedMesh = Mesh::Create(Primitives::Sphere(40, 36));
    body->AddComponent<MeshRenderer>();
    auto* dmg = car->AddComponent<VehicleDamageSystem>();
    dmg->deformCooldown = 0;
    dmg->collisionDamage = false;
    car->SetActive(true);
    Engine::Frame(kFrame);
    long allocs = 0, n = 0;
    for (auto _ : state) {
        long before = Allocs();
        dmg->OnCrash(20, {0, -20, 0}, true, {0, 0.5f, 0}, {0, -1, 0});
        allocs += Allocs() - before;
        ++n;
    }
    state.counters["vertices"] = static_cast<double>(dmg->baseVertices().size());
    state.counters["allocs"] = static_cast<double>(allocs) / static_cast<double>(n ? n : 1);
    // The frames after a dent: the body eases back toward its shape and its normals are remade.
    constexpr int kAfter = 200;
    long before = Allocs();
    for (int i = 0; i < kAfter; ++i) {
        if (i % 20 == 0) dmg->OnCrash(20, {0, -20, 0}, true, {0, 0.5f, 0}, {0, -1, 0});
        Engine::Frame(kFrame);
    }
    state.counters["allocsPerDentedFrame"] = static_cast<double>(Allocs() - before) / kAfter;
    Engine::Reset();
}
BENCHMARK(BM_VehicleEndings_Dent)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kd
