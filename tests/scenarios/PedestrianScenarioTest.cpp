// Whole game, headless, on desktop keys and mouse: a player with a pistol stands on the square's
// south footpath facing a bystander while the city's people walk by and talk, walks up, takes out
// the pistol, aims and fires until the bystander falls, walks onto the cash, and goes to the front
// end from the pause menu, where the ambience is silent.
#include <gtest/gtest.h>

#include <string>

#include "city/NPCStable.h"
#include "content/city/CityScene.h"
#include "core/GameManager.h"
#include "platform/app/Application.h"
#include "support/GameRun.h"
#include "support/TempDataFolder.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::GameRun;
using kd::test::RunGame;
using kd::test::TempDataFolder;
using kd::test::TestWorld;

namespace {

constexpr float kAimShoulder = 0.85f;
constexpr float kRunSpeed = 9.75f;  // W alone runs

// Writes the slot file of a player who owns the pistol, on the square's south footpath facing the
// square's first bystander (due north). Returns the bystander's and the player's positions.
bool WriteSaveFacingABystander(Vector3& bystander, Vector3& at) {
    content::CityBuildOptions saved = content::CityScene::options();
    content::CityScene::options().buildNavMesh = false;
    content::CityScene::options().mapPixels = 0;
    TestWorld world;
    Options o;
    o.headless = true;
    Application::SetUpServices(o, true);
    bool ok = SceneManager::LoadSceneNow("Kodrava");
    world.Step(3);
    GameManager* hub = GameManager::Instance();
    ok = ok && hub && hub->playerGameObject;
    if (ok) {
        // The bystander nearest the start (the square's).
        const Vector3 start = hub->playerGameObject->position();
        NPCStable* best = nullptr;
        for (NPCStable* b : FindObjectsOfType<NPCStable>(true))
            if (!best || (b->transform()->position() - start).sqrMagnitude() <
                             (best->transform()->position() - start).sqrMagnitude())
                best = b;
        ok = best != nullptr;
        if (ok) {
            bystander = best->transform()->position();
            // The aiming camera looks over the right shoulder: stand that far to the left, so the
            // shot from the middle of the view goes straight at the bystander.
            at = {bystander.x - kAimShoulder, start.y, start.z};
            hub->playerGameObject->SetPositionAndRotation(at, Quaternion::LookRotation(Vector3::forward()));
            hub->Gun1Owned = true;
            hub->SaveNow();
        }
    }
    Engine::SendApplicationQuit();
    Engine::Reset();
    content::CityScene::options() = saved;
    return ok;
}

std::string At(float t) { return R"({"at": )" + std::to_string(t) + ", "; }

}  // namespace

TEST(PedestrianScenario, KeysAndMouseShootABystanderForItsCashWhileTheCityWalksAndTalks) {
    TempDataFolder data;
    Vector3 bystander, at;
    ASSERT_TRUE(WriteSaveFacingABystander(bystander, at));

    // W covers about 9.75 m a second; stop about 8 m short, then take out the pistol, aim level
    // (the walking view looks 15 degrees down), fire, step right onto the cash and run over it.
    const float hold = (bystander.z - at.z - 8) / kRunSpeed;
    ASSERT_GT(hold, 0.5f) << "the bystander stands too near the footpath";
    float t = 60.5f + hold;
    std::string s = "[";
    s += At(1) + R"("report": "start"},)";
    s += At(60) + R"("report": "stood"},)";
    s += At(60.5f) + R"("key": "W", "hold": )" + std::to_string(hold) + "},";
    s += At(t + 0.5f) + R"("report": "near"},)";
    s += At(t + 1.0f) + R"("key": "C"},)";
    s += At(t + 1.5f) + R"("mouseButton": 1, "hold": 6},)";
    s += At(t + 2.0f) + R"("mouse": {"dy": 260}},)";
    s += At(t + 2.4f) + R"("report": "aiming"},)";
    for (int i = 0; i < 8; ++i) s += At(t + 2.6f + 0.4f * i) + R"("mouseButton": 0, "hold": 0.1},)";
    s += At(t + 6.5f) + R"("report": "shot"},)";
    s += At(t + 7.0f) + R"("key": "D", "hold": )" + std::to_string(kAimShoulder / kRunSpeed) + "},";
    s += At(t + 7.5f) + R"("key": "W", "hold": 1.5},)";
    s += At(t + 10.5f) + R"("report": "cash"},)";
    s += At(t + 11.0f) + R"("key": "Escape"},)";
    s += At(t + 11.5f) + R"("tap": "MainMenuButton"},)";
    s += At(t + 14.5f) + R"("report": "menu"},)";
    s += At(t + 15.0f) + R"("quit": true}])";

    GameRun run = RunGame(data, "--scene Kodrava --seed 11 --seconds 120", s);
    ASSERT_EQ(run.exitCode, 0) << run.command << "\n" << s;
    ASSERT_FALSE(run.report.is_discarded());
    const Report::Json& snaps = run.report["snapshots"];
    // Snapshots come in script order.
    const char* kNames[] = {"start", "stood", "near", "aiming", "shot", "cash", "menu"};
    ASSERT_EQ(snaps.size(), std::size(kNames)) << run.report.dump().substr(0, 2000);
    auto snap = [&](const char* name) -> const Report::Json& {
        size_t i = 0;
        while (i + 1 < std::size(kNames) && std::string(kNames[i]) != name) ++i;
        return snaps[i];
    };

    const Report::Json& stood = snap("stood");
    EXPECT_GT(stood["pedestrians"]["walking"].get<int>(), 0) << stood["pedestrians"].dump();
    EXPECT_GT(stood["pedestrians"]["city"]["active"].get<int>(), 0);
    EXPECT_GT(stood["bystanders"]["active"].get<int>(), 0);
    EXPECT_GT(stood["birds"]["shown"].get<int>(), 0);
    EXPECT_EQ(snap("start")["ambience"]["zone"], "City") << snap("start")["ambience"].dump();

    const Report::Json& near = snap("near");
    EXPECT_EQ(near["ambience"]["zone"], "Public") << near["ambience"].dump() << near["player"].dump();
    // Whether a passer-by comes within 10 m in the minute depends on the city's walk; the lines
    // themselves are checked on their own (NPCVoices). A line heard here is a Hindi casual one.
    const std::string last = near["voices"]["lastClip"].get<std::string>();
    EXPECT_TRUE(last.empty() || last.rfind("ped_casual_hi_", 0) == 0) << last;
    EXPECT_EQ(near["voices"]["shouts"], 0);

    const Report::Json& shot = snap("shot");
    EXPECT_EQ(shot["kills"], 1) << shot["bystanders"].dump() << shot["player"].dump();
    EXPECT_EQ(shot["bystanders"]["dead"], 1);
    EXPECT_EQ(shot["pedestrians"]["cash"]["dropped"].get<int>(), 1);

    const Report::Json& cash = snap("cash");
    const int gained = cash["money"].get<int>() - shot["money"].get<int>();
    EXPECT_TRUE(gained == 10 || gained == 100) << gained;
    EXPECT_EQ(cash["pedestrians"]["cash"]["taken"], 1);

    const Report::Json& menu = snap("menu");
    const Report::Json& volumes = menu["ambience"]["volumes"];
    for (const char* k : {"Beach", "City", "Mountain", "FoodCourt", "Public", "wind"})
        EXPECT_EQ(volumes[k].get<float>(), 0.0f) << k << " " << volumes.dump();
    EXPECT_EQ(menu["ambience"]["zone"], "None");
}
