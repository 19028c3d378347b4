#include "support/TestWorld.h"

#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

namespace kd {
namespace {

TEST(CityTemplates, EachMakesItsNamedChildren) {
    test::TestWorld world;
    struct Case {
        const char* name;
        const char* tag;
        std::vector<const char*> children;
    };
    const std::vector<const char*> car = {"Body",           "DriverSeat",    "ExitPoint", "ExitPointLeft",
                                          "ExitPointRight", "ExitPointRear", "WheelFL",   "WheelRR"};
    std::vector<const char*> police = car;
    police.push_back("SirenSource");
    const Case cases[] = {
        {"TrafficCar", nullptr, car},
        {"PoliceCar", "Car", police},
        {"Pedestrian", "NPC", {"Body"}},
        {"BeachPedestrian", "NPC", {"Body"}},
        {"Passenger", "NPC", {"Body", "Head"}},
        {"Officer", "Police", {"Hips", "Spine", "Head", "GunPoint"}},
        {"MoneyNote", nullptr, {"Visual"}},
        {"Ragdoll", nullptr, {"Hips", "Spine", "Head", "LeftArm", "RightArm", "LeftLeg", "RightLeg"}},
        {"Marker", nullptr, {"Beam"}},
        {"Arrow", nullptr, {"Visual"}},
    };
    for (const Case& c : cases) {
        GameObject* g = Instantiate(Templates::Get(c.name), {5, 0, 5}, Quaternion::identity());
        ASSERT_NE(g, nullptr) << c.name;
        if (c.tag) {
            EXPECT_EQ(g->tag(), c.tag) << c.name;
        }
        for (const char* child : c.children) EXPECT_NE(g->transform()->Find(child), nullptr) << c.name << "/" << child;
        // Two instances are separate hierarchies.
        GameObject* h = Instantiate(Templates::Get(c.name), {9, 0, 5}, Quaternion::identity());
        EXPECT_NE(g->transform()->GetChild(0), h->transform()->GetChild(0));
    }
    world.Step(2);
}

}  // namespace
}  // namespace kd
