// Whole game, headless, desktop mode: the gamepad's north button gets the player into the parked
// car beside him and out again, as E does; no touch control is made on desktop.
#include <gtest/gtest.h>

#include "platform/physics/Rigidbody.h"
#include "platform/ui/Joystick.h"
#include "platform/ui/OnScreenButton.h"
#include "support/SmallCityGame.h"
#include "vehicles/CarInteraction.h"

using namespace kd;

namespace {
class PadVehicle : public kd::test::ScriptedCityGame {};
}  // namespace

TEST_F(PadVehicle, NorthButtonEntersAndLeavesAndDesktopHasNoTouchControls) {
    Boot(R"([
        {"at": 1.0, "report": "beside"},
        {"at": 1.1, "gamepad": {"button": "buttonNorth"}, "hold": 0.1},
        {"at": 2.5, "report": "in"},
        {"at": 3.0, "gamepad": {"button": "buttonNorth"}, "hold": 0.1},
        {"at": 4.0, "report": "out"}
    ])",
         false);
    EXPECT_TRUE(FindObjectsOfType<OnScreenButton>(true).empty());
    EXPECT_TRUE(FindObjectsOfType<Joystick>(true).empty());
    CarInteraction* ci = CarInteraction::Instance.get();
    ASSERT_NE(ci, nullptr);
    ASSERT_FALSE(ci->enterableCars.empty());
    GameObject* car = ci->enterableCars[0].get();
    GameObject* player = ci->player1.get();
    ASSERT_NE(player, nullptr);
    // The player stands behind the car, nearer to it than to the cars parked beside it.
    Vector3 side = car->transform()->position() - car->transform()->forward() * 3.2f + Vector3::up() * 0.3f;
    if (auto* rb = player->GetComponent<Rigidbody>()) {
        rb->SetVelocity({});
        rb->SetPosition(side);
    }
    player->transform()->SetPosition(side);
    world.StepSeconds(4.2f);
    Report::Json doc = Report::Document(true);
    ASSERT_EQ(doc["snapshots"].size(), 3u);
    EXPECT_EQ(doc["snapshots"][0]["player"]["inVehicle"], false);
    EXPECT_EQ(doc["snapshots"][1]["player"]["inVehicle"], true);
    EXPECT_EQ(doc["snapshots"][1]["player"]["vehicle"], car->name());
    EXPECT_EQ(doc["snapshots"][2]["player"]["inVehicle"], false);
}
