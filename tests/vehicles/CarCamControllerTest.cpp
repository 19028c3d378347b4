// The vehicle camera: stored views, blends and cuts, the snap on enable, orbit inertia, the
// recentring and turn-assist waits, the travel heading when reversing, and obstacle lifts.
#include <gtest/gtest.h>

#include <cmath>

#include "camera/TouchField.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/scene/Scene.h"
#include "platform/storage/Prefs.h"
#include "support/TempDataFolder.h"
#include "support/TestWorld.h"
#include "vehicles/CarCamController.h"
#include "vehicles/VehicleCameraProfile.h"

namespace kd {
namespace {

struct CamFixture : ::testing::Test {
    test::TempDataFolder data;
    test::TestWorld tw{3, 1.0f / 60.0f};
    GameObject* car = nullptr;
    Rigidbody* rb = nullptr;
    CarCamController* cc = nullptr;
    Camera* cam = nullptr;

    void SetUp() override {
        car = tw.Make("Car");
        rb = car->AddComponent<Rigidbody>();
        rb->SetIsKinematic(true);
        GameObject* camObj = tw.Make("VehicleCamera", car->transform());
        cam = camObj->AddComponent<Camera>();
        cc = camObj->AddComponent<CarCamController>();
        tw.Step();
    }
    VehicleCameraProfile* Profile(const char* id) {
        auto* p = car->AddComponent<VehicleCameraProfile>();
        p->vehicleId = id;
        return p;
    }
};

TEST_F(CamFixture, StartsOffAndSwitchesOnAndOff) {
    EXPECT_FALSE(cc->gameObject()->activeSelf());
    EXPECT_FALSE(cam->enabled());
    cc->EnableCamera(nullptr);
    EXPECT_TRUE(cc->gameObject()->activeSelf());
    EXPECT_TRUE(cam->enabled());
    cc->DisableCamera();
    EXPECT_FALSE(cc->gameObject()->activeSelf());
    EXPECT_FALSE(cam->enabled());
}

TEST_F(CamFixture, CyclingWrapsAndStoresUnderTheProfileKey) {
    Profile("car");
    cc->EnableCamera(nullptr);
    EXPECT_EQ(cc->prefsKey, "veh_cam_preset_car");
    for (int expect : {1, 2, 3, 0}) {
        cc->CyclePreset();
        EXPECT_EQ(cc->activePresetIndex, expect);
        EXPECT_EQ(Prefs::GetInt("veh_cam_preset_car", -1), expect);
    }
    // The same index again changes and stores nothing.
    Prefs::SetInt("veh_cam_preset_car", 2);
    cc->SetPreset(0);
    EXPECT_EQ(Prefs::GetInt("veh_cam_preset_car", -1), 2);
}

TEST_F(CamFixture, StoredIndexIsClampedAndMissingProfileUsesTheDefaultKey) {
    struct Case {
        int stored, read;
    } cases[] = {{7, 3}, {-4, 0}, {2, 2}};
    for (const Case& c : cases) {
        Prefs::SetInt("veh_cam_preset_default", c.stored);
        cc->EnableCamera(nullptr);
        EXPECT_EQ(cc->prefsKey, "veh_cam_preset_default");
        EXPECT_EQ(cc->activePresetIndex, c.read) << c.stored;
        cc->DisableCamera();
    }
    Profile("");  // an empty identifier shares the default key
    cc->EnableCamera(nullptr);
    EXPECT_EQ(cc->prefsKey, "veh_cam_preset_default");
}

TEST_F(CamFixture, SwitchingOffACameraThatWasNotOnStoresNothing) {
    Profile("car");
    cc->EnableCamera(nullptr);
    cc->CyclePreset();  // 1, stored
    cc->DisableCamera();
    // Another car sharing the key stores 3; culling this one off again must not overwrite it.
    Prefs::SetInt("veh_cam_preset_car", 3);
    cc->DisableCamera();
    EXPECT_EQ(Prefs::GetInt("veh_cam_preset_car", -1), 3);
}

TEST_F(CamFixture, DefaultToBackBlendsOverItsTimeAndTheFrontViewCutsBothWays) {
    cc->EnableCamera(nullptr);
    EXPECT_FALSE(cc->blending());
    cc->SetPreset(1);
    EXPECT_TRUE(cc->blending());
    tw.Step(7);  // 0.117 s of 0.24 s
    EXPECT_TRUE(cc->blending());
    EXPECT_GT(cc->_blendT, 0.4f);
    EXPECT_LT(cc->_blendT, 0.6f);
    tw.Step(8);  // past 0.24 s
    EXPECT_FALSE(cc->blending());
    cc->SetPreset(3);
    EXPECT_FALSE(cc->blending());
    // The front view sits at its own short distance over the bonnet at once.
    EXPECT_NEAR(cc->currentDistance, 0.3f, 1e-4f);
    cc->SetPreset(0);
    EXPECT_FALSE(cc->blending());
    EXPECT_NEAR(cc->currentDistance, 6, 1e-4f);
}

TEST_F(CamFixture, EnablingSnapsAtTheDistanceOfTheSpeedBehindTheHeading) {
    car->transform()->SetRotation(Quaternion::Euler(0, 90, 0));
    rb->SetIsKinematic(false);
    rb->SetUseGravity(false);
    rb->SetVelocity(car->transform()->forward() * (47.5f / 3.6f));  // half of 95 km/h
    cc->EnableCamera(nullptr);
    EXPECT_NEAR(cc->currentDistance, 6.8f, 0.01f);
    EXPECT_NEAR(cc->yaw, 90, 0.01f);
    Vector3 toCam = cc->transform()->position() - car->transform()->position();
    EXPECT_LT(toCam.x, -5);  // behind a car facing +x
    EXPECT_FALSE(cc->blending());
}

TEST_F(CamFixture, OrbitKeepsTurningAfterTheDragAndStopsBelowTheThreshold) {
    // The drag is set by hand: the field's own finger tracking stays off.
    auto* tf = tw.Make("Look")->AddComponent<TouchField>();
    tf->SetEnabled(false);
    cc->EnableCamera(tf);
    tf->Pressed = true;
    tf->TouchDist = {0.02f, 0};  // inside the dead zone
    tw.Step(5);
    EXPECT_EQ(cc->yawVelDeg, 0);
    tf->TouchDist = {40, 0};
    tw.Step(10);
    EXPECT_GT(cc->yawVelDeg, 20);
    tf->Pressed = false;
    tf->TouchDist = {0, 0};
    tw.Step();
    float after = cc->yawVelDeg;
    EXPECT_GT(after, 0);
    EXPECT_NEAR(after, 0, after);  // decaying
    tw.StepSeconds(0.6f);
    EXPECT_EQ(cc->yawVelDeg, 0);
    // A drag upward (positive y) lowers the target pitch.
    float pitchBefore = cc->targetPitch;
    tf->Pressed = true;
    tf->TouchDist = {0, 30};
    tw.Step(3);
    EXPECT_LT(cc->targetPitch, pitchBefore);
}

TEST_F(CamFixture, RecentringWaitsPointSevenSecondsAndTurnAssistAQuarter) {
    // The drag is set by hand: the field's own finger tracking stays off.
    auto* tf = tw.Make("Look")->AddComponent<TouchField>();
    tf->SetEnabled(false);
    rb->SetIsKinematic(false);
    rb->SetUseGravity(false);
    cc->EnableCamera(tf);
    tf->Pressed = true;
    tf->TouchDist = {200, 0};
    tw.Step(20);
    tf->Pressed = false;
    tf->TouchDist = {0, 0};
    tw.StepSeconds(0.6f);  // inertia over, recentring not yet
    float held = cc->targetYaw;
    EXPECT_GT(std::fabs(Mathf::DeltaAngle(0, held)), 5);
    tw.StepSeconds(0.05f);
    EXPECT_NEAR(cc->targetYaw, held, 1e-3f);
    tw.StepSeconds(1.5f);
    EXPECT_LT(std::fabs(Mathf::DeltaAngle(0, cc->targetYaw)), 2);
    // Turning at speed: the assist joins 0.25 s after the last input.
    rb->SetVelocity({0, 0, 15});
    rb->SetAngularVelocity({0, 0.5f, 0});
    tf->Pressed = true;
    tf->TouchDist = {1, 0};
    tw.Step();
    tf->Pressed = false;
    tf->TouchDist = {0, 0};
    tw.StepSeconds(0.2f);
    EXPECT_EQ(cc->assistYawVelDeg, 0);
    tw.StepSeconds(0.1f);
    EXPECT_GT(cc->assistYawVelDeg, 0);
}

TEST_F(CamFixture, ReversingFastKeepsTheVehicleHeading) {
    rb->SetIsKinematic(false);
    rb->SetUseGravity(false);
    cc->EnableCamera(nullptr);
    struct Case {
        Vector3 v;
        bool travel;
        float heading;
    } cases[] = {{{0, 0, -3}, false, 0}, {{3, 0, 0}, true, 90}, {{1, 0, 0}, false, 0}};
    for (const Case& c : cases) {
        cc->smoothedTargetVelocity = c.v;
        float h = -1;
        EXPECT_EQ(cc->TravelHeading(c.v.magnitude() * 3.6f, h), c.travel) << c.v.x << "," << c.v.z;
        if (c.travel) {
            EXPECT_NEAR(h, c.heading, 0.01f);
        }
    }
}

TEST_F(CamFixture, AnObstacleBehindLiftsTheAnchorStepByStepAndNeverGivesLessThanTheFloor) {
    cc->collisionMask = 1 << LayerMask::Building;
    cc->cameraCollisionRadius = 0.1f;
    cc->collisionBuffer = 0;
    // A wall 3 m behind the anchor, from the ground up to the given height.
    struct Case {
        float wallTop;   // top of the wall above the anchor's height
        float wallBack;  // distance behind the anchor
        float lift;      // anchor lift chosen
        float distance;  // distance given
    } cases[] = {
        {0.3f, 3, 0.55f, 7},  // cleared by the first lift
        {1.9f, 3, 2.2f, 7},   // only the last try clears it
        {5, 3, 0, 2.8f},      // none clears: the best (earliest on ties) is kept
        {5, 0.5f, 0, 1.2f},   // never below the floor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wallTop);
        GameObject* wall = tw.Make("Wall");
        wall->SetLayer(LayerMask::Building);
        wall->AddComponent<BoxCollider>()->SetSize({20, 2 * (c.wallTop + 10), 0.2f});
        wall->transform()->SetPosition({0, 1 - 10, -c.wallBack - 0.1f});
        tw.Step();
        Vector3 anchor{0, 1, 0};
        float d = cc->ResolveCollisionDistanceWithLift(anchor, Quaternion::identity(), 7, 0.1f);
        EXPECT_NEAR(anchor.y - 1, c.lift, 1e-3f);
        EXPECT_NEAR(d, c.distance, 0.05f);
        DestroyImmediate(wall);
        tw.Step();
    }
}

}  // namespace
}  // namespace kd
