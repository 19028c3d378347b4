// The rider on the bike: feet on the pegs and on the ground, a foot flat on a slope, the head and
// spine targets, and the rider as the player's body: hits reach the player, a deadly one makes one
// ragdoll in the rider's pose and lets the bike go, and the game reloads 7 s after that death.
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/anim/HumanoidBody.h"
#include "platform/input/InputSystem.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/Physics.h"
#include "platform/physics/WheelCollider.h"
#include "player/PlayerFixture.h"
#include "vehicles/BikeController.h"
#include "vehicles/BikeRiderIK.h"

namespace kd {
namespace {

using namespace kd::test;

int g_builds = 0;

// Ground, the game state, the player and one motorbike beside it.
void BuildRiderScene(Scene&) {
    ++g_builds;
    GameManager* hub = GameObject::Create("GameManager")->AddComponent<GameManager>();
    hub->autoLoadIfSaveExists = false;
    hub->autoSaveEnabled = false;
    MakeBox("Ground", {0, -0.5f, 0}, {400, 1, 400});
    MakeMainCamera();
    PlayerRig p = MakePlayer({3, 0, 0});
    hub->playerGameObject = p.object->transform();
    GameObject* label = GameObject::Create("WastedText");
    label->SetActive(false);
    p.movement->wastedText = label;
    GameObject* bike = Instantiate(Templates::Get("Motorbike"), {0, 0.52f, 0}, Quaternion::identity());
    bike->GetComponentInChildren<BikeRiderIK>(true)->originalPlayerScript = p.movement;
}

struct BikeRider : ::testing::Test {
    TestWorld world;
    TempDataFolder data;
    void SetUp() override {
        VirtualInput::Clear();
        Engine::AddSystem(std::make_shared<AnimationSystem>());
        Engine::AddSystem(std::make_shared<InputSystem>());
        g_builds = 0;
        SceneManager::Register("BikeRiderTest", BuildRiderScene);
        ASSERT_TRUE(SceneManager::LoadSceneNow("BikeRiderTest"));
        world.StepSeconds(1.0f);
    }
    void TearDown() override { VirtualInput::Clear(); }
    BikeController* Bike() const { return FindObjectOfType<BikeController>(); }
    BikeRiderIK* Rider() const { return Bike()->GetComponentInChildren<BikeRiderIK>(true); }
    PlayerMovement* Player() const { return FindObjectOfType<PlayerMovement>(true); }
    // Mounted as the vehicle interaction does it: the player on foot switched off, the bike given control.
    void Ride() {
        Player()->gameObject()->SetActive(false);
        Bike()->SetPlayerControl(true);
        world.Step();
    }
    static int Ragdolls() {
        int n = 0;
        ForEachObject([&](GameObject& g) { n += g.name() == "RiderRagdoll"; });
        return n;
    }
};

TEST_F(BikeRider, FeetGoToThePegsFromExactlyThreeKmh) {
    BikeRiderIK* r = Rider();
    for (auto [kmh, goal] : {std::pair{2.99f, 1.0f}, {3.0f, 0.0f}, {10.0f, 0.0f}}) {
        r->footGroundBlend = 0.5f;
        r->UpdateFootBlend(kmh, 0.05f);
        EXPECT_FLOAT_EQ(r->footGroundBlend, goal > 0.5f ? 0.7f : 0.3f) << kmh;
    }
}

TEST_F(BikeRider, ParkedFeetStandOnTheGroundBesideTheBikeAndRidingPutsThemOnThePegs) {
    Ride();
    BikeRiderIK* r = Rider();
    ASSERT_TRUE(r->gameObject()->activeInHierarchy());
    EXPECT_EQ(r->gameObject()->layer(), LayerMask::Player);
    ASSERT_NE(r->bodyCollider.get(), nullptr);
    world.StepSeconds(1.0f);
    EXPECT_FLOAT_EQ(r->footGroundBlend, 1);
    Vector3 left = r->leftFootIKTarget->position(), right = r->rightFootIKTarget->position();
    EXPECT_NEAR(left.y, 0.02f, 0.03f);  // on the ground, lifted by the foot's offset
    EXPECT_NEAR(right.y, 0.02f, 0.03f);
    Vector3 side = Bike()->transform()->right();
    // The rig's legs reach the targets: the feet stand where the targets are.
    auto* body = r->hipsRoot->GetComponent<HumanoidBody>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->rigConstraintCount(), 4u);
    EXPECT_LT(Vector3::Distance(body->bone(HumanBone::LeftFoot)->position(), left), 0.05f);
    EXPECT_LT(Vector3::Distance(body->bone(HumanBone::RightFoot)->position(), right), 0.05f);
    EXPECT_LT(Vector3::Dot(left - Bike()->transform()->position(), side), -0.35f);
    EXPECT_GT(Vector3::Dot(right - Bike()->transform()->position(), side), 0.35f);

