// Traffic cars driving whole roads with both AI components, on a flat ground: they stop for the
// player standing in their lane and go on when he steps aside, cars in opposite lanes pass each
// other at full speed, and at a four-way junction they take every turn it allows in their lane.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "city/TrafficFixture.h"
#include "platform/physics/CapsuleCollider.h"

namespace kd {
namespace {

using test::TestWorld;
using test::TrafficScene;

// A two-way road along z: nodes every 20 m, facing the way of travel, 4.4 m lane width as in
// the city (lane points 1.1 to 2.0 m left of the centre line).
struct TwoWayRoad {
    TestWorld tw;
    TrafficScene scene{tw, {60, 0, 0}};
    TrafficSpawner* spawner = tw.Make("Spawner")->AddComponent<TrafficSpawner>();
    std::vector<Waypoint*> north, south;

    TwoWayRoad() {
        for (int i = 0; i <= 15; ++i) north.push_back(scene.Node({0, 0, 20.0f * i}, 0, 4.4f));
        for (int i = 15; i >= 0; --i) south.push_back(scene.Node({0, 0, 20.0f * i}, 180, 4.4f));
        for (auto* chain : {&north, &south})
            for (size_t i = 0; i + 1 < chain->size(); ++i) (*chain)[i]->nextWaypoints.emplace_back((*chain)[i + 1]);
    }

    // A live car on the first node of a chain, set up as the traffic builder sets the city's.
    GameObject* Car(const std::vector<Waypoint*>& chain, int from, float lane) {
        GameObject* car = test::MakeTrafficCar();
        Waypoint* w = chain[static_cast<size_t>(from)];
        const Vector3 at = w->transform()->position() - w->transform()->right() * lane;
        car->transform()->SetPositionAndRotation(at, w->transform()->rotation());
        car->GetComponent<Rigidbody>()->SetPosition(at);
        car->GetComponent<Rigidbody>()->SetRotation(w->transform()->rotation());
        auto* d = car->GetComponent<CarNavigatorScript>();
        d->obstacleMask = (1 << LayerMask::Car) | (1 << LayerMask::Player) | (1 << LayerMask::NPC);
        d->laneHalfWidth = 1.0f;
        d->frontSideWidth = 1.0f;
        auto* nav = car->GetComponent<CarWaypointNavigator>();
        nav->SetEnabled(false);
        nav->currentWaypoint = w;
        nav->removeCarDistance = 800;
        nav->disableMeshDistance = 650;
        nav->BindRuntime(spawner, scene.player->transform());
        nav->SetEnabled(true);
        spawner->activeCars.emplace_back(car);
        return car;
    }
};

// A four-way junction built as the city builds one: four 5 m two-way roads meet at the origin;
// each arm has a chain of nodes towards the junction and one away from it, every 20 m from 6 m
// out (clear of the crossing roads' footpaths), 4.4 m lane width. The last node in links to the
// first node out of every other arm: left, straight on and right, no turning back.
struct Junction {
    static constexpr float kStart = 46, kClear = 6;
    TestWorld tw;
    TrafficScene scene{tw, {80, 0, 80}};
    TrafficSpawner* spawner = tw.Make("Spawner")->AddComponent<TrafficSpawner>();
    std::array<std::vector<Waypoint*>, 4> in, out;  // by arm: 0 north, 1 east, 2 south, 3 west

    static Vector3 Arm(int k) { return Quaternion::Euler(0, 90.0f * k, 0) * Vector3::forward(); }

    Junction() {
        for (int k = 0; k < 4; ++k) {
            for (float d : {kStart, 26.0f, kClear}) in[k].push_back(scene.Node(Arm(k) * d, 90.0f * k + 180, 4.4f));
            for (float d : {kClear, 26.0f, kStart}) out[k].push_back(scene.Node(Arm(k) * d, 90.0f * k, 4.4f));
            for (auto* chain : {&in[k], &out[k]})
                for (size_t i = 0; i + 1 < chain->size(); ++i) {
                    (*chain)[i]->nextWaypoints.emplace_back((*chain)[i + 1]);
                    (*chain)[i + 1]->previousWaypoint = (*chain)[i];
                }
        }
        for (int k = 0; k < 4; ++k)
            for (int m = 0; m < 4; ++m)
                if (m != k) in[k].back()->nextWaypoints.emplace_back(out[m].front());
    }

