/*
 * Instantiates the city's templates by name and checks what other code looks up on them: child
 * names, tags and, for the ragdoll, joints that hold. The first test runs through a table of
 * templates, while the second strikes one doll twice, with a pool-like reset in between.
 */
#include "support/TestWorld.h"

#include "platform/physics/CharacterJoint.h"
#include "platform/scene/Scene.h"
#include "support/RagdollStrike.h"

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
        // A null tag in the table means the tag is not checked, not that it must be empty.
        if (c.tag) {
            EXPECT_EQ(g->tag(), c.tag) << c.name;
        }
        for (const char* child : c.children) EXPECT_NE(g->transform()->Find(child), nullptr) << c.name << "/" << child;
        // Two instances are separate hierarchies.
        GameObject* h = Instantiate(Templates::Get(c.name), {9, 0, 5}, Quaternion::identity());
        // Comparing the first children catches a template that hands the same child objects to
        // both instances.
        EXPECT_NE(g->transform()->GetChild(0), h->transform()->GetChild(0));
    }
    world.Step(2);
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

// The doll a struck officer leaves: hit by a car at 25 m/s, it lands in one piece, and so it does
// again after its pool switched it off and set it up afresh.
TEST(CityTemplates, TheRagdollStruckByACarStaysInOnePieceEachTimeItIsUsed) {
    test::TestWorld world;
    test::AddStrikeGround(world);
    GameObject* doll = Instantiate(Templates::Get("Ragdoll"), {0, 0, 0}, Quaternion::identity());
    ASSERT_NE(doll, nullptr);
    // Seven body parts held together as one piece need six joints, one for each part but the
    // first.
    EXPECT_EQ(doll->GetComponentsInChildren<CharacterJoint>().size(), 6u);
    // The pose is saved before the first strike moves the parts. It is matched by child index, so
    // the order of the children must not change between uses.
    std::vector<std::pair<Vector3, Quaternion>> rest;
    for (int i = 0; i < doll->transform()->childCount(); ++i) {
        Transform* part = doll->transform()->GetChild(i);
        rest.emplace_back(part->localPosition(), part->localRotation());
    }
    for (int use = 0; use < 2; ++use) {
        // The second use happens 40 m along x, away from where the first one ended.
        const Vector3 at{use * 40.0f, 0, 0};
        if (use > 0) {
            // The pose is put back while the doll is off, so the joints come on with the parts
            // already in place. Since the saved pose is local, moving the root afterwards carries
            // the parts along.
            doll->SetActive(false);
            world.Step(3);
            for (int i = 0; i < doll->transform()->childCount(); ++i)
                doll->transform()->GetChild(i)->SetLocalPositionAndRotation(rest[static_cast<size_t>(i)].first,
                                                                            rest[static_cast<size_t>(i)].second);
            doll->transform()->SetPosition(at);
            doll->SetActive(true);
        }
        for (CharacterJoint* j : doll->GetComponentsInChildren<CharacterJoint>()) EXPECT_TRUE(j->isActing()) << use;
        Rigidbody* car = test::DriveCarInto(world, at);
        world.StepSeconds(3);
        Transform* hips = doll->transform()->Find("Hips");
        // Without this, a car that missed would leave the doll whole and the spread check below
        // would prove nothing.
        EXPECT_GT(hips->position().x, at.x + 3) << "use " << use << ": the car hit it";
        EXPECT_LT(test::PartSpread(doll), 2.0f) << "use " << use;
        // The car has to go before the next use, or it would still be driving about in the same
        // world.
        DestroyImmediate(car->gameObject());
    }
}

}  // namespace
}  // namespace kd
