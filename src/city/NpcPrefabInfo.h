#pragma once
// One entry of the pedestrian spawner's pools: a template and how many instances it makes.
#include <string>

#include "platform/scene/Scene.h"

namespace kd {

struct NpcPrefabInfo {
    std::string npcType;  // used in the names of the instances
    Template prefab;
    int count = 1;
};

}  // namespace kd
