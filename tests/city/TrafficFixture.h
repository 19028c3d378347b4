#pragma once
// A flat ground, a player, hand-placed road waypoints and a small traffic car: the pieces the
// traffic tests build their scenes from.
#include <vector>

#include "city/CarNavigatorScript.h"
#include "city/CarWaypointNavigator.h"
#include "city/TrafficSpawner.h"
#include "city/Waypoint.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "support/TestWorld.h"

namespace kd::test {

struct TrafficScene {
    TestWorld& tw;
    GameObject* player = nullptr;

    explicit TrafficScene(TestWorld& w, Vector3 playerAt = {}) : tw(w) {
        GameObject* g = tw.Make("Ground");
        g->SetLayer(LayerMask::Ground);
        g->transform()->SetPosition({0, -0.5f, 0});
        g->AddComponent<BoxCollider>()->SetSize({2000, 1, 2000});
        player = tw.Make("Player");
        player->SetTag("Player");
        player->transform()->SetPosition(playerAt);
    }

    // A node facing along yaw (degrees about up); width 0 puts its lane point on the node itself.
    Waypoint* Node(Vector3 at, float yaw = 0, float width = 0) {
        GameObject* g = tw.Make("Waypoint");
        g->transform()->SetPositionAndRotation(at, Quaternion::Euler(0, yaw, 0));
        auto* w = g->AddComponent<Waypoint>();
        w->waypointWidth = width;
        return w;
    }
    // Nodes joined one after another.
    std::vector<Waypoint*> Chain(const std::vector<Vector3>& points) {
        std::vector<Waypoint*> out;
        for (Vector3 p : points) {
            Waypoint* w = Node(p);
            if (!out.empty()) {
                out.back()->nextWaypoints.emplace_back(w);
                w->previousWaypoint = out.back();
            }
            out.push_back(w);
        }
        return out;
    }
};

// A traffic car: a 1.8 x 1 x 4 m box on the car layer with its origin at the bottom, a rigid
// body, optionally the two AI components, a driver seat and a visible body.
inline GameObject* MakeTrafficCar(bool ai = true, bool seat = true) {
    GameObject* root = GameObject::Create("TrafficCar");
    root->SetLayer(LayerMask::Car);
    auto* box = root->AddComponent<BoxCollider>();
    box->SetSize({1.8f, 1.0f, 4.0f});
    box->SetCenter({0, 0.55f, 0});
    root->AddComponent<Rigidbody>()->SetMass(1000);
    GameObject* body = GameObject::Create("Body", root->transform());
    body->AddComponent<MeshRenderer>();
    if (seat) GameObject::Create("DriverSeat", root->transform())->transform()->SetLocalPosition({0.4f, 0.9f, 0.1f});
    if (ai) {
        root->AddComponent<CarNavigatorScript>();
        root->AddComponent<CarWaypointNavigator>();
    }
    return root;
}

inline Template TrafficCarTemplate(bool ai = true, bool seat = true) {
    return Template("TestTrafficCar", [ai, seat] { return MakeTrafficCar(ai, seat); });
}

}  // namespace kd::test
