// Whole game, headless, started straight in the city: the ads service initialises, loads and
// shows a rewarded ad on the game's clock, and the show pays exactly once.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "platform/app/Report.h"
#include "support/GameRun.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TempDataFolder;

TEST(RewardedAdScenario, AHeadlessCityRunWatchesARewardedAdAndIsPaidOnce) {
    TempDataFolder data;
    // The ad runs 5 s of game time from 3 s; the watchdog would end it 15 s after it began.
    const test::GameRun game = test::RunGame(data, "--scene Kodrava --seconds 40", R"([
        {"at": 2.9, "report": "before"},
        {"at": 3.0, "button": "DebugRewardedAd"},
        {"at": 4.0, "report": "showing"},
        {"at": 9.0, "report": "watched"},
        {"at": 20.0, "report": "later"},
        {"at": 20.1, "quit": true}
    ])");
    ASSERT_EQ(game.exitCode, 0) << game.command;
    const Report::Json& doc = game.report;
    ASSERT_FALSE(doc.is_discarded());
    ASSERT_EQ(doc["snapshots"].size(), 4u);
    auto ads = [&](size_t i) { return doc["snapshots"][i]["ads"]; };
    ASSERT_TRUE(ads(0).is_object()) << "no ads service in a city start";
    EXPECT_EQ(ads(0)["initialized"], true);
    EXPECT_EQ(ads(0)["online"], true);
    EXPECT_EQ(ads(0)["rewardedReady"], true);

    EXPECT_EQ(ads(1)["showing"], true);
    EXPECT_EQ(ads(1)["probe"]["requests"], 1);
    EXPECT_EQ(ads(1)["probe"]["rewards"], 0);

    for (size_t i : {2u, 3u}) {
        SCOPED_TRACE(doc["snapshots"][i]["label"]);
        EXPECT_EQ(ads(i)["showing"], false);
        EXPECT_EQ(ads(i)["probe"]["rewards"], 1);
        EXPECT_EQ(ads(i)["probe"]["noRewards"], 0);
    }
    // The next ad is loaded again after the show.
    EXPECT_EQ(ads(3)["rewardedReady"], true);
}
