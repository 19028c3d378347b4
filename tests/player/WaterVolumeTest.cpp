// Water volumes: where the surface comes from, the trigger they make of their box, and who hears
// of contacts (the player's swim system, vehicles through their hooks, nobody else).
#include <gtest/gtest.h>

#include <vector>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "player/SwimSystem.h"
#include "player/VehicleWaterContact.h"
#include "player/WaterVolume.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

TEST(WaterVolume, SurfaceFromTheObjectTheBoxTopOrTheScene) {
    struct Case {
        bool autoCalculate, fromTransform;
        float expected;
    } cases[] = {
        {true, true, 3},      // the object's own height
        {true, false, 3.5f},  // the top of the box
        {false, true, -7},    // the scene's value stays
    };
    for (const Case& c : cases) {
        TestWorld world;
        GameObject* g = world.Make("Water");
        g->SetActive(false);
        g->transform()->SetPosition({0, 3, 0});
        auto* box = g->AddComponent<BoxCollider>();
        box->SetCenter({0, -0.5f, 0});
        box->SetSize({4, 2, 4});  // world y from 1.5 to 3.5
        auto* v = g->AddComponent<WaterVolume>();
        v->autoCalculateSurfaceY = c.autoCalculate;
        v->surfaceFromTransformY = c.fromTransform;
        v->waterSurfaceY = -7;
        g->SetActive(true);
        EXPECT_NEAR(v->waterSurfaceY, c.expected, 1e-5f) << c.autoCalculate << c.fromTransform;
        EXPECT_TRUE(box->isTrigger());
    }
}

namespace {
// A vehicle's water behaviour that writes down what it is told.
struct HeardWater : Component, VehicleWaterContact {
    std::vector<std::string>* heard = nullptr;
    void OnWaterEnterOrStay(GameObject* o, float y) override {
        if (heard->empty() || heard->back() != "car in " + o->name()) heard->push_back("car in " + o->name());
        EXPECT_FLOAT_EQ(y, 1);
    }
    void OnWaterExit(GameObject* o) override { heard->push_back("car out " + o->name()); }
};
}  // namespace

TEST(WaterVolume, TellsThePlayerAndVehiclesButNotOtherBodies) {
    TestWorld world;
    std::vector<std::string> heard;

    GameObject* water = world.Make("Water");
    water->transform()->SetPosition({0, 1, 0});
    auto* box = water->AddComponent<BoxCollider>();
    box->SetSize({10, 4, 10});
    box->SetCenter({0, -2, 0});
    water->AddComponent<WaterVolume>();

    auto body = [&](const std::string& name, const std::string& tag, Vector3 at) {
        GameObject* g = world.Make(name);
        g->SetTag(tag);
        g->transform()->SetPosition(at);
        auto* rb = g->AddComponent<Rigidbody>();
        rb->SetUseGravity(false);
        g->AddComponent<SphereCollider>()->SetRadius(0.3f);
        return g;
    };
    GameObject* player = body("Player", "Player", {0, 0, 0});
    SwimSystem* swim = player->AddComponent<SwimSystem>();
    // A swim system on a body not tagged "Player" is not told.
    GameObject* stranger = body("Stranger", "Untagged", {2, 0, 0});
    SwimSystem* strangerSwim = stranger->AddComponent<SwimSystem>();
    // A vehicle's collider sits below its root tagged "Car".
    GameObject* car = world.Make("Car");
    car->SetTag("Car");
    car->transform()->SetPosition({-2, 0, 0});
    car->AddComponent<Rigidbody>()->SetUseGravity(false);
    car->AddComponent<HeardWater>()->heard = &heard;
    GameObject* hull = world.Make("Hull", car->transform());
    hull->AddComponent<BoxCollider>();

    world.Step(3);
    EXPECT_EQ(swim->waterContacts, 1);
    EXPECT_TRUE(swim->isInWater);
    EXPECT_FLOAT_EQ(swim->targetSurfaceY, 1);
    EXPECT_EQ(strangerSwim->waterContacts, 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"car in Hull"}));

    car->GetComponent<Rigidbody>()->SetPosition({-30, 0, 0});
    player->GetComponent<Rigidbody>()->SetPosition({30, 0, 0});
    world.Step(3);
    EXPECT_EQ(swim->waterContacts, 0);
    EXPECT_EQ(heard, (std::vector<std::string>{"car in Hull", "car out Hull"}));
}
