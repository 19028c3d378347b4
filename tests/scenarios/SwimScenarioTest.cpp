// Whole game, headless: the player dropped into the sea swims at its surface, the report says so,
// and back on land the player walks again with the gun lock lifted.
#include <gtest/gtest.h>

#include "content/city/CityScene.h"
#include "core/GameManager.h"
#include "platform/app/Application.h"
#include "platform/app/Report.h"
#include "platform/input/InputState.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "player/SwimSystem.h"
#include "player/WaterVolume.h"
#include "support/SmallCityGame.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TempDataFolder;
using kd::test::TestWorld;

namespace {
// The test moves one rigidbody from land to sea and back, stepping the world after each move, then
// checks the body, a freshly built report and the GameManager flag against each other.
class SeaSwim : public kd::test::SmallCityGame {
protected:
};
}  // namespace

TEST_F(SeaSwim, DroppedIntoTheSeaThePlayerSwimsAtTheSurfaceAndWalksAgainOnLand) {
    SwimSystem* swim = FindObjectOfType<SwimSystem>();
    ASSERT_NE(swim, nullptr);
    GameObject* sea = GameObject::Find("Sea");
    ASSERT_NE(sea, nullptr);
    WaterVolume* volume = sea->GetComponent<WaterVolume>();
    ASSERT_NE(volume, nullptr);
    Bounds box = sea->GetComponent<BoxCollider>()->bounds();
    EXPECT_NEAR(volume->waterSurfaceY, box.max().y, 1e-4f);  // the top of the water

    Rigidbody* body = swim->GetComponent<Rigidbody>();
    // Kept before the move, as this starting spot is where the player is put back later.
    Vector3 land = body->position();
    body->SetPosition({box.center.x, volume->waterSurfaceY - 0.5f, box.center.z});
    // Clears leftover speed so that only the water acts on the body from here.
    body->SetVelocity({});
    world.StepSeconds(2.5f);
    Report::Json report = Report::Build();
    EXPECT_EQ(report["player"]["inWater"], true);
    EXPECT_EQ(report["player"]["swimming"], true);
    // The drop at 0.5 m under the surface already lies in the accepted band of 0.35 to 0.55 m, so
    // this shows the player is held there after 2.5 s, neither sunk nor risen out.
    EXPECT_NEAR(body->position().y, volume->waterSurfaceY - 0.45f, 0.1f);
    EXPECT_TRUE(GameManager::Instance()->weaponsLockedToFistsBySwim);

    body->SetPosition(land);
    body->SetVelocity({});
    world.StepSeconds(1.5f);
    report = Report::Build();
    EXPECT_EQ(report["player"]["inWater"], false);
    EXPECT_EQ(report["player"]["swimming"], false);
    EXPECT_EQ(report["player"]["grounded"], true);
    // Means something only because the same flag was seen true in the water.
    EXPECT_FALSE(GameManager::Instance()->weaponsLockedToFistsBySwim);
}
