// The player camera: aim entry and exit, mouse-to-degree ratios, the aim yaw lead, the collision
// distance and its floors, the death tilt and the do-nothing snap.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/CameraManager.h"
#include "camera/TouchField.h"
#include "camera/VehicleCameraControl.h"
#include "core/GameManager.h"
#include "platform/anim/Rig.h"
#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "player/InputManager.h"
#include "player/PlayerManager.h"
#include "player/PlayerMovement.h"
#include "support/TestHub.h"
#include "support/TestWorld.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/Cinetouch.h"

using namespace kd;
using kd::test::TestWorld;

namespace {

// Sets the aim toggle after the input layer's step, as a stray request would.
struct ScopeForcer : Component {
    static constexpr int kExecutionOrder = 200;
    InputManager* input = nullptr;
    void Update() override { input->scopeInput = true; }
};

// Sets up a player turned 30 degrees, a camera with its manager and an inactive gun, all in a
// fresh world for each test. The 30 degrees make a yaw taken from the player differ from a default
// of 0.
class PlayerCamera : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::AddSystem(std::make_shared<InputSystem>());
        hub = test::MakeQuietHub(world);
        // Aiming needs an active gun, so tests that aim switch it on first.
        gun = world.Make("Gun1");
        gun->SetActive(false);
        hub->Gun1GameObject = gun;
        input = world.Make("InputManager")->AddComponent<InputManager>();
        player = world.Make("Player");
        player->transform()->SetRotation(Quaternion::Euler(0, 30, 0));
        player->AddComponent<PlayerManager>();
        GameObject* camObj = world.Make("Main Camera");
        camObj->SetTag("MainCamera");
        camObj->AddComponent<Camera>();
        cam = camObj->AddComponent<CameraManager>();
        // Lets the components start and the camera take its first place before a test reads or
        // changes it.
        world.Step(2);
    }
    // The instance is static and would otherwise still refer to this test's car handler after its
    // world is gone.
    void TearDown() override { CarInteraction::Instance = nullptr; }
    void Aim(bool on) { input->isAiming = on; }
    float Fov() const { return cam->playerCamera->fieldOfView; }
    // The share of the remaining gap that a blend at rate 18 closes in one frame of 1/60 s: 1 -
    // e^-0.3, about 0.26.
    static float K() { return 1 - std::exp(-18.0f / 60.0f); }

    TestWorld world;
    GameManager* hub = nullptr;
    GameObject* gun = nullptr;
    InputManager* input = nullptr;
    GameObject* player = nullptr;
    CameraManager* cam = nullptr;
};

}  // namespace

TEST_F(PlayerCamera, StartsInOrbitBehindThePivot) {
    EXPECT_EQ(CameraManager::Instance.get(), cam);
    EXPECT_FALSE(cam->isAiming);
    EXPECT_FLOAT_EQ(cam->orbitPitch, 15);
    Transform* pivot = cam->cameraPivot.get();
    ASSERT_NE(pivot, nullptr);
    EXPECT_EQ(pivot->gameObject()->name(), "PlayerCameraPivot");
    EXPECT_NEAR(Vector3::Distance(pivot->position(), {0, 1.5f, 0}), 0, 1e-4f);
    // Behind the player (turned 30 degrees), facing where he faces.
    EXPECT_NEAR(cam->orbitYaw, 30, 1e-3f);
    // The camera also looks down by its 15 degree pitch, so the height is dropped to compare
    // headings alone.
    Vector3 look = cam->transform()->forward();
    look.y = 0;
    EXPECT_LT(Vector3::Angle(look, player->transform()->forward()), 0.5f);
    // In the pivot's space the camera sits 0.6 m to the right, for the shoulder view, and 5 m
    // back.
    Vector3 expected = pivot->TransformPoint({0.6f, 0, -5});
    EXPECT_NEAR(Vector3::Distance(cam->transform()->position(), expected), 0, 0.01f);
    // A second manager removes its own object.
    GameObject* second = world.Make("Second");
    second->AddComponent<Camera>();
    second->AddComponent<CameraManager>();
    world.Step();
    EXPECT_EQ(CameraManager::Instance.get(), cam);
    EXPECT_EQ(GameObject::Find("Second"), nullptr);
}