    VirtualInput::SetButton("Acceleration", true);
    world.StepSeconds(2.0f);
    EXPECT_GT(Bike()->speedKmh, 10);
    EXPECT_FLOAT_EQ(r->footGroundBlend, 0);
    Transform* parent = r->leftFootIKTarget->parent();
    EXPECT_LT(Vector3::Distance(r->leftFootIKTarget->position(), parent->TransformPoint(r->leftFootDefaultLocalPos)),
              0.02f);  // back on its peg

    // The head follows Right, the spine leans with the bike.
    VirtualInput::SetButton("Right", true);
    world.StepSeconds(1.0f);
    EXPECT_NEAR(r->headAimTarget->localPosition().x, 0.15f, 0.01f);
    EXPECT_NEAR(r->headAimTarget->localPosition().y, r->headDefaultLocalPos.y, 1e-4f);
    float lean = Bike()->currentLeanNormalized;
    EXPECT_LT(lean, 0);
    EXPECT_LT(r->spineLeanTarget->localPosition().x, r->spineDefaultLocalPos.x);
    EXPECT_GT(r->spineLeanTarget->localPosition().z, r->spineDefaultLocalPos.z);
}

TEST_F(BikeRider, WithOneFootTargetNeitherFootMoves) {
    BikeRiderIK* r = Rider();
    r->rightFootIKTarget = nullptr;  // before the rider first wakes
    Ride();
    Vector3 before = r->leftFootIKTarget->localPosition();  // the bike itself settles meanwhile
    world.StepSeconds(1.0f);
    EXPECT_GT(r->footGroundBlend, 0.99f);
    EXPECT_LT(Vector3::Distance(r->leftFootIKTarget->localPosition(), before), 1e-4f);
}

TEST_F(BikeRider, OnATenDegreeSlopeTheFootLiesFlatOnTheGround) {
    Ride();
    BikeRiderIK* r = Rider();
    // A ramp under the left ground point, rising 10 degrees towards the bike's front.
    GameObject* ramp = MakeBox("Ramp", r->leftGroundPoint->position() + Vector3{0, -0.3f, 0}, {0.6f, 0.2f, 2});
    ramp->transform()->SetRotation(Quaternion::Euler(-10, 0, 0));
    world.Step();
    Vector3 n = ramp->transform()->up();
    r->footGroundBlend = 1;
    Vector3 pos;
    Quaternion rot;
    r->GetLeftGroundPose(pos, rot);
    EXPECT_LT(Vector3::Angle(rot * Vector3::up(), n), 0.5f);
    EXPECT_LT(Vector3::Angle(rot * Vector3::forward(), Vector3::ProjectOnPlane(Bike()->transform()->forward(), n)),
              0.5f);
    // Lifted 2 cm along the normal, stepped 2 cm outwards.
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(r->leftGroundPoint->position() + Vector3::up() * 0.2f, Vector3::down(), hit, 0.8f));
    Vector3 expected = hit.point + n * 0.02f - Bike()->transform()->right() * 0.02f;
    EXPECT_LT(Vector3::Distance(pos, expected), 1e-3f);
}

