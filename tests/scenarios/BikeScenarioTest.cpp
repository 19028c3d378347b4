// Whole game, headless, on scripts: the player walks from the start to the first motorbike of the
// start's lot, gets on with E, rides it out of the lot and up the open ground past 50 km/h in
// third gear with the feet on the pegs, leans into a left turn, brakes to a parked stop and gets
// off beside it. A gamepad player and a touch player walk there, ride off and stop with their
// own controls. The report snapshots follow along.
#include <gtest/gtest.h>

#include <string>

#include "platform/app/Report.h"
#include "support/GameRun.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TempDataFolder;

namespace {

using Json = Report::Json;

// The walk from the start to the lot's first bike (east along the footpath, ahead of the camera,
// then a step north) and E.
const char* kWalkAndMount = R"(
    {"at": 1.0, "key": "W", "hold": 5.9},
    {"at": 7.0, "key": "A", "hold": 0.25},
    {"at": 8.0, "key": "E"},
    {"at": 8.5, "report": "mounted"},
)";

// The game from the city on the script's steps, for at most a minute of game time.
Json PlayScript(const TempDataFolder& data, const std::string& steps, const std::string& extra = "") {
    test::GameRun run = test::RunGame(data, "--scene Kodrava --seconds 60" + extra, "[" + steps + "]");
    EXPECT_EQ(run.exitCode, 0) << run.command;
    return run.report;
}

Json Snap(const Json& doc, const std::string& label) {
    for (const Json& s : doc["snapshots"])
        if (s["label"] == label) return s;
    ADD_FAILURE() << "no snapshot " << label;
    return Json::object();
}

Vector3 PlayerAt(const Json& s) {
    const Json& p = s["player"]["position"];
    return {p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
}

void ExpectMountedAndParked(const Json& s) {
    EXPECT_EQ(s["player"]["inVehicle"], true);
    EXPECT_EQ(s["player"]["vehicle"], "BikeSpot_1");
    ASSERT_TRUE(s.contains("vehicle"));
    EXPECT_EQ(s["vehicle"]["kind"], "bike");
    EXPECT_EQ(s["vehicle"]["parked"], true);
    ASSERT_TRUE(s.contains("rider"));
    EXPECT_EQ(s["rider"]["shown"], true);
    EXPECT_EQ(s["rider"]["dead"], false);
    EXPECT_GT(s["rider"]["feetOnGround"].get<float>(), 0.9f);
}

void ExpectOnFootBeside(const Json& off, const Json& stopped) {
    EXPECT_EQ(off["player"]["inVehicle"], false);
    EXPECT_FALSE(off.contains("vehicle"));
    EXPECT_FALSE(off.contains("rider"));
    float apart = Vector3::Distance(PlayerAt(off), PlayerAt(stopped));
    EXPECT_GT(apart, 0.8f);
    EXPECT_LT(apart, 5.0f);
}

// A short ride's report: on the parked bike, riding off on the pegs, stopped and parked again,
// then on foot beside it.
void ExpectRodeOffStoppedAndGotOff(const Json& doc) {
    ExpectMountedAndParked(Snap(doc, "mounted"));
    Json riding = Snap(doc, "riding");
    EXPECT_GT(riding["vehicle"]["speedKmh"].get<float>(), 5.0f);
    EXPECT_EQ(riding["vehicle"]["parked"], false);
    EXPECT_LT(riding["rider"]["feetOnGround"].get<float>(), 0.05f);
    Json stopped = Snap(doc, "stopped");
    EXPECT_LT(stopped["vehicle"]["speedKmh"].get<float>(), 2.0f);
    EXPECT_EQ(stopped["vehicle"]["parked"], true);
    ExpectOnFootBeside(Snap(doc, "off"), stopped);
}

}  // namespace

