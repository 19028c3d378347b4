#pragma once
// A flat walkable square with ground under it, a player and a kill counter: the pieces the
// pedestrian, bystander and voice tests build their scenes from. People come from the game's own
// templates ("Pedestrian", "BeachPedestrian").
#include <gtest/gtest.h>

#include "city/KillReporter.h"
#include "city/NPCNavigator.h"
#include "city/NPCWaypointNavigator.h"
#include "city/Waypoint.h"
#include "platform/nav/NavMesh.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Rigidbody.h"
#include "support/TestWorld.h"

namespace kd::test {

// Counts the kills the bodies report.
class KillCounter : public Component, public KillReporter {
public:
    int kills = 0;
    void RegisterKill() override { ++kills; }
};

struct PedestrianScene {
    TestWorld& tw;
    GameObject* player = nullptr;
    KillCounter* kills = nullptr;

    // A walkable square of the given half size (metres) around the origin, coarse cells for speed.
    explicit PedestrianScene(TestWorld& w, float half = 40, Vector3 playerAt = {0, 0, -30}) : tw(w) {
        NavMeshBuildInput in;
        in.settings.cellSize = 0.3f;
        in.settings.tileSize = 64;
        in.AddQuad({-half, -half}, {half, half}, 0);
        std::string error;
        EXPECT_TRUE(NavMesh::Build(in, &error)) << error;
        GameObject* g = tw.Make("Ground");
        g->SetLayer(LayerMask::Ground);
        g->transform()->SetPosition({0, -0.5f, 0});
        g->AddComponent<BoxCollider>()->SetSize({2000, 1, 2000});
        player = tw.Make("Player");
        player->SetTag("Player");
        player->SetLayer(LayerMask::Player);
        auto* c = player->AddComponent<CapsuleCollider>();
        c->SetRadius(0.3f);
        c->SetHeight(1.8f);
        c->SetCenter({0, 0.9f, 0});
        auto* rb = player->AddComponent<Rigidbody>();
        rb->SetIsKinematic(true);
        player->transform()->SetPosition(playerAt);
        kills = tw.Make("Kills")->AddComponent<KillCounter>();
    }

    // A pedestrian of the game's template, placed and switched on, its walker not started.
    NPCNavigator* Pedestrian(Vector3 at, const char* templ = "Pedestrian") {
        GameObject* g = Instantiate(Templates::Get(templ), at, Quaternion::identity());
        return g ? g->GetComponent<NPCNavigator>() : nullptr;
    }
    // A node facing along yaw; width 0 puts its lane point on the node.
    Waypoint* Node(Vector3 at, float yaw = 0) {
        GameObject* g = tw.Make("Waypoint");
        g->transform()->SetPositionAndRotation(at, Quaternion::Euler(0, yaw, 0));
        auto* w = g->AddComponent<Waypoint>();
        w->waypointWidth = 0;
        return w;
    }
    static void Link(Waypoint* a, Waypoint* b) {
        a->nextWaypoints.emplace_back(b);
        if (!b->previousWaypoint) b->previousWaypoint = a;
    }
};

}  // namespace kd::test
