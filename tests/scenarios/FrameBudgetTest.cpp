#include "core/GameManager.h"
#include "phone/MobilePhonePanel.h"
#include "player/Playertalk.h"
#include "support/GameRun.h"
#include "support/SmallCityGame.h"
#include "support/TestWorld.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <cstdlib>
#include <fstream>
#include <string>

namespace kd {
namespace {

// The headless game in the city: once every component has found its peers, no frame scans the
// whole scene. The report's "perf" averages the counts over the last 600 frames, so the run is
// longer than that; the game links the counting allocator, so its allocations are known.
TEST(FrameBudget, ASteadyCityFrameScansNothing) {
    test::TempDataFolder folder;
    // The test environment sets the small city (KODRAVA_CITY_SIZE) for the child too.
    const test::GameRun game = test::RunGame(folder, "--scene Kodrava --frames 700");
    ASSERT_EQ(game.exitCode, 0) << game.command;
    const Report::Json& j = game.report;
    ASSERT_FALSE(j.is_discarded());
    ASSERT_TRUE(j.contains("perf")) << j.dump();
    const auto& p = j["perf"];
    EXPECT_EQ(p["sceneScansPerFrame"].get<double>(), 0.0);
    EXPECT_TRUE(p["allocsPerFrame"].is_number()) << p.dump();
    EXPECT_GT(p["frameMsP50"].get<double>(), 0.0);
    EXPECT_GE(p["frameMsP99"].get<double>(), p["frameMsP50"].get<double>());
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

class CityLookups : public test::SmallCityGame {};

// The hub and the player's talk look for the phone panel every frame while there is none: the
// city's frames scan nothing, and a panel that appears later is found at once. The city's own
// phone is taken away first.
TEST_F(CityLookups, APhonePanelMadeLaterIsFoundWithoutAScanEveryFrame) {
    GameManager* hub = GameManager::Instance();
    Playertalk* talk = FindObjectOfType<Playertalk>(true);
    ASSERT_NE(hub, nullptr);
    ASSERT_NE(talk, nullptr);
    MobilePhonePanel* cityPhone = FindObjectOfType<MobilePhonePanel>(true);
    ASSERT_NE(cityPhone, nullptr);
    Destroy(cityPhone->transform()->root()->gameObject());
    world.Step(30);
    EXPECT_FALSE(hub->mobilePhonePanel);
    const std::uint64_t scans = SceneLookups::Scans();
    world.Step(60);
    EXPECT_EQ(SceneLookups::Scans(), scans);

    auto* panel = GameObject::Create("Phone")->AddComponent<MobilePhonePanel>();
    world.Step(2);
    EXPECT_EQ(hub->mobilePhonePanel.get(), panel);
    EXPECT_EQ(talk->mobilePhonePanel.get(), panel);
}

}  // namespace
}  // namespace kd