TEST_F(PlayerCamera, AimEntryBlendsInAndExitRestoresAtOnce) {
    gun->SetActive(true);
    Aim(true);
    world.Step();
    EXPECT_TRUE(cam->isAiming);
    EXPECT_FLOAT_EQ(cam->curPivotPitch, 10);
    EXPECT_NEAR(cam->aimYawAccum, 30, 1e-3f);
    EXPECT_NEAR(cam->curPivotYaw, 30, 1e-3f);
    // One frame closes 26 % of the gap from 60 to 40, which gives about 54.8. The next frame
    // closes 26 % of what is left, about 51.0, so the blend starts from the current value and not
    // from 60 again.
    float f1 = 60 + (40 - 60) * K();
    EXPECT_NEAR(Fov(), f1, 1e-3f);
    EXPECT_NEAR(cam->curDistance, 5 + (3 - 5) * K(), 1e-4f);
    world.Step();
    EXPECT_NEAR(Fov(), f1 + (40 - f1) * K(), 1e-3f);
    world.StepSeconds(1);
    EXPECT_NEAR(Fov(), 40, 0.01f);
    EXPECT_NEAR(cam->curShoulder, 0.85f, 0.001f);

    Aim(false);
    world.Step();
    EXPECT_FALSE(cam->isAiming);
    // Exact comparisons after a single step: a blended exit would still be near 45 here.
    EXPECT_FLOAT_EQ(Fov(), 60);
    EXPECT_FLOAT_EQ(cam->curDistance, 5);
    EXPECT_FLOAT_EQ(cam->curShoulder, 0.6f);
    // The orbit takes over the heading held while aiming, so the view does not swing on exit.
    EXPECT_NEAR(cam->orbitYaw, 30, 1e-3f);
}

TEST_F(PlayerCamera, AnAimToggleWithoutAGunIsClearedInTheSameFrame) {
    // The forcer sets the toggle again in every frame, after the input manager. Finding it false
    // after the step therefore shows that the camera cleared it later in that same frame.
    world.Make("Forcer")->AddComponent<ScopeForcer>()->input = input;
    world.Step();
    EXPECT_FALSE(input->scopeInput);
    EXPECT_FALSE(cam->isAiming);
    EXPECT_FLOAT_EQ(Fov(), 60);
}

TEST_F(PlayerCamera, MouseUnitsToDegrees) {
    // 100 pixels of mouse movement read as 10 units of "Mouse X" / "Mouse Y".
    InputState::AddMouseDelta({100, 100});
    world.Step();
    EXPECT_NEAR(cam->orbitYaw, 30 + 20, 1e-4f);  // 2 degrees a unit, from behind the player
    EXPECT_NEAR(cam->orbitPitch, -5, 1e-4f);     // 15 - 20: mouse up looks up

    gun->SetActive(true);
    Aim(true);
    world.Step();
    // Read after the entry frame, because entering aim sets the yaw from the current view.
    float yaw = cam->aimYawAccum;
    InputState::AddMouseDelta({100, 100});
    world.Step();
    EXPECT_NEAR(cam->aimYawAccum, yaw + 8, 1e-3f);  // 20 capped at 8 a frame
    EXPECT_NEAR(cam->curPivotPitch, 10 - 8, 1e-4f);
}

TEST_F(PlayerCamera, ThePadsRightStickLooksAtASteadyRate) {
    InputState::SetGamepadConnected(0, true);
    InputState::SetGamepadAxis(0, GamepadAxis::RightX, 0.1f);  // inside the dead zone
    world.Step();
    EXPECT_NEAR(cam->orbitYaw, 30, 1e-4f);
    InputState::SetGamepadAxis(0, GamepadAxis::RightX, 1);
    world.StepSeconds(0.5f);
    EXPECT_NEAR(cam->orbitYaw, 30 + 60, 1.0f);  // 120 degrees a second at full tilt
    // The axis keeps its value until it is set again, so a stick left at 1 would go on turning the
    // camera.
    InputState::SetGamepadAxis(0, GamepadAxis::RightX, 0);
}

// With the player at 30 degrees, a yaw of 130 leads by 100 and is pulled back to 30 + 65 = 95. A
// yaw of 290 lies 100 degrees to the other side and goes to 30 - 65 = -35, kept as 325. A yaw of
// 80 leads by 50 and stays.
TEST_F(PlayerCamera, AimYawLeadIsPulledBackTo65Degrees) {
    gun->SetActive(true);
    Aim(true);
    world.Step();
    struct Case {
        float accum, expected;
    } cases[] = {{130, 95}, {290, 325}, {80, 80}};
    for (const Case& c : cases) {
        // Set again for each case, since the lead is measured from the player's heading and a step
        // while aiming may turn him.
        player->transform()->SetRotation(Quaternion::Euler(0, 30, 0));
        cam->aimYawAccum = c.accum;
        world.Step();
        EXPECT_NEAR(cam->aimYawAccum, c.expected, 1e-3f) << c.accum;
    }
}

