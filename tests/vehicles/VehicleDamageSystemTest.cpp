// A vehicle's health, fire and explosion, the blast's reach, and dents in the body mesh.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"
#include "player/PlayerMovement.h"
#include "support/TestWorld.h"
#include "vehicles/BlastReceiver.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/VehicleDamageSystem.h"

namespace kd {
namespace {

// Someone the blast can reach: a collider at a place, writing down what it took.
struct Victim : Component, BlastReceiver {
    Kind kind = Kind::Pedestrian;
    // Each hit adds one entry, so the size tells how many times the blast reached this receiver
    // and an empty list means nothing was delivered to it.
    std::vector<float> taken;
    Kind BlastKind() const override { return kind; }
    void TakeBlastDamage(float d) override { taken.push_back(d); }
};

struct DamageTest : ::testing::Test {
    test::TestWorld tw;
    GameObject* car = nullptr;
    VehicleDamageSystem* dmg = nullptr;
    MeshRenderer* body = nullptr;

    void SetUp() override {
        PhysicsSystem::Ensure();
        car = tw.Make("Car");
        // The car stays off until Begin, so a test can still set fields, add a seat or bring in a
        // player before the damage system wakes.
        car->SetActive(false);
        car->AddComponent<BoxCollider>()->SetSize({1.8f, 1, 4});
        // Kinematic because there is no ground here: the car must not fall while distances and
        // crash points are measured from its position.
        car->AddComponent<Rigidbody>()->SetIsKinematic(true);
        GameObject* b = tw.Make("Body", car->transform());
        // A finely divided plane (a vertex every 0.25 m), fine enough to dent.
        b->AddComponent<MeshFilter>()->sharedMesh = Mesh::Create(Primitives::Plane(40));
        body = b->AddComponent<MeshRenderer>();
        dmg = car->AddComponent<VehicleDamageSystem>();
    }
    void Begin() {
        car->SetActive(true);
        tw.Step();
    }
    Victim* VictimAt(Vector3 at, BlastReceiver::Kind kind = BlastReceiver::Kind::Pedestrian) {
        GameObject* g = tw.Make("Victim");
        g->transform()->SetPosition(at);
        g->AddComponent<SphereCollider>()->SetRadius(0.3f);
        auto* v = g->AddComponent<Victim>();
        v->kind = kind;
        return v;
    }
    // Something falling on the body at a vertex, a little from ahead.
    void Crash(float speed) {
        // OnCrash is called directly and no collision is simulated, so a test can repeat a crash
        // within one frame.
        dmg->OnCrash(speed, Vector3{0, -1, -0.3f}.normalized() * speed, true,
                     car->transform()->position() + Vector3{0, 0, 2}, {0, -1, 0});
    }
};

TEST_F(DamageTest, CrashDamageGrowsWithSpeed) {
    Begin();
    struct Case {
        float speed, expectHealth;
    };
    // The expected damage rises in a straight line from 0 at speed 6 to 55 at speed 28 and then
    // stays flat. At 17, halfway, it is 27.5, which leaves 72.5 of 100.
    for (Case c : {Case{5.9f, 100}, Case{6, 100}, Case{17, 72.5f}, Case{28, 45}, Case{60, 45}}) {
        // Refilled for each case because all the crashes land in one frame and their losses would
        // add up: the cooldown that limits dents does not hold back damage.
        dmg->currentHealth = 100;
        Crash(c.speed);
        EXPECT_NEAR(dmg->Health(), c.expectHealth, 1e-3f) << c.speed;
    }
}

TEST_F(DamageTest, ASlowCrashMakesNoDent) {
    Begin();
    Crash(5.9f);
    EXPECT_EQ(dmg->workingVertices(), dmg->baseVertices());
}

TEST_F(DamageTest, TwoHardCrashesBurnExplodeDarkenAndRemove) {
    Begin();
    Crash(28);
    tw.StepSeconds(0.2f);
    // Two crashes at 28 cost 55 each, 110 in all against 100, so health stops at 0 and the fire
    // starts.
    Crash(28);
    EXPECT_EQ(dmg->state(), VehicleDamageSystem::State::OnFireWaiting);
    dmg->ApplyGunDamage(50);  // bullets on a burning car do nothing more
    EXPECT_EQ(dmg->Health(), 0);
    // Counted from the start of the fire, the checks bracket each stage: waiting at 6.9 s and
    // exploded by 7.05 s, not burnt at 8.2 s and burnt by 8.35 s, still there at 16.95 s and
    // removed by 17.15 s.
    tw.StepSeconds(6.9f);
    EXPECT_EQ(dmg->state(), VehicleDamageSystem::State::OnFireWaiting);
    tw.StepSeconds(0.15f);
    EXPECT_EQ(dmg->state(), VehicleDamageSystem::State::Exploded);
    tw.StepSeconds(1.15f);
    EXPECT_FALSE(dmg->burnt());
    tw.StepSeconds(0.15f);
    EXPECT_TRUE(dmg->burnt());
    EXPECT_NEAR(body->propertyBlock().GetColor("_BaseColor").r, 0.05f, 1e-4f);
    // The raw pointer would dangle once the car is destroyed, while the Ref turns false and can
    // still be tested.
    Ref<GameObject> ref(car);
    tw.StepSeconds(8.6f);
    EXPECT_TRUE(ref);
    tw.StepSeconds(0.2f);
    EXPECT_FALSE(ref);
}

TEST_F(DamageTest, ACarCulledWhileBurningStillExplodes) {
    Begin();
    dmg->ApplyDamage(100);
    tw.StepSeconds(3);
    car->SetActive(false);
    tw.StepSeconds(10);
    car->SetActive(true);
    EXPECT_EQ(dmg->state(), VehicleDamageSystem::State::OnFireWaiting);
    // The 3 s burnt before the car was switched off still count: 3 + 4.1 = 7.1 s passes the fuse
    // of about 7 s, which 4.1 s alone would not.
    tw.StepSeconds(4.1f);
    EXPECT_EQ(dmg->state(), VehicleDamageSystem::State::Exploded);
}

TEST_F(DamageTest, TheBlastFallsOffWithDistanceAndRoundsForWholePointTakers) {
    Begin();
    Vector3 c = car->transform()->position();
    // The expected values fit 80 - 65 * d / 8, with d measured to the victim's position and not to
    // the surface of its sphere: 47.5 at 4 m, 31.25 at 6 m and about 15 at the edge near 8 m.
    Victim* at4 = VictimAt(c + Vector3{4, 0, 0});
    Victim* at6 = VictimAt(c + Vector3{-6, 0, 0});
    Victim* at8 = VictimAt(c + Vector3{0, 0, 7.99f});
    // Placed overhead to show that height counts as distance too. An officer takes the fraction as
    // it is, where the pedestrian at the same 4 m takes 48.
    Victim* officer = VictimAt(c + Vector3{0, 4, 0}, BlastReceiver::Kind::Officer);
    Victim* far = VictimAt(c + Vector3{0, 0, -12});
    tw.Step();
    dmg->ExplodeNow();
    EXPECT_EQ(at4->taken, std::vector<float>{48});  // 47.5, to even
    EXPECT_EQ(at6->taken, std::vector<float>{31});  // 31.25
    ASSERT_EQ(at8->taken.size(), 1u);
    EXPECT_EQ(at8->taken[0], 15);
    ASSERT_EQ(officer->taken.size(), 1u);
    EXPECT_FLOAT_EQ(officer->taken[0], 47.5f);
    EXPECT_TRUE(far->taken.empty());
}

TEST_F(DamageTest, TheFirstKindInOrderAmongTheParentsTakesIt) {
    Begin();
    Victim* person = VictimAt(car->transform()->position() + Vector3{4, 0, 0}, BlastReceiver::Kind::Pedestrian);
    // Both receivers share one object and one collider. The rider is added second and still takes
    // the hit, so the kind decides and not the order of the components, and the blast is delivered
    // once.
    auto* rider = person->gameObject()->AddComponent<Victim>();
    rider->kind = BlastReceiver::Kind::BikeRider;
    tw.Step();
    dmg->ExplodeNow();
    EXPECT_EQ(rider->taken.size(), 1u);
    EXPECT_TRUE(person->taken.empty());
}

TEST_F(DamageTest, ASeatedPlayerTakes999AndIsPutOut) {
    GameObject* ciObj = tw.Make("CarInteraction");
    auto* ci = ciObj->AddComponent<CarInteraction>();
    ci->SetEnabled(false);
    GameObject* seat = tw.Make("DriverSeat", car->transform());
    seat->transform()->SetLocalPosition({0.4f, 0.3f, 0});
    dmg->playerSeatCheck = seat->transform();
    GameObject* player = tw.Make("Player");
    player->SetTag("Player");
    player->SetActive(false);
    auto* pm = player->AddComponent<PlayerMovement>();
    ci->player1 = player;
    ci->enterableCars.push_back(car);
    ci->allCars.push_back(car);
    // The car finds the player when it wakes, as at the scene's start; he is hidden while seated.
    player->SetActive(true);
    Begin();
    player->transform()->SetParent(seat->transform(), false);
    player->SetActive(false);
    // Sets by hand the state that a seated player has, since the disabled interaction does not do
    // it here.
    ci->playerInCar = true;
    ci->currentCar = car;
    dmg->ExplodeNow();
    EXPECT_LE(pm->presentHealth, 0);
    EXPECT_FALSE(ci->playerInCar);
    EXPECT_TRUE(ci->enterableCars.empty());
    EXPECT_TRUE(ci->allCars.empty());
}

TEST_F(DamageTest, DentsNeverMoveAVertexBeyondTheLargestOffset) {
    dmg->deformStrength = 0.5f;  // far more than the limit in one crash
    // With damage on, the second of these crashes would already empty the health and set the car
    // on fire.
    dmg->collisionDamage = false;
    Begin();
    for (int i = 0; i < 20; ++i) {
        Crash(40);
        // Time must pass between crashes, because a crash inside the cooldown of the one before
        // makes no dent.
        tw.StepSeconds(0.16f);
    }
    const auto& base = dmg->baseVertices();
    const auto& work = dmg->workingVertices();
    ASSERT_EQ(base.size(), work.size());
    float worst = 0;
    for (size_t i = 0; i < base.size(); ++i) worst = std::max(worst, (work[i] - base[i]).magnitude());
    // The lower bound proves that the crashes did dent the mesh; without it an untouched body
    // would pass the limit check.
    EXPECT_GT(worst, 0.05f);
    EXPECT_LE(worst, 0.12f + 1e-4f);
}

TEST_F(DamageTest, OneDentPerCooldown) {
    dmg->collisionDamage = false;
    // With no fade, the vertices can differ after the wait only through a new dent.
    dmg->deformFadePerSecond = 0;
    Begin();
    Crash(20);
    // A copy, so that later dents in the working vertices do not change what they are compared
    // with.
    std::vector<Vector3> after = dmg->workingVertices();
    Crash(20);  // same frame: inside the cooldown
    EXPECT_EQ(dmg->workingVertices(), after);
    tw.StepSeconds(0.17f);
    Crash(20);
    EXPECT_NE(dmg->workingVertices(), after);
}

}  // namespace
}  // namespace kd
