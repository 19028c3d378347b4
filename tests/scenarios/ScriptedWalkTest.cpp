// A script drives the headless game: W held for 2 s moves the player, and the report snapshots
// show the input while it is held and after it is let go.
#include <gtest/gtest.h>

#include "platform/base/Math.h"
#include "support/GameRun.h"

using namespace kd;
using kd::test::TempDataFolder;

TEST(ScriptedWalk, HoldingWForTwoSecondsWalksAndReports) {
    TempDataFolder data;
    const test::GameRun game = test::RunGame(data, "--scene Kodrava --seconds 20", R"([
        {"at": 1.0, "report": "before"},
        {"at": 1.0, "key": "W", "hold": 2.0},
        {"at": 2.5, "report": "walking"},
        {"at": 3.5, "report": "after"},
        {"at": 3.6, "quit": true}
    ])");
    ASSERT_EQ(game.exitCode, 0) << game.command;
    const Report::Json& doc = game.report;
    ASSERT_FALSE(doc.is_discarded());
    ASSERT_EQ(doc["snapshots"].size(), 3u);
    auto snap = [&](size_t i) { return doc["snapshots"][i]; };
    EXPECT_EQ(snap(0)["label"], "before");
    EXPECT_NEAR(snap(1)["time"].get<double>(), 2.5, 0.02);
    EXPECT_FLOAT_EQ(snap(1)["input"]["moveAmount"].get<float>(), 1.0f);
    EXPECT_FLOAT_EQ(snap(2)["input"]["moveAmount"].get<float>(), 0.0f);
    auto pos = [&](size_t i) {
        auto p = snap(i)["player"]["position"];
        return Vector3(p[0].get<float>(), p[1].get<float>(), p[2].get<float>());
    };
    // Two seconds at run speed (10 m/s), less the start-up: well over 10 m.
    float walked = Vector3::Distance(pos(0), pos(2));
    EXPECT_GT(walked, 10.0f);
    EXPECT_LT(walked, 25.0f);
    EXPECT_EQ(doc["final"]["scene"], "Kodrava");
}
