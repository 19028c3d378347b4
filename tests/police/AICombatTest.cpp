// The officer's gun: its rate, what stops a shot and what it hurts, the switch-off when the
// player drives, its aim, and silent shots under the gunshot limiter.
#include <gtest/gtest.h>

#include "PoliceFixture.h"
#include "city/NPCAudioManager.h"
#include "platform/audio/AudioClip.h"
#include "vehicles/CarInteraction.h"
#include "weapons/GunHitReceiver.h"

namespace kd {
namespace {

using test::TestWorld;

// A pedestrian as the gun sees one: a body that takes whole points of damage.
class TestPedestrian : public Component, public GunHitReceiver {
public:
    int taken = 0;
    Kind GunHitKind() const override { return Kind::Pedestrian; }
    void TakeGunDamage(int damage) override { taken += damage; }
};

struct GunRange {
    TestWorld& world;
    GameObject* player = nullptr;
    PoliceManager* manager = nullptr;
    AICombat* gun = nullptr;

    // A gun at 1.3 m on an officer at the origin, aiming at a player 10 m down +x.
    explicit GunRange(TestWorld& w, float accuracy = 1) : world(w) {
        test::MakeGround(world, 30, false);
        player = test::MakePlayer(world, {10, 0, 0});
        manager = world.Make("PoliceManager")->AddComponent<PoliceManager>();
        GameObject* officer = test::MakeOfficer();
        officer->GetComponent<PoliceOfficer>()->SetEnabled(false);  // the gun alone
        gun = officer->GetComponentInChildren<AICombat>();
        gun->muzzle->SetLocalPosition({0, 1.3f, 0});
        gun->accuracyMultiplier = accuracy;
        gun->occluderMask = 1 << LayerMask::Building;
        world.Step(2);  // after the officer's spawn set-up, which clears the aim
        gun->aimTarget = player->transform();
    }
    GameObject* Box(const char* name, int layer, Vector3 at, Vector3 size) {
        GameObject* g = world.Make(name);
        g->SetLayer(layer);
        g->transform()->SetPosition(at);
        g->AddComponent<BoxCollider>()->SetSize(size);
        return g;
    }
    AICombat::ShotResult Fire() {
        world.Step();
        gun->ShootOnce();
        return gun->lastResult;
    }
};

TEST(AICombat, FiresAtItsRateWhileSwitchedOn) {
    struct Case {
        float rpm;
        float seconds;
        int minShots, maxShots;
    } cases[] = {{480, 2, 15, 16}, {0, 59, 1, 1}, {0, 60.1f, 2, 2}};
    for (const Case& c : cases) {
        TestWorld world;
        GunRange r(world);
        r.gun->rpm = c.rpm;
        r.gun->WeaponFireEnable = true;
        world.StepSeconds(c.seconds);
        EXPECT_GE(r.gun->shotsFired, c.minShots) << c.rpm;
        EXPECT_LE(r.gun->shotsFired, c.maxShots) << c.rpm;
    }
}

TEST(AICombat, AWallStopsTheShotEvenWithThePlayerBehindIt) {
    TestWorld world;
    GunRange r(world);
    r.Box("Wall", LayerMask::Building, {5, 1.5f, 0}, {0.5f, 3, 4});
    EXPECT_EQ(r.Fire(), AICombat::ShotResult::Occluded);
    EXPECT_EQ(r.manager->stats.shotsPlayer, 0);
}

// Nearest first: a pedestrian in the line is hit instead of the player; other officers and
// police cars are passed through.
TEST(AICombat, HitsTheFirstReceiverPassingThroughPolice) {
    {
        TestWorld world;
        GunRange r(world);
        GameObject* ped = r.Box("Pedestrian", LayerMask::NPC, {5, 1.3f, 0}, {0.5f, 1.8f, 0.5f});
        auto* body = ped->AddComponent<TestPedestrian>();
        EXPECT_EQ(r.Fire(), AICombat::ShotResult::Npc);
        EXPECT_EQ(body->taken, 8);
        EXPECT_EQ(r.manager->stats.shotsNpc, 1);
    }
    {
        TestWorld world;
        GunRange r(world);
        GameObject* other = test::MakeOfficer();
        other->GetComponent<PoliceOfficer>()->SetEnabled(false);
        other->transform()->SetPosition({4, 0, 0});
        GameObject* car = test::MakePoliceCar();
        car->transform()->SetPosition({7, 0, 0});
        EXPECT_EQ(r.Fire(), AICombat::ShotResult::Player);
        EXPECT_EQ(r.manager->stats.shotsPlayer, 1);
    }
}

TEST(AICombat, GoesOffTheFrameThePlayerDrives) {
    TestWorld world;
    GunRange r(world);
    CarInteraction* ci = world.Make("CarInteraction")->AddComponent<CarInteraction>();
    ci->SetEnabled(false);
    r.gun->WeaponFireEnable = true;
    world.Step();
    const int fired = r.gun->shotsFired;
    EXPECT_GE(fired, 1);
    ci->currentCar = world.Make("PlayersCar");
    world.Step();
    EXPECT_FALSE(r.gun->WeaponFireEnable);
    ci->currentCar = nullptr;
    world.StepSeconds(1);
    EXPECT_EQ(r.gun->shotsFired, fired) << "it stays off until switched on again";
}

TEST(AICombat, AimsAtTheTargetsChestAndSpreadsWithinItsCone) {
    TestWorld world;
    GunRange r(world);
    const Vector3 origin = r.gun->muzzle->position();
    const Vector3 want = (Vector3{10, 1.2f, 0} - origin).normalized();
    const Vector3 exact = r.gun->ApplySpread(r.gun->ComputeAimDirection(origin));
    EXPECT_LT((exact - want).magnitude(), 1e-5f);
    r.gun->accuracyMultiplier = 0.85f;  // 1.125 degrees of spread
    float widest = 0;
    for (int i = 0; i < 200; ++i) widest = std::max(widest, Vector3::Angle(r.gun->ApplySpread(want), want));
    EXPECT_GT(widest, 0.3f);
    EXPECT_LE(widest, 1.125f * 1.4143f + 0.01f);
}

// Another officer fired less than 0.04 s ago: this shot is silent but hits all the same.
TEST(AICombat, ARefusedGunshotIsSilentButStillHits) {
    TestWorld world;
    GunRange r(world);
    r.gun->fireClip = AudioClip::Silent("shot", 0.2f);
    world.Make("NPCAudioManager")->AddComponent<NPCAudioManager>();
    world.Step();
    NPCAudioManager::Instance()->NotifyPoliceGunshotPlayed(12345);
    EXPECT_EQ(r.Fire(), AICombat::ShotResult::Player);
    EXPECT_EQ(r.manager->stats.shotsSilent, 1);
    world.StepSeconds(0.1f);
    EXPECT_EQ(r.Fire(), AICombat::ShotResult::Player);
    EXPECT_EQ(r.manager->stats.shotsSilent, 1);
    EXPECT_EQ(r.manager->stats.shotsPlayer, 2);
}

// Officers are made under the dispatcher's object: each gun's shooter is its own officer, so the
// gunshot limiter tells them apart and one officer's shot can hit another's target past him.
TEST(AICombat, TheShooterIsItsOwnOfficerNotTheDispatcher) {
    TestWorld world;
    GameObject* dispatcher = world.Make("PoliceManager");
    GameObject* a = Instantiate(test::OfficerTemplate(), dispatcher->transform());
    GameObject* b = Instantiate(test::OfficerTemplate(), dispatcher->transform());
    world.Step();
    AICombat* gunA = a->GetComponentInChildren<AICombat>();
    AICombat* gunB = b->GetComponentInChildren<AICombat>();
    EXPECT_EQ(gunA->shooterRoot.get(), a->transform());
    EXPECT_EQ(gunB->shooterRoot.get(), b->transform());
    EXPECT_NE(gunA->shooterId, gunB->shooterId);
}

}  // namespace
}  // namespace kd
