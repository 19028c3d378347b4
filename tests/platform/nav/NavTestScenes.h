#pragma once
// Small geometry for navigation tests, and a helper that builds a world from it.
#include "platform/nav/NavCrowd.h"
#include "platform/nav/NavMeshBuilder.h"
#include "platform/nav/NavMeshWorld.h"

#include <gtest/gtest.h>

#include <memory>

namespace kd::navtest {

inline std::unique_ptr<NavMeshWorld> BuildWorld(const NavMeshBuildInput& input) {
    NavMeshBakedData data;
    std::string error;
    if (!NavMeshBuilder::Build(input, data, &error)) {
        ADD_FAILURE() << error;
        return nullptr;
    }
    auto world = NavMeshWorld::Create(data, &error);
    if (!world) ADD_FAILURE() << error;
    return world;
}

// Small tiles so that even these little scenes cross tile borders.
inline NavMeshBuildInput Input() {
    NavMeshBuildInput in;
    in.settings.tileSize = 64;
    return in;
}

// A 40 x 40 m plane with a 30 m long, 3 m high wall along z through its middle.
inline NavMeshBuildInput PlaneWithWall() {
    NavMeshBuildInput in = Input();
    in.AddQuad({-20, -20}, {20, 20}, 0);
    in.AddBox({0, 1.5f, 0}, {1, 3, 30}, NavArea::NotWalkable);
    return in;
}

// A corridor 4 m wide along x from -15 to 15, walled on both sides.
inline NavMeshBuildInput Corridor() {
    NavMeshBuildInput in = Input();
    in.AddQuad({-15, -2}, {15, 2}, 0);
    return in;
}

}  // namespace kd::navtest