TEST(BikeScenario, KeyboardRideThroughTheGearsLeanBrakeAndGetOff) {
    TempDataFolder data;
    std::string steps = kWalkAndMount;
    // Out of the lot in a slow U-turn to the left (short throttle blips), then flat out north.
    steps += R"({"at": 8.5, "key": "A", "hold": 7.4},)";
    for (int k = 0; k < 12; ++k)
        steps += R"({"at": )" + std::to_string(8.5 + 0.6 * k) + R"(, "key": "W", "hold": 0.25},)";
    steps += R"(
        {"at": 15.7, "key": "W", "hold": 5.1},
        {"at": 19.7, "report": "fast"},
        {"at": 19.8, "key": "A", "hold": 1.0},
        {"at": 20.75, "report": "leaning"},
        {"at": 20.8, "key": "S", "hold": 3.5},
        {"at": 25.0, "report": "stopped"},
        {"at": 25.5, "key": "E"},
        {"at": 26.3, "report": "off"},
        {"at": 26.5, "quit": true})";
    Json doc = PlayScript(data, steps);
    ASSERT_FALSE(doc.is_discarded());
    ExpectMountedAndParked(Snap(doc, "mounted"));

    Json fast = Snap(doc, "fast");
    EXPECT_GT(fast["vehicle"]["speedKmh"].get<float>(), 50.0f);
    EXPECT_EQ(fast["vehicle"]["gear"], 3);
    EXPECT_EQ(fast["vehicle"]["parked"], false);
    EXPECT_EQ(fast["vehicle"]["grounded"], true);
    EXPECT_GE(fast["vehicle"]["rpm"].get<float>(), 1200.0f);
    EXPECT_LE(fast["vehicle"]["rpm"].get<float>(), 6500.0f);
    EXPECT_LT(fast["rider"]["feetOnGround"].get<float>(), 0.05f);  // on the pegs

    Json leaning = Snap(doc, "leaning");
    EXPECT_GT(leaning["vehicle"]["lean"].get<float>(), 0.15f);  // a left turn leans positive
    EXPECT_EQ(leaning["vehicle"]["drift"], false);

    Json stopped = Snap(doc, "stopped");
    EXPECT_LT(stopped["vehicle"]["speedKmh"].get<float>(), 2.0f);
    EXPECT_EQ(stopped["vehicle"]["parked"], true);
    EXPECT_GT(stopped["rider"]["feetOnGround"].get<float>(), 0.9f);
    ExpectOnFootBeside(Snap(doc, "off"), stopped);
    EXPECT_EQ(doc["final"]["scene"], "Kodrava");
}

// The left stick walks to the bike, the north button gets on and off, the triggers ride.
TEST(BikeScenario, GamepadTriggersRideOffAndStop) {
    TempDataFolder data;
    std::string steps = R"(
        {"at": 1.0, "gamepad": {"leftStick": [0, 1]}, "hold": 5.9},
        {"at": 7.0, "gamepad": {"leftStick": [-1, 0]}, "hold": 0.25},
        {"at": 8.0, "gamepad": {"button": "buttonNorth"}},
        {"at": 8.5, "report": "mounted"},
        {"at": 9.0, "gamepad": {"rightTrigger": 1}, "hold": 1.0},
        {"at": 9.95, "report": "riding"},
        {"at": 10.0, "gamepad": {"leftTrigger": 1}, "hold": 2.0},
        {"at": 13.5, "report": "stopped"},
        {"at": 14.0, "gamepad": {"button": "buttonNorth"}},
        {"at": 14.8, "report": "off"},
        {"at": 15.0, "quit": true})";
    Json doc = PlayScript(data, steps);
    ASSERT_FALSE(doc.is_discarded());
    ExpectRodeOffStoppedAndGotOff(doc);
}

// The movement stick walks to the bike, the on-screen E gets on and off, Go and Rev ride off and
// stop; a finger holds each control (canvas pixels, origin bottom left).
TEST(BikeScenario, TouchControlsRideOffAndStop) {
    TempDataFolder data;
    std::string steps = R"(
        {"at": 1.0, "touch": {"finger": 1, "from": [300, 455], "to": [300, 456], "seconds": 5.9}},
        {"at": 7.1, "touch": {"finger": 1, "from": [145, 300], "to": [144, 300], "seconds": 0.25}},
        {"at": 8.0, "tap": "EKeyButton"},
        {"at": 8.5, "report": "mounted"},
        {"at": 9.0, "touch": {"finger": 2, "from": [1685, 310], "to": [1685, 310], "seconds": 1.0}},
        {"at": 9.95, "report": "riding"},
        {"at": 10.1, "touch": {"finger": 2, "from": [1505, 215], "to": [1505, 215], "seconds": 2.0}},
        {"at": 13.5, "report": "stopped"},
        {"at": 14.0, "tap": "EKeyButton"},
        {"at": 14.8, "report": "off"},
        {"at": 15.0, "quit": true})";
    Json doc = PlayScript(data, steps, " --touch");
    ASSERT_FALSE(doc.is_discarded());
    ExpectRodeOffStoppedAndGotOff(doc);
}
