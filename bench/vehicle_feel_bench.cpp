// Cost of the vehicles' sounds, looks and camera: 30 parked cars with their engine sounds,
// steering wheel and paint, and one driven car followed by its own camera, stepped as whole
// frames against the same scene without those components; and the camera's placement alone.
// Allocations per frame are reported as a counter.
#include <benchmark/benchmark.h>

#include "platform/audio/AudioClip.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/scene/Core.h"
#include "platform/scene/FrameTimings.h"
#include "vehicles/CarAudioManager.h"
#include "vehicles/CarCamController.h"
#include "vehicles/ColorRandomizer.h"
#include "vehicles/VehicleSteerController.h"
#include "vehicles/VortenaCarController.h"

namespace {
using namespace kd;

constexpr int kParked = 30;
constexpr float kDt = 1.0f / 60.0f;

// Builds the part both scenes share first. With feel false it stops there, so the two frame
// benchmarks differ only by what follows the early return and by the camera.
GameObject* MakeCar(int i, bool feel) {
    GameObject* car = GameObject::Create("Car");
    // Cars stand 4 apart and are 1.8 wide, so they don't touch; the driven car, index 30, lands at
    // x = 120.
    car->transform()->SetPosition({i * 4.0f, 1, 0});
    car->AddComponent<BoxCollider>()->SetSize({1.8f, 1, 4});
    // Kinematic bodies ignore gravity, which lets the cars stay at y = 1 in a scene without
    // ground.
    car->AddComponent<Rigidbody>()->SetIsKinematic(true);
    GameObject::Create("Body", car->transform())->AddComponent<MeshRenderer>();
    car->AddComponent<VortenaCarController>();
    if (!feel) return car;
    auto* audio = car->AddComponent<CarAudioManager>();
    // Made once, by the first car that needs it, and shared by all of them. The static pointer
    // keeps the clip alive across Engine::Reset().
    static AudioClipPtr loop = AudioClip::Silent("loop", 1);
    audio->idleEngineClip = audio->engineClip = audio->skidClip = loop;
    audio->collisionClips = {loop};
    GameObject* wheel = GameObject::Create("SteeringWheel", car->transform());
    auto* steer = car->AddComponent<VehicleSteerController>();
    steer->steeringWheelMesh = wheel->transform();
    // Both hand targets are children of the wheel, so they move with it.
    steer->leftHandTarget = GameObject::Create("L", wheel->transform())->transform();
    steer->rightHandTarget = GameObject::Create("R", wheel->transform())->transform();
    car->AddComponent<ColorRandomizer>()->fixedSeed = 7;
    return car;
}

// Returns the camera controller, or null when feel is false, as that scene has no camera.
CarCamController* Build(bool feel) {
    Engine::Reset();
    for (int i = 0; i < kParked; ++i) MakeCar(i, feel);
    GameObject* driven = MakeCar(kParked, feel);
    driven->GetComponent<VortenaCarController>()->SetPlayerControl(true);
    if (!feel) return nullptr;
    GameObject* camObj = GameObject::Create("VehicleCamera", driven->transform());
    camObj->AddComponent<Camera>();
    auto* cc = camObj->AddComponent<CarCamController>();
    // A first frame lets the new components start before the camera is set up and enabled.
    Engine::Frame(kDt);
    cc->collisionMask = 1;
    cc->groundMask = 1;
    cc->EnableCamera(nullptr);
    return cc;
}

void Run(benchmark::State& state, bool feel) {
    Build(feel);
    // Half a second of engine time passes unmeasured, so start-up allocations stay out of the
    // count.
    for (int i = 0; i < 30; ++i) Engine::Frame(kDt);
    auto before = AllocationCount();
    for (auto _ : state) Engine::Frame(kDt);
    auto after = AllocationCount();
    // The counts are empty when no counting allocator is linked; the counter is then left out
    // rather than shown as 0.
    if (before && after)
        state.counters["allocs/frame"] =
            static_cast<double>(*after - *before) / static_cast<double>(state.iterations());
    Engine::Reset();
}

void BM_VehicleFeel_Frame(benchmark::State& state) { Run(state, true); }
void BM_VehicleFeel_FrameWithout(benchmark::State& state) { Run(state, false); }

void BM_VehicleFeel_CameraPlacement(benchmark::State& state) {
    // Must build with feel true: the other scene returns null, and cc is used unchecked below.
    CarCamController* cc = Build(true);
    for (int i = 0; i < 30; ++i) Engine::Frame(kDt);
    auto before = AllocationCount();
    // No engine frame runs between the calls, so engine time stands still and the placement is
    // timed alone.
    for (auto _ : state) cc->LateUpdate();
    auto after = AllocationCount();
    if (before && after)
        state.counters["allocs/call"] = static_cast<double>(*after - *before) / static_cast<double>(state.iterations());
    Engine::Reset();
}

}  // namespace

BENCHMARK(BM_VehicleFeel_Frame)->Unit(benchmark::kMicrosecond);
// The difference between this figure and the one above is the cost of the sounds, looks and
// camera.
BENCHMARK(BM_VehicleFeel_FrameWithout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VehicleFeel_CameraPlacement)->Unit(benchmark::kMicrosecond);