    // A live car on the first node in of an arm, in its lane, set up as the city's.
    GameObject* Car(int arm) {
        GameObject* car = test::MakeTrafficCar();
        Waypoint* w = in[arm].front();
        const Vector3 at = w->transform()->position() - w->transform()->right() * 1.55f;
        car->transform()->SetPositionAndRotation(at, w->transform()->rotation());
        car->GetComponent<Rigidbody>()->SetPosition(at);
        car->GetComponent<Rigidbody>()->SetRotation(w->transform()->rotation());
        auto* d = car->GetComponent<CarNavigatorScript>();
        d->obstacleMask = (1 << LayerMask::Car) | (1 << LayerMask::Player) | (1 << LayerMask::NPC);
        d->laneHalfWidth = 1.0f;
        d->frontSideWidth = 1.0f;
        auto* nav = car->GetComponent<CarWaypointNavigator>();
        nav->SetEnabled(false);
        nav->currentWaypoint = w;
        nav->removeCarDistance = 800;
        nav->disableMeshDistance = 650;
        nav->BindRuntime(spawner, scene.player->transform());
        nav->SetEnabled(true);
        spawner->activeCars.emplace_back(car);
        return car;
    }
};

// Signed offset of p from the centre line of a road running along dir through the origin,
// negative on the left of the way of travel.
float Offset(Vector3 p, Vector3 dir) { return Vector3::Dot({p.x, 0, p.z}, Vector3(dir.z, 0, -dir.x)); }

// One car driven through the junction from an arm in on a given exit (the junction's other ways
// closed for the run), with what it did on the way: whether it took an arc, and its signed
// offsets from the centre line of the road it was on, outside the crossing (more than `clear`
// metres out along that road) and once settled (more than 14 m out, clear of the corner).
struct JunctionRun {
    bool through = false, onArc = false;
    float sideMax = -10, sideMin = 10, laneMax = -10, laneMin = 10;
    float endSpeed = 0, endHeadingError = 180;

