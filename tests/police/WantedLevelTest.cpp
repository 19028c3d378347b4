// The wanted level hears the player's death from the game state, only while it is in the scene.
#include <gtest/gtest.h>

#include "core/GameEvents.h"
#include "police/WantedLevel.h"
#include "support/TestWorld.h"

namespace kd {
namespace {

TEST(WantedLevel, HearsThePlayersDeathOnlyWhileInTheScene) {
    {
        test::TestWorld world;
        auto* wanted = world.Make("Wanted")->AddComponent<WantedLevel>();
        GameEvents::PlayerDied.Invoke();
        EXPECT_TRUE(wanted->isPlayerDead);
        EXPECT_EQ(wanted->resets, 1);
        wanted->SetEnabled(false);
        GameEvents::PlayerDied.Invoke();
        EXPECT_EQ(wanted->resets, 1);
        wanted->SetEnabled(true);
        GameEvents::PlayerDied.Invoke();
        EXPECT_EQ(wanted->resets, 2);
    }
    // The scene is gone with the wanted level in it: a later death reaches nobody.
    test::TestWorld next;
    GameEvents::PlayerDied.Invoke();
}

}  // namespace
}  // namespace kd
