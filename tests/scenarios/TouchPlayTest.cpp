// Whole game, headless, in touch mode: a drag on the movement stick walks the player, a drag on
// the look area and the look stick turn the view, and a tap on the weapon change button changes the gun in hand.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "content/city/CityScene.h"
#include "core/GameManager.h"
#include "platform/app/Application.h"
#include "platform/app/Report.h"
#include "platform/input/InputState.h"
#include "platform/input/VirtualInput.h"
#include "platform/ui/Joystick.h"
#include "platform/ui/OnScreenButton.h"
#include "player/InputManager.h"
#include "support/GameRun.h"
#include "support/SmallCityGame.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TempDataFolder;

namespace {
Vector3 Position(const Report::Json& snap) {
    auto p = snap["player"]["position"];
    return {p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
}
float Yaw(const Report::Json& snap) { return snap["camera"]["yaw"].get<float>(); }
}  // namespace

TEST(TouchPlay, StickWalksAndLookAreaTurnsTheView) {
    TempDataFolder data;
    // The movement stick's centre is 300 px in from the bottom-left corner, 160 px in radius: a
    // finger held just inside its top edge walks forward at full speed. The look area is the right half.
    const test::GameRun game = test::RunGame(data, "--touch --scene Kodrava --seconds 20", R"([
        {"at": 1.0, "report": "start"},
        {"at": 1.0, "touch": {"finger": 1, "from": [300, 455], "to": [300, 456], "seconds": 2.0}},
        {"at": 3.2, "report": "walked"},
        {"at": 4.0, "touch": {"finger": 2, "from": [1300, 700], "to": [1700, 700], "seconds": 0.5}},
        {"at": 5.0, "report": "looked"},
        {"at": 5.2, "touch": {"finger": 3, "from": [1355, 320], "to": [1355, 321], "seconds": 0.5}},
        {"at": 6.0, "report": "stick-looked"},
        {"at": 6.1, "quit": true}
    ])");
    ASSERT_EQ(game.exitCode, 0) << game.command;
    const Report::Json& doc = game.report;
    ASSERT_FALSE(doc.is_discarded());
    ASSERT_EQ(doc["snapshots"].size(), 4u);
    const auto& start = doc["snapshots"][0];
    const auto& walked = doc["snapshots"][1];
    const auto& looked = doc["snapshots"][2];
    EXPECT_GE(Vector3::Distance(Position(start), Position(walked)), 15.0f);
    // Forward on the stick walks where the view looks: the camera started behind the player.
    Vector3 d = Position(walked) - Position(start);
    float heading = Mathf::Atan2(d.x, d.z) * Mathf::Rad2Deg;
    EXPECT_LT(Mathf::Abs(Mathf::DeltaAngle(Yaw(start), heading)), 10.0f);
    EXPECT_LT(Mathf::Abs(Mathf::DeltaAngle(Yaw(start), Yaw(walked))), 5.0f);
    // A drag of 400 reference pixels to the right turns the view to the right.
    float turned = Mathf::DeltaAngle(Yaw(walked), Yaw(looked));
    EXPECT_GT(turned, 20.0f);
    EXPECT_LT(turned, 120.0f);
    EXPECT_LT(Vector3::Distance(Position(walked), Position(looked)), 1.0f);  // looking does not walk
    // The look stick (centre 1240, 320; held at its right edge for half a second) turns it on.
    EXPECT_GT(Mathf::DeltaAngle(Yaw(looked), Yaw(doc["snapshots"][3])), 20.0f);
}

namespace {
class TouchGame : public kd::test::ScriptedCityGame {};
}  // namespace

TEST_F(TouchGame, EveryNamedTouchControlExistsAndTheWeaponChangeTapCyclesTheGun) {
    Boot(R"([
        {"at": 1.0, "report": "before"},
        {"at": 1.2, "tap": "RifleChange"},
        {"at": 1.5, "report": "changed"},
        {"at": 1.7, "tap": "RifleChange"},
        {"at": 2.0, "report": "back"}
    ])",
         true);
    // Every virtual button the game reads in touch mode has its on-screen control.
    std::set<std::string> names;
    for (OnScreenButton* b : FindObjectsOfType<OnScreenButton>(true)) names.insert(b->buttonName);
    for (const char* n : {"Jump", "Sprint", "Fire", "Reload", "Scope", "RifleChange", "WeaponShop", "Pause", "EKey",
                          "Left", "Right", "Acceleration", "Reverse", "Break"})
        EXPECT_TRUE(names.count(n)) << n;
    InputManager* input = FindObjectOfType<InputManager>();
    ASSERT_NE(input, nullptr);
    ASSERT_NE(input->movementJoystick.get(), nullptr);
    ASSERT_NE(input->cameraJoystick.get(), nullptr);
    EXPECT_NE(input->movementJoystick.get(), input->cameraJoystick.get());

    GameManager* hub = GameManager::Instance();
    ASSERT_NE(hub, nullptr);
    hub->Gun1Owned = true;
    hub->ActivateOnly(0);
    world.StepSeconds(2.2f);
    Report::Json doc = Report::Document(true);
    ASSERT_EQ(doc["snapshots"].size(), 3u);
    EXPECT_EQ(doc["snapshots"][0]["player"]["gunInHand"], 0);
    EXPECT_EQ(doc["snapshots"][1]["player"]["gunInHand"], -1);  // the pistol put away: fists
    EXPECT_EQ(doc["snapshots"][2]["player"]["gunInHand"], 0);
}
