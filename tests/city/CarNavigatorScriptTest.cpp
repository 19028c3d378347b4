#include <gtest/gtest.h>

#include "city/TrafficFixture.h"
#include "platform/scene/Time.h"

namespace kd {
namespace {

using test::TestWorld;
using test::TrafficScene;

struct Road {
    TestWorld tw;
    TrafficScene scene{tw};
    TrafficSpawner* spawner = tw.Make("Spawner")->AddComponent<TrafficSpawner>();

    // A live AI car at x facing +z, in the spawner's live list; its route follower is off so
    // only the driver acts.
    CarNavigatorScript* Car(Vector3 at, bool listed = true) {
        GameObject* car = test::MakeTrafficCar();
        car->transform()->SetPosition(at);
        car->GetComponent<Rigidbody>()->SetPosition(at);
        car->GetComponent<CarWaypointNavigator>()->SetEnabled(false);
        auto* d = car->GetComponent<CarNavigatorScript>();
        d->currentDestination = at + Vector3{0, 0, 500};
        if (listed) spawner->activeCars.emplace_back(car);
        return d;
    }
};

// Following a stopped car: it never closes inside the minimum gap and ends up waiting behind it.
TEST(CarNavigatorScript, StopsBehindAStoppedCarAndReportsWaiting) {
    Road r;
    CarNavigatorScript* leader = r.Car({0, 0, 20});
    leader->moveSpeed = 0;
    leader->currentSpeed = 0;
    CarNavigatorScript* follower = r.Car({0, 0, 0});
    follower->obstacleMask = 1 << LayerMask::Building;  // the leader alone governs the speed
    float minGap = 1e9f;
    for (int i = 0; i < 60 * 25; ++i) {
        r.tw.Step();
        float gap = 0, speed = 0;
        ASSERT_TRUE(follower->FindLeaderAhead(gap, speed));
        minGap = std::min(minGap, gap);
    }
    float gap = 0, speed = 0;
    follower->FindLeaderAhead(gap, speed);
    EXPECT_GT(minGap, follower->idmMinGap - 0.3f);
    EXPECT_LE(gap, follower->idmMinGap + 0.35f);
    EXPECT_LT(follower->GetComponent<Rigidbody>()->velocity().magnitude(), 0.35f);
    EXPECT_TRUE(follower->waitingForFront);
}

// From standing, 12 m behind a stopped car that both the following model and the probe see (as
// in a queue at a knot): it closes up and waits at the probe's stop distance, not crawling on at
// a few cm/s for good.
TEST(CarNavigatorScript, FromStandingItClosesUpOnAStoppedCarItsProbeSees) {
    Road r;
    CarNavigatorScript* leader = r.Car({0, 0, 16});
    leader->moveSpeed = 0;
    leader->currentSpeed = 0;
    CarNavigatorScript* follower = r.Car({0, 0, 0});
    follower->currentSpeed = 0;
    r.tw.StepSeconds(20);
    const float gap = 16 - follower->transform()->position().z - 4;  // bumper to bumper
    EXPECT_LT(gap, 3.5f) << "still crawling toward the car ahead";
    EXPECT_GT(gap, 0.5f);
    EXPECT_TRUE(follower->waitingForFront);
}

TEST(CarNavigatorScript, OnlyCarsAheadInTheLaneCorridorLead) {
    struct Case {
        Vector3 other;
        bool listed;
        bool leads;
    };
    const Case cases[] = {{{3.1f, 0, 10}, true, false},
                          {{2.9f, 0, 10}, true, true},
                          {{0, 0, -8}, true, false},
                          {{0, 0, 23}, true, false},
                          {{0, 0, 10}, false, false}};
    for (const Case& c : cases) {
        Road r;
        CarNavigatorScript* me = r.Car({0, 0, 0});
        r.Car(c.other, c.listed);
        r.tw.Step();
        float gap = 0, speed = 0;
        EXPECT_EQ(me->FindLeaderAhead(gap, speed), c.leads) << c.other.x << ", " << c.other.z;
        if (c.leads) {
            EXPECT_NEAR(gap, c.other.z - 1.5f, 0.3f);
        }
    }
}

// A wall ahead, as a sweep distance: at the stop distance the car stops, halfway the cap halves,
// at the probe's reach nothing changes.
TEST(CarNavigatorScript, TheProbeScalesTheSpeedCapWithDistance) {
    struct Case {
        float hitAt;
        float target;
        bool waiting;
    };
    const Case cases[] = {{2.4f, 0, true}, {11.2f, 3.25f, false}, {25, 6.5f, false}};
    for (const Case& c : cases) {
        Road r;
        CarNavigatorScript* me = r.Car({0, 0, 0}, false);
        me->useIDMFollowing = false;
        // The sweep starts 1 m ahead with a 1.1 m sphere: its front touches the wall's face at hitAt.
        GameObject* wall = r.tw.Make("Wall");
        const float face = 1 + 1.1f + c.hitAt;
        wall->transform()->SetPosition({0, 0.5f, face + 0.25f});
        wall->AddComponent<BoxCollider>()->SetSize({1, 1, 0.5f});
        r.tw.Step();
        me->FixedUpdate();
        EXPECT_NEAR(me->targetSpeed, c.target, 0.1f) << c.hitAt;
        EXPECT_EQ(me->waitingForFront, c.waiting) << c.hitAt;
    }
}

TEST(CarNavigatorScript, TheProbeIgnoresItsOwnBodyThingsBehindAndThingsAside) {
    struct Case {
        const char* what;
        Vector3 at;
        bool own;
    };
    const Case cases[] = {
        {"own bumper", {0, 0.5f, 3}, true}, {"behind", {0, 0.5f, -0.2f}, false}, {"aside", {1.5f, 0.5f, 8}, false}};
    for (const Case& c : cases) {
        Road r;
        CarNavigatorScript* me = r.Car({0, 0, 0}, false);
        GameObject* thing = r.tw.Make(c.what, c.own ? me->transform() : nullptr);
        thing->transform()->SetPosition(c.at);
        thing->AddComponent<BoxCollider>()->SetSize({0.4f, 1, 0.4f});
        r.tw.Step();
        float nearest = 0;
        EXPECT_FALSE(me->ProbeForward(nearest)) << c.what;
    }
}

// Standing still (both speeds under the gate) the car cannot spin in place, unless it settles.
TEST(CarNavigatorScript, AStandingCarTurnsOnlyWhileSettling) {
    for (bool settle : {false, true}) {
        Road r;
        CarNavigatorScript* me = r.Car({0, 0, 0}, false);
        me->moveSpeed = 0;
        me->currentSpeed = 0;
        me->currentDestination = {20, 0, 0};
        me->settleTimer = 0;
        if (settle) me->InitializeHeading(Vector3::forward(), 2.0f);
        r.tw.StepSeconds(1);
        const float yaw = me->transform()->eulerAngles().y;
        if (settle) {
            EXPECT_NEAR(yaw, 90, 5);
        } else {
            EXPECT_NEAR(Mathf::DeltaAngle(yaw, 0), 0, 0.5f);
        }
    }
}

TEST(CarNavigatorScript, CruisesAtTheCapAndTurnsTowardItsDestination) {
    Road r;
    CarNavigatorScript* me = r.Car({0, 0, 0}, false);
    me->currentDestination = {30, 0, 30};
    r.tw.StepSeconds(2);
    EXPECT_NEAR(me->currentSpeed, 6.5f, 0.3f);
    EXPECT_NEAR(me->transform()->eulerAngles().y, 45, 8);
}

}  // namespace
}  // namespace kd
