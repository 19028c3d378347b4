// Traffic cars driving whole roads with both AI components, on a flat ground: they stop for the
// player standing in their lane and go on when he steps aside, and cars in opposite lanes pass
// each other at full speed.
#include <gtest/gtest.h>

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