TEST_F(PlayerCamera, CollisionDistanceAndItsFloors) {
    player->transform()->SetRotation({});
    world.Step();
    Vector3 pivot{0, 1.5f, 0};
    // With no rotation the camera's arm points along -z, which is where the walls are placed.
    Quaternion rot{};
    struct Case {
        const char* what;
        float wallZ;  // 0: no wall
        bool mask;
        float wanted, expected;
    } cases[] = {
        {"empty mask", 0, false, 5, 5},
        {"empty mask, too close", 0, false, 1, 2},
        {"empty mask, too far", 0, false, 12, 10},
        {"nothing behind", 0, true, 5, 5},
        {"wall 3.1 m behind", 3.1f, true, 5, 3.1f - 0.28f - 0.28f - 0.06f},
        {"wall 1.1 m behind", 1.1f, true, 5, 0.55f},
    };
    GameObject* wall = nullptr;
    for (const Case& c : cases) {
        // Removed at once, so that the next case does not measure against the old wall.
        if (wall) DestroyImmediate(wall);
        wall = nullptr;
        if (c.wallZ > 0) {
            wall = world.Make("Wall");
            // The box is 0.2 m thick, so moving its centre 0.1 m further back puts the near face
            // exactly at wallZ.
            wall->transform()->SetPosition({0, 1.5f, -c.wallZ - 0.1f});
            wall->AddComponent<BoxCollider>()->SetSize({10, 10, 0.2f});
        }
        cam->collisionMask = c.mask ? 1 << LayerMask::Default : 0;
        // Gives the physics world a step to take in the new wall before it is queried.
        world.Step();
        EXPECT_NEAR(cam->CollisionDistance(c.wanted, pivot, rot), c.expected, 0.01f) << c.what;
    }
    // The per-frame placement comes in to the floor; the snap placement never closer than 2 m.
    world.StepSeconds(1);
    // The wall of the last case, 1.1 m behind, is still standing with its mask set, so both
    // placements below are tested against it.
    EXPECT_NEAR(cam->collisionDistanceNow, 0.55f, 0.01f);
    EXPECT_LT(cam->transform()->position().z, -0.3f);
    cam->EnablePlayerCamera();
    EXPECT_FLOAT_EQ(cam->collisionDistanceNow, 2);
}

TEST_F(PlayerCamera, DeathTiltHoldsThenEasesToItsPitch) {
    float start = cam->curPivotPitch;
    cam->StartDeathCameraTilt();
    world.StepSeconds(0.25f);
    EXPECT_FLOAT_EQ(cam->curPivotPitch, start);
    world.StepSeconds(0.3f + 1 / 1.2f);
    EXPECT_FLOAT_EQ(cam->curPivotPitch, -35);
    // The mouse no longer turns the view.
    float yaw = cam->orbitYaw;
    InputState::AddMouseDelta({100, 0});
    world.Step();
    EXPECT_FLOAT_EQ(cam->orbitYaw, yaw);
}

TEST_F(PlayerCamera, SnapWithAimOffAndNoToggleChangesNothing) {
    // A place the camera would not choose itself, so that any placement shows. The world is not
    // stepped afterwards, because the per-frame update would move the camera.
    cam->transform()->SetPosition({7, 7, 7});
    cam->SnapToNormal();
    EXPECT_EQ(cam->transform()->position(), Vector3(7, 7, 7));
    // With the toggle set it leaves aim and places the camera at once.
    input->scopeInput = true;
    cam->SnapToNormal();
    EXPECT_FALSE(input->scopeInput);
    EXPECT_NEAR(Vector3::Distance(cam->transform()->position(), cam->cameraPivot->TransformPoint({0.6f, 0, -5})), 0,
                1e-3f);
}

TEST_F(PlayerCamera, AimRigsDropWhileAirborneAndReturnAfterTheLandingWait) {
    Rig* rig = world.Make("RightHandAimRig", player->transform())->AddComponent<Rig>();
    rig->weight = 0;
    cam->rightHandAimRig = rig;
    PlayerMovement* movement = player->AddComponent<PlayerMovement>();
    cam->playerMovement = movement;
    gun->SetActive(true);
    Aim(true);
    world.StepSeconds(0.5f);
    // The rig must be fully raised first, or the drop checked below would prove nothing.
    ASSERT_NEAR(rig->weight, 1, 0.01f);

    movement->isGrounded = false;  // a jump
    world.StepSeconds(0.5f);
    EXPECT_NEAR(rig->weight, 0, 0.01f);
    movement->isGrounded = true;  // the landing
    float landed = Time::time();
    float previous = rig->weight;
    // Runs to the first frame in which the weight rises, with previous holding the frame before.
    // The weight may still be sinking at first, so previous follows it down. The limit of 200
    // frames, about 3.3 s, keeps a rig that does not return from hanging the test.
    for (int i = 0; i < 200; ++i) {
        world.Step();
        if (rig->weight > previous) break;
        previous = rig->weight;
    }
    // The weights start to rise only once 1.5 s of game time have passed since the landing.
    EXPECT_GE(Time::time() - landed, 1.5f);
    EXPECT_LT(Time::time() - landed, 1.5f + 2.0f / 60);
    // The first rise is at most 3 a second, or 0.05 in one frame, so the rig ramps up and does not
    // jump.
    EXPECT_LE(rig->weight - previous, 3.0f / 60 + 1e-4f);
    world.StepSeconds(0.5f);
    EXPECT_NEAR(rig->weight, 1, 0.01f);
}

