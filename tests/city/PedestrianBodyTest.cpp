// The pedestrian's and the standing bystander's bodies: damage, flight, hard knocks, cash.
#include <gtest/gtest.h>

#include "PedestrianFixture.h"
#include "city/MoneyPickup.h"
#include "city/NPCStable.h"
#include "core/GameManager.h"
#include "platform/physics/CharacterController.h"
#include "platform/render/MeshRenderer.h"
#include "support/TestHub.h"

namespace kd {
namespace {

using test::PedestrianScene;
using test::TestWorld;

// Distance along the ground; a difference in height does not count.
float Flat(Vector3 a, Vector3 b) { return Vector2{a.x - b.x, a.z - b.z}.magnitude(); }

// The walker started with no road: the body moves only by its own flight.
void StartWalker(NPCNavigator* n, Transform* player) {
    // Static, so the empty list outlives every walker, whether Initialize copies it or keeps a
    // reference.
    static const std::vector<Ref<Waypoint>> none;
    n->GetComponent<NPCWaypointNavigator>()->Initialize(nullptr, player, none, 2, 150, 75, false);
}

TEST(PedestrianBody, ShotsMakeItAndItsNeighboursFleeAndTheThirdKills) {
    // The sign of the damage must not matter: 40 and -40 both take health from 100 to 60, then to
    // 20, and the third hit stops at 0 instead of going to -20.
    for (int damage : {40, -40}) {
        TestWorld world;
        PedestrianScene scene(world);
        NPCNavigator* shot = scene.Pedestrian({0, 0, 0});
        // The two neighbours stand just inside and just outside earshot, so the radius is pinned
        // between 24 and 26 m.
        NPCNavigator* near = scene.Pedestrian({24, 0, 0});
        NPCNavigator* far = scene.Pedestrian({0, 0, 26});
        world.Step(2);
        // The flight runs on the navigation agent, so it has to be ready before the first shot.
        ASSERT_TRUE(shot->AgentReady());

        shot->TakeDamage(damage);
        EXPECT_EQ(shot->currentHealth, 60) << damage;
        EXPECT_TRUE(shot->IsFleeing());
        EXPECT_EQ(shot->mode, NPCNavigator::Mode::Run);
        EXPECT_TRUE(near->IsFleeing()) << "24 m away hears the shot";
        EXPECT_FALSE(far->IsFleeing()) << "26 m away does not";

        shot->TakeDamage(damage);
        EXPECT_FALSE(shot->IsDead());
        EXPECT_EQ(scene.kills->kills, 0);
        shot->TakeDamage(damage);
        EXPECT_TRUE(shot->IsDead()) << damage;
        EXPECT_EQ(shot->currentHealth, 0);
        EXPECT_EQ(scene.kills->kills, 1);
        shot->TakeDamage(damage);  // the dead take nothing
        EXPECT_EQ(scene.kills->kills, 1);
        // The dead body no longer blocks anyone with its character controller.
        EXPECT_FALSE(shot->controller()->enabled());
    }
}

// The flight is only judged at deadlines. In the second case the player is still 10 m behind at 8
// s, so it carries on; he drops to 35 m at 10 s, yet the flight ends at 11 s, not at the moment
// the gap opens.
TEST(PedestrianBody, FlightEndsOnlyAtADeadlineThirtyMetresFromThePlayer) {
    struct Case {
        const char* what;
        float followUntil;  // the player keeps 10 m behind until then
        float endsAfter;    // the deadline at which the flight ends
    };
    const Case cases[] = {{"far by the first deadline", 0, 8.0f}, {"followed past two deadlines", 10.0f, 11.0f}};
    for (const Case& c : cases) {
        TestWorld world;
        PedestrianScene scene(world, 60, {0, 0, -5});
        NPCNavigator* n = scene.Pedestrian({0, 0, 0});
        StartWalker(n, scene.player->transform());
        world.Step(2);
        const float t0 = Time::time();
        n->TakeDamage(10);
        ASSERT_TRUE(n->IsFleeing());
        // Stays at -1 if the flight does not end within 14 s, which then fails the comparison with
        // the expected time.
        float ended = -1;
        while (Time::time() - t0 < 14 && ended < 0) {
            world.Step();
            const float t = Time::time() - t0;
            // Half a step of slack keeps float rounding from moving the switch by a frame. With
            // followUntil 0 the first t is already a whole step, so the player is not moved at all
            // and the pedestrian has to gain the 30 m by running from its starting gap of 5 m.
            if (t < c.followUntil + 0.5f * world.frameStep()) {
                // 10 m behind while following; then, at once, 35 m behind.
                Vector3 away = n->transform()->position() - scene.player->transform()->position();
                away.y = 0;
                const float gap = t < c.followUntil - 0.5f * world.frameStep() ? 10.0f : 35.0f;
                // The player is put back on the line he was already on, so the direction away from
                // him does not swing as he follows.
                scene.player->transform()->SetPosition(n->transform()->position() - away.normalized() * gap);
            }
            if (!n->IsFleeing()) ended = t;
        }
        EXPECT_NEAR(ended, c.endsAfter, 0.05f) << c.what;
        EXPECT_GE(Flat(n->transform()->position(), scene.player->transform()->position()), 30) << c.what;
        EXPECT_EQ(n->mode, NPCNavigator::Mode::Walk) << c.what;
    }
}

// A box with a body pushed at the given speed along +x.
GameObject* Mover(TestWorld& world, const char* name, Vector3 at, float speed, int layer) {
    GameObject* g = world.Make(name);
    g->SetLayer(layer);
    g->transform()->SetPosition(at);
    auto* box = g->AddComponent<BoxCollider>();
    box->SetSize({1.8f, 1.2f, 1.8f});
    // The box spans 0.1 to 1.3 m above the origin, so a mover placed at y = 0.05 starts clear of
    // the ground, whose top is at 0.
    box->SetCenter({0, 0.7f, 0});
    auto* rb = g->AddComponent<Rigidbody>();
    rb->SetMass(1200);
    // Without this the hit could tip or spin the box and change how it meets the body.
    rb->SetConstraints(kFreezeRotation);
    rb->SetVelocity({speed, 0, 0});
    return g;
}

// Both pedestrians are run into at the same 6 m/s, so speed alone cannot explain why one falls and
// the other stays up.
TEST(PedestrianBody, ACarAboveFiveMetresASecondRagdollsItButThePlayerWalkingInDoesNot) {
    TestWorld world;
    PedestrianScene scene(world);
    NPCNavigator* hit = scene.Pedestrian({0, 0, 0});
    NPCNavigator* bumped = scene.Pedestrian({0, 0, 10});
    world.Step(2);
    GameObject* car = Mover(world, "Car", {-4, 0.05f, 0}, 6, LayerMask::Car);
    // The player's own body walks into the second one as fast.
    scene.player->GetComponent<Rigidbody>()->SetIsKinematic(false);
    // The fixture's player is kinematic; once he is moved by physics his capsule would topple
    // without frozen rotation.
    scene.player->GetComponent<Rigidbody>()->SetConstraints(kFreezeRotation);
    scene.player->transform()->SetPosition({-3, 0.05f, 10});
    for (int i = 0; i < 60; ++i) {
        // Set again before every step, as friction and the contact itself would otherwise slow the
        // pushers, perhaps below the 5 m/s that matters.
        car->GetComponent<Rigidbody>()->SetVelocity({6, 0, 0});
        scene.player->GetComponent<Rigidbody>()->SetVelocity({6, 0, 0});
        world.Step();
    }
    EXPECT_TRUE(hit->IsDead());
    EXPECT_EQ(NPCNavigator::ragdollsSinceLoad > 0, true);
    EXPECT_EQ(scene.kills->kills, 1);
    // The ragdoll takes the place of the standing figure, so the figure's own meshes must be off.
    for (const Ref<MeshRenderer>& r : hit->renderers()) EXPECT_FALSE(r->enabled());
    EXPECT_FALSE(bumped->IsDead());
    // The body is taken away 0.1 s after it turned into a ragdoll (no spawner: only switched off).
    EXPECT_FALSE(hit->gameObject()->activeSelf());
}

TEST(PedestrianBody, CashIsPaidOnceAndGoesAfterTwentySeconds) {
    TestWorld world;
    PedestrianScene scene(world, 40, {0, 0, -20});
    GameManager* hub = test::MakeQuietHub(world);
    world.Step();
    const int before = hub->playerMoney;
    NPCNavigator* n = scene.Pedestrian({0, 0, 0});
    world.Step();
    GameObject* taken = n->SpawnGroundedMoneyAt({0, 0, 0});
    // 10 m to the side of the player's route, so this one is left to run out its time.
    GameObject* left = n->SpawnGroundedMoneyAt({10, 0, 0});
    ASSERT_TRUE(taken && left);
    // Read now, because the pickup may be gone once it has been collected.
    const int amount = taken->GetComponent<MoneyPickup>()->amount;
    EXPECT_TRUE(amount == 10 || amount == 100);
    EXPECT_NEAR(taken->transform()->position().y, 0.1f, 0.05f) << "on the mesh, a little above";
    // A Ref turns false when its object is destroyed, whereas the raw pointer could not be tested
    // after that.
    const Ref<GameObject> leftRef = left;

    // Through it and back again: paid once.
    for (float z : {-3.0f, 0.0f, 3.0f, 0.0f, -3.0f}) {
        // The player stands on the cash twice, at the second and fourth stops, but the balance may
        // rise by one amount only.
        scene.player->transform()->SetPosition({0, 0, z});
        world.Step(3);
    }
    EXPECT_EQ(hub->playerMoney, before + amount);
    // The fifteen steps of walking above already count towards the 20 s, so this wait stops a
    // little short of it.
    world.StepSeconds(19.5f);
    EXPECT_TRUE(leftRef) << "still there before 20 s";
    world.StepSeconds(1.0f);
    EXPECT_FALSE(leftRef) << "gone after 20 s";
    // Cash that times out pays nothing.
    EXPECT_EQ(hub->playerMoney, before + amount);
}

GameObject* Bystander(TestWorld& world, Vector3 at) {
    GameObject* g = world.Make("Bystander");
    g->transform()->SetPosition(at);
    auto* c = g->AddComponent<CapsuleCollider>();
    c->SetRadius(0.3f);
    c->SetHeight(1.8f);
    c->SetCenter({0, 0.9f, 0});
    GameObject* v = world.Make("Visual", g->transform());
    v->AddComponent<MeshRenderer>();
    auto* b = g->AddComponent<NPCStable>();
    // The ragdoll and cash templates are assigned by hand, since this body is assembled here and
    // not instantiated from a template.
    b->ragdollPrefab = Templates::Get("PedestrianRagdoll");
    b->money10Prefab = Templates::Get("Money10");
    b->money100Prefab = Templates::Get("Money100");
    return g;
}

TEST(StandingBystander, DiesByShotsOnceAndATopplingIsNoKill) {
    TestWorld world;
    PedestrianScene scene(world);
    GameObject* g = Bystander(world, {0, 0, 0});
    auto* b = g->GetComponent<NPCStable>();
    world.Step();
    // The counter is static and may already hold drops from earlier tests, so only the difference
    // from here on is compared.
    const int dropped = MoneyPickup::droppedSinceLoad;
    b->TakeDamage(40);
    b->TakeDamage(40);
    EXPECT_FALSE(b->IsDead());
    b->TakeDamage(40);
    EXPECT_TRUE(b->IsDead());
    // A fourth shot at the dead body must add neither a kill nor a second drop.
    b->TakeDamage(40);
    EXPECT_EQ(scene.kills->kills, 1);
    EXPECT_EQ(MoneyPickup::droppedSinceLoad, dropped + 1);
    EXPECT_FALSE(g->GetComponent<CapsuleCollider>()->enabled()) << "no collision while dead";

    // Switched off and on by the culling: back alive and whole.
    g->SetActive(false);
    g->SetActive(true);
    EXPECT_FALSE(b->IsDead());
    // Switching on restores full health, so the next death again takes three shots of 40.
    EXPECT_EQ(b->currentHealth, 100);
    EXPECT_TRUE(g->GetComponent<CapsuleCollider>()->enabled());

    // A car knocks it over: toppled, not killed, no cash, health kept.
    GameObject* car = Mover(world, "Car", {-4, 0.05f, 0}, 7, LayerMask::Car);
    // Stops at the first topple, or gives up after 60 steps and lets the check below fail.
    for (int i = 0; i < 60 && !b->IsToppled(); ++i) {
        car->GetComponent<Rigidbody>()->SetVelocity({7, 0, 0});
        world.Step();
    }
    EXPECT_TRUE(b->IsToppled());
    EXPECT_FALSE(b->IsDead());
    // Unchanged health shows that the knock does not go through the damage path.
    EXPECT_EQ(b->currentHealth, 100);
    EXPECT_EQ(scene.kills->kills, 1);
    EXPECT_EQ(MoneyPickup::droppedSinceLoad, dropped + 1);
    // The car has to be gone before the bystander is switched back on, or it could knock it over
    // again; the step lets the removal take effect.
    Destroy(car);
    world.Step();

    // Restored by the culling, its later shot death counts once more.
    g->SetActive(false);
    g->SetActive(true);
    for (int i = 0; i < 3; ++i) b->TakeDamage(40);
    EXPECT_TRUE(b->IsDead());
    // One kill from each shot death; the topple in between added none and did not keep the second
    // from counting.
    EXPECT_EQ(scene.kills->kills, 2);
}

}  // namespace
}  // namespace kd
