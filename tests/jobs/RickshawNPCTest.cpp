// The passenger on its own: health, the choice at a fork, the corner cut of a wander leg, getting
// out and walking off beside the road, and being stuck.
#include <gtest/gtest.h>

#include "jobs/JobFixture.h"

namespace kd {
namespace {

struct Passenger : ::testing::Test {
    test::TestWorld tw;
    test::JobScene s{tw};
    RickshawNPC* npc = nullptr;
    void SetUp() override {
        GameObject* g =
            Instantiate(Template("P", [] { return test::MakeTestPassenger(); }), {3, 0, 30}, Quaternion::identity());
        npc = g->GetComponent<RickshawNPC>();
        tw.Step();
    }
    Waypoint* Node(Vector3 at) {
        GameObject* g = tw.Make("Node");
        g->transform()->SetPosition(at);
        return g->AddComponent<Waypoint>();
    }
};

TEST_F(Passenger, HealthTakesTheSizeOfEveryHitAndDeathIsFinal) {
    struct Case {
        int hit;
        int health;
        bool dead;
    } hits[] = {{-30, 70, false}, {30, 40, false}, {45, 0, true}, {10, 0, true}};
    for (const Case& c : hits) {
        npc->TakeDamage(c.hit);
        EXPECT_EQ(npc->currentHealth, c.health) << c.hit;
        EXPECT_EQ(npc->isDead, c.dead) << c.hit;
    }
    // A dead passenger told to walk up stays put, and is hidden 10 s later.
    npc->ArmPickupWait(s.rickshaw->transform(), 4.8f, nullptr, npc->transform()->position());
    npc->BeginApproach();
    Vector3 at = npc->transform()->position();
    tw.StepSeconds(2);
    EXPECT_FALSE(npc->isApproaching);
    EXPECT_EQ(npc->transform()->position(), at);
    tw.StepSeconds(8.1f);
    EXPECT_FALSE(npc->gameObject()->activeSelf());
}

TEST_F(Passenger, AtAForkTheStraightestWayOnUnlessItLeadsBack) {
    Waypoint* prev = Node({0, 0, -10});
    Waypoint* cur = Node({0, 0, 0});
    Waypoint* left = Node({-10, 0, 2});
    Waypoint* ahead = Node({1, 0, 10});
    cur->nextWaypoints = {left, ahead};
    EXPECT_EQ(npc->PickNextFrom(cur, prev), ahead);
    // The successor back to where it came from is skipped while another exists.
    cur->nextWaypoints = {prev, left};
    EXPECT_EQ(npc->PickNextFrom(cur, prev), left);
    cur->nextWaypoints = {prev};
    EXPECT_EQ(npc->PickNextFrom(cur, prev), prev);
    cur->nextWaypoints.clear();
    EXPECT_EQ(npc->PickNextFrom(cur, prev), cur) << "a dead end keeps the node";
}

TEST_F(Passenger, AShortLegIsCutByAtMost45PerCentOfItsLength) {
    struct Case {
        float leg;
        float cut;
    } cases[] = {{2, 0.9f}, {10, 1.2f}};
    for (const Case& c : cases) {
        npc->useSidewalkOffset = false;
        npc->currentWp = Node({0, 0, 100});
        npc->nextWp = Node({0, 0, 100 + c.leg});
        npc->prevWp = nullptr;
        npc->RebuildSegment(false);
        ASSERT_EQ(npc->segmentCount(), 3) << c.leg;
        EXPECT_NEAR(npc->segmentPoint(0).z - 100, c.cut, 1e-3f) << c.leg;
        EXPECT_NEAR(100 + c.leg - npc->segmentPoint(1).z, c.cut, 1e-3f) << c.leg;
    }
}

TEST_F(Passenger, GettingOutOnTheRoadItWanders5Point5MetresBesideTheWaypoints) {
    // No navigation mesh here: the footpath point is the ground under it, so it wanders at once.
    std::vector<Ref<Waypoint>> road;
    for (Waypoint* w : s.road) road.emplace_back(w);
    npc->SupplyWaypointGraph(&road);
    npc->EnterVehiclePoseLock();
    npc->ExitVehicleResume({2, 0, 50}, {}, 0);
    EXPECT_FALSE(npc->isSeated);
    EXPECT_TRUE(npc->isWandering);
    EXPECT_EQ(npc->sidewalkSide, 1) << "it stood on the road's right";
    tw.StepSeconds(15);
    EXPECT_NEAR(npc->transform()->position().x, 5.5f, 0.6f);
}

TEST_F(Passenger, BlockedWhileWanderingItRebuildsItsLegFromWhereItStands) {
    std::vector<Ref<Waypoint>> road;
    for (Waypoint* w : s.road) road.emplace_back(w);
    npc->SupplyWaypointGraph(&road);
    npc->waypointReachDist = 0.05f;  // keep every point of the leg in the queue
    npc->BeginWanderFromNearest();
    ASSERT_TRUE(npc->isWandering);
    Vector3 first = npc->segmentPoint(0);
    // Walled in where it stands.
    Vector3 at = npc->transform()->position();
    for (Vector3 side : {Vector3::forward(), Vector3::back(), Vector3::left(), Vector3::right()}) {
        GameObject* wall = tw.Make("Wall");
        wall->transform()->SetPositionAndRotation(at + side * 0.7f + Vector3{0, 1, 0}, Quaternion::LookRotation(side));
        wall->AddComponent<BoxCollider>()->SetSize({3, 2, 0.2f});
    }
    tw.StepSeconds(2.2f);
    ASSERT_TRUE(npc->isWandering);
    Vector3 here = npc->transform()->position();
    EXPECT_GT(Vector3::Distance(first, here), 1.5f);
    EXPECT_LT(Vector3::Distance(npc->segmentPoint(0), here), 1.3f) << "the leg starts where it stands";
}

// Walking up to a kerb, the step aid lifts the passenger over it (a hop higher than the kerb), also
// when the kerb turns up in the way just after the aid found the way clear a metre on (here at
// z = 28.95, its edge 1.2 m ahead); without the aid the controller steps onto it.
TEST_F(Passenger, TheStepAidHopsOverAKerbAheadAlsoOneThatTurnsUpLate) {
    struct Case {
        bool aid;
        bool late;
        bool hops;
    } cases[] = {{true, false, true}, {false, false, false}, {true, true, true}};
    for (const Case& c : cases) {
        npc->transform()->SetPosition({3, 0, 30});
        tw.Step();
        GameObject* goal = tw.Make("Goal");
        goal->transform()->SetPosition({3, 0, 20});
        GameObject* kerb = tw.Make("Kerb");
        kerb->transform()->SetPosition({3, 0.06f, 25.45f});  // 0.12 m high, its edge at z = 27.95
        kerb->AddComponent<BoxCollider>()->SetSize({6, 0.12f, 5});
        kerb->SetActive(!c.late);
        npc->stepAssist = c.aid;
        npc->ArmPickupWait(goal->transform(), 0.6f, nullptr, npc->transform()->position());
        npc->BeginApproach();
        float top = 0;
        for (int i = 0; i < 60 * 6; ++i) {
            tw.Step();
            Vector3 p = npc->transform()->position();
            if (c.late && !kerb->activeSelf() && p.z <= 28.95f) kerb->SetActive(true);
            if (p.z < 27.95f) top = Mathf::Max(top, p.y);
        }
        EXPECT_LT(npc->transform()->position().z, 21) << c.aid << c.late << ": it walked on over the kerb";
        if (c.hops)
            EXPECT_GT(top, 0.24f) << c.aid << c.late;
        else
            EXPECT_LT(top, 0.24f) << c.aid << c.late;
        Destroy(goal);
        Destroy(kerb);
    }
}

}  // namespace
}  // namespace kd
