#pragma once
// One entry of the traffic spawner's car list: a car template and how many of it the pool holds.
#include <string>

#include "platform/scene/Scene.h"

namespace kd {

struct CarPrefabInfo {
    std::string carType;  // a label for the author; nothing reads it
    Template prefab;
    int count = 1;
};

}  // namespace kd