TEST_F(BikeRider, HitsReachThePlayerAndTwoDeadlyHitsInAFrameMakeOneRagdoll) {
    Ride();
    BikeRiderIK* r = Rider();
    PlayerMovement* p = Player();
    r->TakeDamage(30);
    EXPECT_FLOAT_EQ(p->presentHealth, 70);
    EXPECT_FALSE(r->isDead);
    // An exploding vehicle finds the rider among the blast's receivers and hurts the player too.
    BlastReceiver* blast = r;
    EXPECT_EQ(blast->BlastKind(), BlastReceiver::Kind::BikeRider);
    blast->TakeBlastDamage(10);
    EXPECT_FLOAT_EQ(p->presentHealth, 60);
    Bike()->GetComponent<Rigidbody>()->SetVelocity({0, 0, 5});
    Vector3 hips = r->hipsRoot->Find("Hips")->position();
    r->TakeDamage(80);
    r->TakeDamage(80);
    EXPECT_TRUE(r->isDead);
    EXPECT_TRUE(p->isDead);
    EXPECT_FLOAT_EQ(p->presentHealth, 0);
    EXPECT_EQ(Ragdolls(), 1);
    EXPECT_FALSE(r->gameObject()->activeSelf());
    EXPECT_FALSE(Bike()->IsActive());
    EXPECT_EQ(BikeController::ActiveBike.get(), nullptr);
    EXPECT_EQ(Bike()->rearWheel->brakeTorque(), 900);  // released and braked
    // The ragdoll starts in the rider's pose, with the bike's speed.
    GameObject* ragdoll = r->spawnedRagdoll.get();
    ASSERT_NE(ragdoll, nullptr);
    ASSERT_TRUE(ragdoll->GetComponent<HumanoidBody>()->isRagdoll());
    EXPECT_LT(Vector3::Distance(ragdoll->transform()->FindDeep("Hips")->position(), hips), 1e-3f);
    std::vector<Rigidbody*> limbs = ragdoll->GetComponentsInChildren<Rigidbody>();
    ASSERT_GE(limbs.size(), 11u);  // every limb but the hands and feet
    world.Step();
    for (Rigidbody* limb : limbs) EXPECT_GT(limb->velocity().z, 2.0f);
    // Later hits change nothing; the ragdoll is gone after 20 s.
    r->TakeDamage(10);
    EXPECT_EQ(Ragdolls(), 1);
    world.StepSeconds(6.5f);
    EXPECT_EQ(g_builds, 1);
}

TEST_F(BikeRider, TheGameReloadsSevenSecondsAfterTheRiderDies) {
    Ride();
    Rider()->TakeDamage(1000);
    world.StepSeconds(6.8f);
    EXPECT_EQ(g_builds, 1);
    EXPECT_EQ(Ragdolls(), 1);
    world.StepSeconds(0.5f);
    EXPECT_EQ(g_builds, 2);  // the reload builds a fresh bike and rider
    EXPECT_FALSE(Rider()->isDead);
}

TEST_F(BikeRider, TheRagdollIsGoneAfterTwentySeconds) {
    Ride();
    BikeRiderIK* r = Rider();
    r->originalPlayerScript = nullptr;
    r->Die();  // without a player: hidden, bike released, ragdoll made
    EXPECT_EQ(Ragdolls(), 1);
    world.StepSeconds(19.5f);
    EXPECT_EQ(Ragdolls(), 1);
    world.StepSeconds(1.0f);
    EXPECT_EQ(Ragdolls(), 0);
}

TEST_F(BikeRider, DamageEdgeCases) {
    struct Case {
        const char* what;
        bool withPlayer;
        float health, damage;
        bool dies;
    } cases[] = {
        {"no damage at full health", true, 100, 0, false},
        {"no damage at 0 health still dies", true, 0, 0, true},
        {"negative damage heals nothing", true, 50, -20, false},
        {"no player: hits are ignored", false, 100, 500, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SceneManager::LoadSceneNow("BikeRiderTest"));
        world.StepSeconds(0.3f);
        Ride();
        BikeRiderIK* r = Rider();
        PlayerMovement* p = Player();
        p->presentHealth = c.health;
        if (!c.withPlayer) r->originalPlayerScript = nullptr;
        r->TakeDamage(c.damage);
        EXPECT_EQ(r->isDead, c.dies) << c.what;
        EXPECT_EQ(Ragdolls(), c.dies ? 1 : 0) << c.what;
        if (c.withPlayer && !c.dies) {
            EXPECT_FLOAT_EQ(p->presentHealth, c.health) << c.what;
        }
    }
}

}  // namespace
}  // namespace kd
