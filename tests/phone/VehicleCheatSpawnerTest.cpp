// Cheat vehicle placement: the order of the spots (straight ahead, round a vehicle that blocks
// it, then the rings), grounding, what blocks a spot, refusals, and the vehicle lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "phone/CheatRestrictedArea.h"
#include "phone/CheatRestrictionTracker.h"
#include "phone/VehicleCheatSpawner.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "support/TestWorld.h"
#include "vehicles/CarInteraction.h"

using namespace kd;
using kd::test::TestWorld;

namespace {

// A 2 x 1.5 x 4 m box car with its origin at the tyre contact.
GameObject* BuildBoxCar() {
    GameObject* root = GameObject::Create("CheatCar");
    root->AddComponent<Rigidbody>()->SetIsKinematic(true);
    GameObject* hull = GameObject::Create("Hull", root->transform());
    hull->transform()->SetLocalPosition({0, 0.75f, 0});
    hull->AddComponent<BoxCollider>()->SetSize({2, 1.5f, 4});
    return root;
}

struct SpawnWorld {
    TestWorld world;
    Template car{"CheatCar", BuildBoxCar};
    GameObject* basis = nullptr;
    VehicleCheatSpawner* spawner = nullptr;
    CarInteraction* ci = nullptr;

    // Ground 200 m square under the origin unless told otherwise.
    // The ground is on the Ground layer, the only layer that grounds a spot.
    explicit SpawnWorld(bool ground = true) {
        if (ground) Ground({0, -0.5f, 0}, {200, 1, 200});
        basis = world.Make("Player");
        basis->transform()->SetPosition({0, 1, 0});
        spawner = world.Make("Spawner")->AddComponent<VehicleCheatSpawner>();
        spawner->player = basis->transform();
        spawner->groundMask = LayerMask::GetMask({"Ground"});
        ci = world.Make("CarInteraction")->AddComponent<CarInteraction>();
        world.Step(2);
    }
    GameObject* Box(const std::string& name, Vector3 at, Vector3 size, bool trigger = false) {
        GameObject* g = world.Make(name);
        g->transform()->SetPosition(at);
        auto* b = g->AddComponent<BoxCollider>();
        b->SetSize(size);
        b->SetIsTrigger(trigger);
        return g;
    }
    void Ground(Vector3 at, Vector3 size) { Box("Ground", at, size)->SetLayer(LayerMask::NameToLayer("Ground")); }
    GameObject* Parked(Vector3 at) {
        GameObject* g = Instantiate(car, at, Quaternion::identity());
        world.Step();
        return g;
    }
};

}  // namespace

TEST(VehicleCheatSpawner, PlacesAheadOfTheFlatViewAndJoinsBothListsOnce) {
    SpawnWorld w;
    // A camera looking down and to the side still places along the flat forward.
    GameObject* cam = w.world.Make("Camera");
    cam->transform()->SetPosition({0, 3, 0});
    cam->transform()->SetRotation(Quaternion::Euler(40, 90, 0));
    w.spawner->cameraTransform = cam->transform();
    auto r = w.spawner->TrySpawn(w.car);
    ASSERT_EQ(r.status, VehicleCheatSpawner::ResultStatus::Success);
    EXPECT_TRUE(r.message.empty());
    GameObject* v = w.spawner->lastSpawned();
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR((v->transform()->position() - Vector3{6, 0.05f, 0}).magnitude(), 0, 1e-3f);
    EXPECT_NEAR((v->transform()->forward() - Vector3::right()).magnitude(), 0, 1e-3f);
    int inAll = 0, inEnterable = 0;
    for (auto& c : w.ci->allCars) inAll += c.get() == v;
    for (auto& c : w.ci->enterableCars) inEnterable += c.get() == v;
    EXPECT_EQ(inAll, 1);
    EXPECT_EQ(inEnterable, 1);
}