    JunctionRun(int arm, int exitArm, float clear) {
        Junction j;
        Waypoint* last = j.in[arm].back();
        last->nextWaypoints.clear();
        last->nextWaypoints.emplace_back(j.out[exitArm].front());
        GameObject* car = j.Car(arm);
        auto* nav = car->GetComponent<CarWaypointNavigator>();
        const Vector3 inDir = -Junction::Arm(arm), outDir = Junction::Arm(exitArm);
        for (int f = 0; f < 60 * 20 && !through; ++f) {
            j.tw.Step();
            const Vector3 p = car->transform()->position();
            onArc |= nav->usingArc;
            const float before = -Vector3::Dot(p, inDir), after = Vector3::Dot(p, outDir);
            if (before <= clear && after <= clear) continue;
            const bool entering = before > clear;
            const float side = Offset(p, entering ? inDir : outDir);
            sideMax = std::max(sideMax, side);
            sideMin = std::min(sideMin, side);
            if ((entering ? before : after) > 14) {
                laneMax = std::max(laneMax, side);
                laneMin = std::min(laneMin, side);
            }
            through = after > 30;
        }
        Vector3 heading = car->transform()->forward();
        heading.y = 0;
        endHeadingError = Vector3::Angle(heading, outDir);
        endSpeed = car->GetComponent<Rigidbody>()->velocity().magnitude();
    }
};

struct Turn {
    const char* name;
    int exitFromApproach;  // the exit arm, counted clockwise seen from above from the arm come in on
    bool arc;
};
// Coming in from the north (heading south), east is on the left and west on the right.
constexpr Turn kTurns[] = {{"left", 1, true}, {"straight on", 2, false}, {"right", 3, true}};

// From each of the four arms, each turn the junction allows: the car keeps to the lane band
// (1.1 to 2.0 m left, with a little play) away from the corner, never has its centre over the
// centre line or past the kerb of the road it is on outside the crossing (a left turn once cut
// across the corner of the block onto the footpath, a right turn over the centre line at the
// junction's mouth), takes the corner on its arc, and leaves along the left lane of the road it
// turned into at cruising speed.
TEST(TrafficDriving, AtAFourWayJunctionEveryTurnIsTakenInLane) {
    for (int arm = 0; arm < 4; ++arm)
        for (const Turn& turn : kTurns) {
            SCOPED_TRACE(std::string(turn.name) + " from arm " + std::to_string(arm));
            const JunctionRun run(arm, (arm + turn.exitFromApproach) % 4, Junction::kClear);
            ASSERT_TRUE(run.through) << "not 30 m down the exit road in 20 s";
            EXPECT_LT(run.sideMax, 0.0f) << "over the centre line";
            EXPECT_GT(run.sideMin, -2.5f) << "past the kerb";
            EXPECT_LE(run.laneMax, -0.8f);
            EXPECT_GE(run.laneMin, -2.3f);
            EXPECT_EQ(run.onArc, turn.arc);
            EXPECT_LT(run.endHeadingError, 8.0f);
            EXPECT_GT(run.endSpeed, 5.0f) << "slowed or stopped after the turn";
        }
}

// Two cars whose ways run through each other (as two cars turning into the same road from
// opposite arms of a junction did in the city, on converging arcs) come to stand nose to nose
// and hold each other up for good: neither moves while the other stands in its probe. The player
// is 117 m off, looking away, so each jam ends in a re-route in place, which cannot untie the
// knot: the jam rule must then give them back to the pool (a car left in play drives on).
TEST(TrafficDriving, TwoCarsStandingNoseToNoseDoNotStandThereForever) {
    TwoWayRoad road;
    road.scene.player->transform()->SetRotation(Quaternion::Euler(0, 180, 0));
    // A wrong-way track down the northbound lane, lane points on its nodes.
    std::vector<Vector3> wrongWay;
    for (int i = 8; i >= 0; --i) wrongWay.push_back({-1.55f, 0, 15.0f * i});
    std::vector<Waypoint*> track = road.scene.Chain(wrongWay);
    for (Waypoint* w : track) w->transform()->SetRotation(Quaternion::Euler(0, 180, 0));
    GameObject* up = road.Car(road.north, 4, 1.55f);  // z = 80, heading north
    GameObject* down = road.Car(track, 1, 0);         // z = 105, heading south in the same lane
    road.tw.StepSeconds(15);
    for (GameObject* car : {up, down}) {
        ASSERT_TRUE(car->activeSelf());
        EXPECT_LT(car->GetComponent<Rigidbody>()->velocity().magnitude(), 0.5f) << car->name();
    }
    const float gap = down->transform()->position().z - up->transform()->position().z;
    EXPECT_GT(gap, 4.0f) << "they ran into each other";
    EXPECT_LT(gap, 8.0f) << "they never came close";
    road.tw.StepSeconds(45);
    EXPECT_GE(road.spawner->returnedStuck, 1);
    for (GameObject* car : {up, down}) {
        if (car->activeSelf()) {
            EXPECT_GT(std::fabs(car->transform()->position().z - 92), 15.0f) << car->name() << " did not drive on";
        }
    }
}

TEST(TrafficDriving, StopsShortOfThePlayerInItsLaneAndGoesOnWhenHeStepsAside) {
    TwoWayRoad road;
    GameObject* car = road.Car(road.north, 0, 1.55f);
    GameObject* p = road.scene.player;
    p->SetLayer(LayerMask::Player);
    p->transform()->SetPosition({-1.55f, 0, 60});
    auto* cap = p->AddComponent<CapsuleCollider>();
    cap->SetRadius(0.35f);
    cap->SetHeight(1.8f);
    cap->SetCenter({0, 0.9f, 0});
    road.tw.StepSeconds(14);
    auto* rb = car->GetComponent<Rigidbody>();
    const float gap = 60 - car->transform()->position().z;
    EXPECT_LT(rb->velocity().magnitude(), 0.3f);
    EXPECT_GT(gap, 2.0f + 0.35f);  // its front (2 m ahead of the origin) short of him
    EXPECT_LT(gap, 7.0f);

    p->transform()->SetPosition({4.5f, 0, 60});  // onto the far footpath
    road.tw.StepSeconds(6);
    EXPECT_GT(car->transform()->position().z, 70);
}

TEST(TrafficDriving, CarsInOppositeLanesPassAtFullSpeed) {
    TwoWayRoad road;
    GameObject* up = road.Car(road.north, 2, 1.1f);
    GameObject* down = road.Car(road.south, 10, 1.1f);  // at z = 100; 1.1 m is the nearest the lanes come
    float slowest = 1e9f;
    bool passed = false;
    for (int i = 0; i < 60 * 12; ++i) {
        road.tw.Step();
        const float dz = down->transform()->position().z - up->transform()->position().z;
        if (dz < 30 && dz > -10) {
            slowest = std::min({slowest, up->GetComponent<CarNavigatorScript>()->currentSpeed,
                                down->GetComponent<CarNavigatorScript>()->currentSpeed});
        }
        if (dz < -10) passed = true;
    }
    EXPECT_TRUE(passed);
    EXPECT_GT(slowest, 6.3f);
}

}  // namespace
}  // namespace kd
