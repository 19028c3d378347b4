#include <gtest/gtest.h>

#include <filesystem>

#include "support/GameRun.h"

namespace kd {
namespace {

// The game started on the city scene reports what the city holds; a second start reads the
// navigation mesh from the data folder instead of building it.
TEST(CityRun, ReportsTheCityAndReusesItsNavigationMesh) {
    test::TempDataFolder folder;
    for (int run = 0; run < 2; ++run) {
        const test::GameRun game = test::RunGame(folder, "--scene Kodrava --frames 2");
        ASSERT_EQ(game.exitCode, 0) << game.command;
        const Report::Json& j = game.report;
        ASSERT_FALSE(j.is_discarded());
        ASSERT_TRUE(j.contains("city")) << j.dump();
        const auto& c = j["city"];
        EXPECT_GT(c["waypoints"].get<int>(), 50);
        EXPECT_GT(c["buildings"].get<int>(), 20);
        EXPECT_GT(c["navTriangles"].get<int>(), 100);
        EXPECT_GT(c["loadSeconds"].get<double>(), 0.0);
        EXPECT_EQ(c["navFromCache"].get<bool>(), run == 1);
    }
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "navmesh" / "kodrava.nav"));
}

}  // namespace
}  // namespace kd
