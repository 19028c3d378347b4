// No-cheat areas and the tracker on the player: membership per area with contacts counted per
// collider, one announcement per change, the message look-up, and areas that go away.
#include <gtest/gtest.h>

#include <vector>

#include "phone/CheatRestrictedArea.h"
#include "phone/CheatRestrictionTracker.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

namespace {

struct AreaWorld {
    TestWorld world;
    GameObject* player = nullptr;
    CheatRestrictionTracker* tracker = nullptr;
    std::vector<bool> heard;

    AreaWorld() {
        player = world.Make("Player");
        auto* rb = player->AddComponent<Rigidbody>();
        rb->SetUseGravity(false);
        rb->SetIsKinematic(true);
        player->AddComponent<SphereCollider>()->SetRadius(0.3f);
        tracker = player->AddComponent<CheatRestrictionTracker>();
        tracker->RestrictedChanged.Subscribe([this](bool r) { heard.push_back(r); });
    }
    // An area with one trigger box per centre, each a child of the area (2 m cubes).
    CheatRestrictedArea* Area(const std::string& name, std::vector<Vector3> boxes, const std::string& message) {
        GameObject* a = world.Make(name);
        auto* area = a->AddComponent<CheatRestrictedArea>();
        area->message = message;
        for (Vector3 c : boxes) {
            GameObject* b = world.Make("Box", a->transform());
            b->transform()->SetPosition(c);
            auto* box = b->AddComponent<BoxCollider>();
            box->SetSize({2, 2, 2});
            box->SetIsTrigger(true);
        }
        return area;
    }
    void MoveTo(Vector3 p) {
        player->GetComponent<Rigidbody>()->MovePosition(p);
        world.Step(3);
    }
};

}  // namespace

TEST(CheatRestrictionTracker, AnAreaOfTwoBoxesCountsUntilTheLastIsLeft) {
    AreaWorld w;
    w.Area("Station", {{0, 0, 0}, {1.5f, 0, 0}}, "No cheats at the station");
    w.MoveTo({0.75f, 0, 0});  // in both boxes
    EXPECT_TRUE(w.tracker->IsRestricted());
    w.MoveTo({2.2f, 0, 0});  // left the first box, still in the second
    EXPECT_TRUE(w.tracker->IsRestricted());
    EXPECT_EQ(w.tracker->CurrentMessage(), "No cheats at the station");
    w.MoveTo({10, 0, 0});
    EXPECT_FALSE(w.tracker->IsRestricted());
    EXPECT_EQ(w.heard, (std::vector<bool>{true, false}));
}

TEST(CheatRestrictionTracker, OverlappingAreasAnnounceOnceInAndOnceOut) {
    AreaWorld w;
    w.Area("Quiet", {{0, 0, 0}}, "");
    w.Area("Loud", {{1.5f, 0, 0}}, "Loud area");
    w.MoveTo({-0.5f, 0, 0});
    EXPECT_TRUE(w.tracker->IsRestricted());
    EXPECT_EQ(w.tracker->CurrentMessage(), "");  // the only area has no message
    w.MoveTo({0.75f, 0, 0});
    EXPECT_EQ(w.tracker->CurrentMessage(), "Loud area");  // the first area with a message
    w.MoveTo({2.2f, 0, 0});
    EXPECT_TRUE(w.tracker->IsRestricted());
    w.MoveTo({10, 0, 0});
    EXPECT_EQ(w.heard, (std::vector<bool>{true, false}));
}

TEST(CheatRestrictionTracker, AnAreaSwitchedOffOrDestroyedAroundThePlayerIsLeft) {
    for (bool destroy : {false, true}) {
        AreaWorld w;
        CheatRestrictedArea* area = w.Area("Coach", {{0, 0, 0}}, "Not on the metro");
        w.MoveTo({0, 0, 0});
        ASSERT_TRUE(w.tracker->IsRestricted());
        if (destroy)
            Destroy(area->gameObject());
        else
            area->gameObject()->SetActive(false);
        w.world.Step(3);
        EXPECT_FALSE(w.tracker->IsRestricted()) << destroy;
        EXPECT_EQ(w.heard, (std::vector<bool>{true, false})) << destroy;
    }
}

TEST(CheatRestrictedArea, DefaultMessage) {
    TestWorld world;
    EXPECT_EQ(world.Make()->AddComponent<CheatRestrictedArea>()->Message(), "Cheat not allowed here");
}
