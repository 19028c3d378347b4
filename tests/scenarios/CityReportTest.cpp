#include "support/TestWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace kd {
namespace {

// The game started on the city scene reports what the city holds; a second start reads the
// navigation mesh from the data folder instead of building it.
TEST(CityRun, ReportsTheCityAndReusesItsNavigationMesh) {
    test::TempDataFolder folder;
    const std::string report = (folder.path() / "report.json").string();
    const std::string cmd = std::string(KODRAVA_EXE) + " --headless --scene Kodrava --frames 2 --data-dir " +
                            folder.path().string() + " --report " + report + " 2>/dev/null";
    for (int run = 0; run < 2; ++run) {
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << cmd;
        std::ifstream in(report);
        const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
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
