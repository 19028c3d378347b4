// Whole game, headless: what the city gives the player besides walking. Aiming turns the head and
// spine to the aim point and puts the left hand on the gun; the camera starts behind the player
// and its far plane grows with height; the frame rate is asked for in the city and again on
// regained focus; the body's sounds are distinct clips and the health pickups have theirs.
#include <gtest/gtest.h>

#include "camera/CameraManager.h"
#include "camera/DynamicFarClipByHeight.h"
#include "core/GameManager.h"
#include "platform/anim/HumanoidBody.h"
#include "platform/app/Application.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/QualitySettings.h"
#include "player/HealthPickup.h"
#include "player/InputManager.h"
#include "player/PlayerAudioController.h"
#include "player/PlayerMovement.h"
#include "support/SmallCityGame.h"

using namespace kd;

namespace {
class PlayerKit : public kd::test::SmallCityGame {
protected:
    PlayerMovement* Player() const { return FindObjectOfType<PlayerMovement>(true); }
};
}  // namespace

TEST_F(PlayerKit, AimingTurnsHeadAndSpineAndPutsTheLeftHandOnTheGun) {
    GameManager* hub = GameManager::Instance();
    ASSERT_NE(hub, nullptr);
    HumanoidBody* body = Player()->GetComponentInChildren<HumanoidBody>();
    ASSERT_NE(body, nullptr);
    EXPECT_GE(body->rigConstraintCount(), 5u);
    CameraManager* cam = CameraManager::Instance.get();
    ASSERT_NE(cam, nullptr);
    Transform* grip = Player()->transform()->Find("LeftHandTarget");
    ASSERT_NE(grip, nullptr);
    auto headOff = [&] {
        Transform* head = body->bone(HumanBone::Head);
        return Vector3::Angle(head->forward(), cam->rigAimTarget->position() - head->position());
    };
    Vector3 spineBefore = body->bone(HumanBone::Spine)->forward();

    hub->Gun1Owned = true;
    hub->ActivateOnly(0);
    world.StepSeconds(1.0f);
    // A gun out: the left hand holds it, the head is not yet aimed.
    EXPECT_LT(Vector3::Distance(body->bone(HumanBone::LeftHand)->position(), grip->position()), 0.05f);
    // Aim up: the view, the head and the spine follow.
    FindObjectOfType<InputManager>()->isAiming = true;
    world.StepSeconds(0.5f);
    ASSERT_TRUE(cam->isAiming);
    cam->curPivotPitch = -30;  // looking well up
    world.StepSeconds(0.5f);
    EXPECT_LT(headOff(), 8.0f);
    EXPECT_GT(Vector3::Angle(body->bone(HumanBone::Spine)->forward(), spineBefore), 5.0f);
    EXPECT_LT(Vector3::Distance(body->bone(HumanBone::LeftHand)->position(), grip->position()), 0.05f);
    // The right arm points along the aim.
    Transform* arm = body->bone(HumanBone::RightUpperArm);
    EXPECT_LT(Vector3::Angle(-arm->up(), cam->rigAimTarget->position() - arm->position()), 8.0f);
}

TEST_F(PlayerKit, CameraStartsBehindAndItsFarPlaneGrowsWithHeight) {
    Camera* camera = Camera::main();
    ASSERT_NE(camera, nullptr);
    Vector3 look = camera->transform()->forward();
    look.y = 0;
    EXPECT_LT(Vector3::Angle(look, Player()->transform()->forward()), 3.0f);
    ASSERT_NE(camera->GetComponent<DynamicFarClipByHeight>(), nullptr);
    world.StepSeconds(2.0f);
    float ground = camera->farClipPlane;
    EXPECT_LT(ground, 400.0f);
    // Held 150 m up, the view reaches further.
    auto* rb = Player()->GetComponent<Rigidbody>();
    rb->SetIsKinematic(true);
    rb->SetPosition(Player()->transform()->position() + Vector3::up() * 150);
    world.StepSeconds(10.0f);
    EXPECT_GT(camera->farClipPlane, ground + 150.0f);
}

TEST_F(PlayerKit, FrameRateIsAskedForInTheCityAndOnRegainedFocus) {
    EXPECT_EQ(Application::targetFrameRate(), 60);
    EXPECT_EQ(QualitySettings::vSyncCount(), 0);
    Application::SetTargetFrameRate(30);
    QualitySettings::SetVSyncCount(1);
    Engine::SendApplicationFocus(false);
    EXPECT_EQ(Application::targetFrameRate(), 30);
    Engine::SendApplicationFocus(true);
    EXPECT_EQ(Application::targetFrameRate(), 60);
    EXPECT_EQ(QualitySettings::vSyncCount(), 0);
}

TEST_F(PlayerKit, BodySoundsAreDistinctAndPickupsHaveTheirSound) {
    auto* sounds = Player()->GetComponent<PlayerAudioController>();
    ASSERT_NE(sounds, nullptr);
    if (!sounds->moveLoop) GTEST_SKIP() << "sox missing at build time";
    ASSERT_NE(sounds->sprintLoop, nullptr);
    ASSERT_NE(sounds->jumpOneShot, nullptr);
    ASSERT_NE(sounds->landOneShot, nullptr);
    EXPECT_NE(sounds->sprintLoop, sounds->moveLoop);
    EXPECT_NE(sounds->jumpOneShot, sounds->landOneShot);
    std::vector<HealthPickup*> pickups = FindObjectsOfType<HealthPickup>();
    ASSERT_FALSE(pickups.empty());
    for (HealthPickup* p : pickups) EXPECT_NE(p->pickupSound, nullptr) << p->gameObject()->name();
}

TEST_F(PlayerKit, WeaponIconsAndTheMiniMapCarryPictures) {
    GameManager* hub = GameManager::Instance();
    ASSERT_NE(hub, nullptr);
    for (GameObject* icon : {hub->fistImage.get(), hub->gun1Image.get(), hub->gun2Image.get(), hub->gun3Image.get()}) {
        ASSERT_NE(icon, nullptr);
        EXPECT_GE(icon->transform()->children().size(), 3u) << icon->name();  // drawn, not a blank tile
    }
    GameObject* mini = GameObject::Find("MiniMap");
    ASSERT_NE(mini, nullptr);
    size_t pieces = 0;
    for (Transform* c : mini->transform()->children()) pieces += c->gameObject()->name() == "MapPiece";
    EXPECT_GT(pieces, 20u);  // the city's roads and water
}
