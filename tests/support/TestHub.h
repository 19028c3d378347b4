#pragma once
// The game state for a test scene: it neither loads a save at start nor saves by itself.
#include <string>

#include "core/GameManager.h"
#include "support/TestWorld.h"

namespace kd::test {

inline GameManager* MakeQuietHub(GameObject* on) {
    GameManager* hub = on->AddComponent<GameManager>();
    hub->autoLoadIfSaveExists = false;
    hub->autoSaveEnabled = false;
    return hub;
}

inline GameManager* MakeQuietHub(TestWorld& tw, const std::string& name = "GameManager") {
    return MakeQuietHub(tw.Make(name));
}

}  // namespace kd::test