TEST(VehicleCheatSpawner, AroundAParkedCarSpotsComeInOrder) {
    // The parked car (2 x 4 m) stands on the first spot (0, 0, 6): gz = 2 + 3 + 0.35, gx = 1 + 1.4
    // + 0.35. Each row blocks one more spot with a pillar and expects the next in the order.
    const float gz = 5.35f, gx = 2.75f;
    const float d = gz / std::sqrt(2.0f);
    std::vector<Vector3> order = {
        {0, 0, 6 + gz}, {0, 0, 6 - gz}, {gx, 0, 6},    {-gx, 0, 6},
        {d, 0, 6 + d},  {-d, 0, 6 + d}, {d, 0, 6 - d}, {-d, 0, 6 - d},
    };
    for (size_t blocked = 0; blocked < order.size(); ++blocked) {
        SpawnWorld w;
        // The view is a camera above the parked car's roof: the car on the ground still counts.
        w.basis->transform()->SetPosition({0, 4, 0});
        w.Parked({0, 0, 6});
        for (size_t i = 0; i < blocked; ++i) w.Box("Pillar", order[i] + Vector3{0, 1, 0}, {0.4f, 2, 0.4f});
        w.world.Step();
        auto r = w.spawner->TrySpawn(w.car);
        ASSERT_EQ(r.status, VehicleCheatSpawner::ResultStatus::Success) << blocked;
        Vector3 p = w.spawner->lastSpawned()->transform()->position();
        Vector3 want = order[blocked] + Vector3{0, 0.05f, 0};
        EXPECT_NEAR((p - want).magnitude(), 0, 1e-3f) << blocked << " got " << p.x << "," << p.z;
    }
}

TEST(VehicleCheatSpawner, VoidsAreSkippedAndTriggersBlockWithTheDefaults) {
    struct Case {
        const char* what;
        bool trigger;
        QueryTriggerInteraction mode;
        Vector3 expected;
    } cases[] = {
        // Blocked ring spot ahead: the next one with ground is the first diagonal.
        {"a trigger blocks like a wall", true, QueryTriggerInteraction::Collide, {1.7678f, 0.05f, 7.7678f}},
        {"triggers ignored", true, QueryTriggerInteraction::Ignore, {0, 0.05f, 8.5f}},
        {"a wall blocks", false, QueryTriggerInteraction::Ignore, {1.7678f, 0.05f, 7.7678f}},
    };
    for (const Case& c : cases) {
        SpawnWorld w(false);
        // Ground only ahead from z = 7: the first spot and everything behind it hang over a void.
        w.Ground({0, -0.5f, 57}, {200, 1, 100});
        w.spawner->tryAroundBlockingVehicle = false;
        w.spawner->clearanceTriggers = c.mode;
        // A post on the first ring spot ahead, clear of the diagonals.
        w.Box("Post", {0, 1, 7.5f}, {0.4f, 2, 0.4f}, c.trigger);
        w.world.Step();
        auto r = w.spawner->TrySpawn(w.car);
        ASSERT_EQ(r.status, VehicleCheatSpawner::ResultStatus::Success) << c.what;
        EXPECT_NEAR((w.spawner->lastSpawned()->transform()->position() - c.expected).magnitude(), 0, 1e-3f) << c.what;
    }
}

TEST(VehicleCheatSpawner, WithEveryLayerAsGroundARoofIsGround) {
    // The default ground mask takes the first thing under the ray, so a parked car's roof holds
    // the new car; the city sets the ground mask to its road and ground layer.
    SpawnWorld w;
    w.spawner->groundMask = LayerMask::AllLayers;
    w.Parked({0, 0, 6});
    ASSERT_EQ(w.spawner->TrySpawn(w.car).status, VehicleCheatSpawner::ResultStatus::Success);
    EXPECT_NEAR(w.spawner->lastSpawned()->transform()->position().y, 1.55f, 1e-3f);
}