namespace {
// Stands in for a vehicle's chase camera controller.
struct FakeCarCam : Component, VehicleCameraControl {
    TouchField* expectedField = nullptr;
    int enabledWith = 0, disabled = 0;
    // A call with the wrong touch field adds 100, so a total of 1 means exactly one call, and with
    // the right field.
    void EnableCamera(TouchField* t) override { enabledWith += t == expectedField ? 1 : 100; }
    void DisableCamera() override { ++disabled; }
    void CyclePreset() override {}
};
}  // namespace

TEST_F(PlayerCamera, HandsTheScreenToTheVehicleCameraAndBack) {
    GameObject* car = world.Make("Car");
    GameObject* carCamObj = world.Make("CarCamera", car->transform());
    carCamObj->AddComponent<Camera>();
    FakeCarCam* ctrl = carCamObj->AddComponent<FakeCarCam>();
    // Starts inactive, so finding it active later shows that the camera manager switched it on.
    carCamObj->SetActive(false);
    TouchField* field = world.Make("TouchField")->AddComponent<TouchField>();
    cam->touchField = field;
    ctrl->expectedField = field;
    CarInteraction* cars = world.Make("CarInteraction")->AddComponent<CarInteraction>();
    CarInteraction::Instance = cars;
    auto* bridge = cam->gameObject()->AddComponent<Cinetouch>();
    bridge->playerCamera = cam->playerCamera;
    bridge->touchField = field;
    world.Step();
    EXPECT_TRUE(bridge->enabled());

    cars->playerInCar = true;
    // The flag and the car change together before the step, so that the manager does not see a
    // player in a car without a car.
    cars->currentCar = car;
    world.Step();
    EXPECT_TRUE(cam->IsCarModeActive());
    EXPECT_FALSE(cam->playerCamera->enabled());
    EXPECT_TRUE(carCamObj->activeSelf());
    EXPECT_EQ(ctrl->enabledWith, 1);
    Vector3 parked = cam->transform()->position();
    // A player camera that was still following would move with him.
    player->transform()->SetPosition({30, 0, 30});
    world.Step(5);
    EXPECT_EQ(cam->transform()->position(), parked);  // the player camera is left alone

    cars->playerInCar = false;
    cars->currentCar = nullptr;
    world.Step();
    EXPECT_FALSE(cam->IsCarModeActive());
    EXPECT_TRUE(cam->playerCamera->enabled());
    EXPECT_FALSE(carCamObj->activeSelf());
    EXPECT_EQ(ctrl->disabled, 1);
    // After a single frame the pivot is already at the player's new place, 1.5 m up, and does not
    // glide there from where it was parked.
    EXPECT_NEAR(Vector3::Distance(cam->cameraPivot->position(), {30, 1.5f, 30}), 0, 1e-3f);
    cam->DisableCarMode();  // no vehicle camera in use: nothing
    EXPECT_EQ(ctrl->disabled, 1);
}

TEST_F(PlayerCamera, GroundClampOnlyLifts) {
    GameObject* ground = world.Make("Ground");
    ground->SetLayer(LayerMask::Ground);
    // The box is 1 m high, so its top lies at y = 0.
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->AddComponent<BoxCollider>()->SetSize({100, 1, 100});
    struct Case {
        // At -60 degrees the camera would sit at 1.5 - 5 * sin 60, about -2.8 and so under the
        // floor. At 30 degrees it sits near 4 m, where the clamp has nothing to do.
        float pitch;
        bool lifted;
    } cases[] = {{-60, true}, {30, false}};
    for (const Case& c : cases) {
        float y[2];
        // The same second is run without and with the ground mask, so a difference in height comes
        // from the clamp alone.
        for (int masked = 0; masked < 2; ++masked) {
            cam->groundMask = masked ? 1 << LayerMask::Ground : 0;
            cam->orbitPitch = c.pitch;
            // The second run starts where the first one ended, so the clamp's vertical speed is
            // cleared to keep the first from leaking into it.
            cam->groundYVel = 0;
            world.StepSeconds(1);
            y[masked] = cam->transform()->position().y;
        }
        if (c.lifted) {
            EXPECT_LT(y[0], 0) << c.pitch;  // unclamped, the camera would sit under the floor
            EXPECT_GT(y[1], y[0] + 0.1f) << c.pitch;
        } else {
            EXPECT_NEAR(y[1], y[0], 1e-4f) << c.pitch;
        }
    }
}