TEST(VehicleCheatSpawner, RefusalsMakeNothing) {
    SpawnWorld w;
    // All blocked: a wall over the whole ground; the spots pushed round it hang over the void.
    w.Box("Wall", {0, 1, 0}, {200, 2, 200});
    w.world.Step();
    auto blocked = w.spawner->TrySpawn(w.car);
    EXPECT_EQ(blocked.status, VehicleCheatSpawner::ResultStatus::Blocked);
    EXPECT_EQ(blocked.message, "Spawn blocked.");
    EXPECT_EQ(w.spawner->lastSpawned(), nullptr);
    EXPECT_TRUE(w.ci->allCars.empty());

    EXPECT_EQ(w.spawner->TrySpawn(Template{}).status, VehicleCheatSpawner::ResultStatus::Blocked);
    w.spawner->player = nullptr;
    EXPECT_EQ(w.spawner->TrySpawn(w.car).message, "Spawn blocked.");

    // Restricted: the area's message, or the spawner's own when the area has none.
    auto* tracker = w.world.Make("Tracker")->AddComponent<CheatRestrictionTracker>();
    w.spawner->restrictionTracker = tracker;
    GameObject* area = w.world.Make("Area");
    auto* a = area->AddComponent<CheatRestrictedArea>();
    auto* box = area->AddComponent<BoxCollider>();
    tracker->OnTriggerEnter(*box);
    EXPECT_EQ(w.spawner->TrySpawn(w.car).message, "Cheat not allowed here");
    a->message.clear();
    auto r = w.spawner->TrySpawn(w.car);
    EXPECT_EQ(r.status, VehicleCheatSpawner::ResultStatus::Restricted);
    EXPECT_EQ(r.message, "Cheats are not allowed here. Go outside.");
}

namespace {

// The lowest point of every collider of a vehicle (its wheels' rays aside).
float LowestCollider(GameObject* v) {
    float lowest = 1e9f;
    for (Collider* c : v->GetComponentsInChildren<Collider>(false))
        if (!c->isTrigger()) lowest = std::min(lowest, c->bounds().min().y);
    return lowest;
}

// The cheat vehicles have their origin at tyre contact: the spawner's 0.05 m lift sets each on its
// wheels, clear of the ground, and it settles to the height of the same vehicle parked on its
// ride height, without a drop.
TEST(VehicleCheatSpawner, TheCheatTemplatesStandOnTheirWheelsWhereTheyArePut) {
    struct Case {
        const char* cheat;
        const char* parked;
        float rideHeight;
    } cases[] = {{"CheatCar", "Car", 0.87f},
                 {"CheatAutoRickshaw", "AutoRickshaw", 0.72f},
                 {"CheatMotorbike", "Motorbike", 0.52f}};
    for (const Case& c : cases) {
        SpawnWorld w;
        Template cheat = Templates::Get(c.cheat);
        ASSERT_TRUE(cheat.valid()) << c.cheat;
        ASSERT_EQ(w.spawner->TrySpawn(cheat).status, VehicleCheatSpawner::ResultStatus::Success) << c.cheat;
        GameObject* v = w.spawner->lastSpawned();
        EXPECT_NEAR(v->transform()->position().y, 0.05f, 1e-4f) << c.cheat;
        EXPECT_GE(LowestCollider(v), 0.0f) << c.cheat << ": sunk into the ground";
        GameObject* parked = Instantiate(Templates::Get(c.parked), {20, c.rideHeight, 0}, Quaternion::identity());
        float fastestFall = 0;
        for (int i = 0; i < 150; ++i) {
            w.world.Step();
            fastestFall = std::max(fastestFall, -v->GetComponent<Rigidbody>()->velocity().y);
        }
        EXPECT_LT(fastestFall, 1.5f) << c.cheat << ": dropped onto its wheels";
        Transform* body = v->transform()->Find("Body");
        Transform* parkedBody = parked->transform()->Find("Body");
        ASSERT_TRUE(body && parkedBody) << c.cheat;
        EXPECT_NEAR(body->position().y, parkedBody->position().y, 0.03f) << c.cheat;
        EXPECT_GT(Vector3::Dot(v->transform()->up(), Vector3::up()), 0.98f) << c.cheat;
        for (WheelCollider* wheel : v->GetComponentsInChildren<WheelCollider>())
            EXPECT_TRUE(wheel->isGrounded()) << c.cheat << " " << wheel->gameObject()->name();
    }
}

}  // namespace
