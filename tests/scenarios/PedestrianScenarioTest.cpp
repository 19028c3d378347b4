// Whole game, headless, once for each way of playing (keys and mouse, gamepad, touch): a player
// with a pistol stands on the square's south footpath facing a bystander while the city's people
// walk by and talk, walks up, takes out the pistol, aims and fires until the bystander falls,
// walks onto the cash, and goes to the front end from the pause menu, where the ambience is silent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "city/NPCStable.h"
#include "core/GameManager.h"
#include "support/GameRun.h"
#include "support/SavedStart.h"
#include "support/TempDataFolder.h"

using namespace kd;
using kd::test::GameRun;
using kd::test::RunGame;
using kd::test::TempDataFolder;

namespace {

constexpr float kAimShoulder = 0.85f;
constexpr float kRunSpeed = 9.75f;  // W alone runs, as does the stick pushed all the way

// Writes the slot file of a player who owns the pistol, on the square's south footpath facing the
// square's first bystander (due north). Gives the bystander's and the player's positions.
bool WriteSaveFacingABystander(Vector3& bystander, Vector3& at) {
    return test::WriteSavedStart([&](Vector3& spot, Quaternion& facing) {
        GameManager* hub = GameManager::Instance();
        // The bystander nearest the start (the square's).
        const Vector3 start = hub->playerGameObject->position();
        NPCStable* best = nullptr;
        for (NPCStable* b : FindObjectsOfType<NPCStable>(true))
            if (!best || (b->transform()->position() - start).sqrMagnitude() <
                             (best->transform()->position() - start).sqrMagnitude())
                best = b;
        if (!best) return false;
        bystander = best->transform()->position();
        // The aiming camera looks over the right shoulder: stand that far to the left, so the
        // shot from the middle of the view goes straight at the bystander.
        at = spot = {bystander.x - kAimShoulder, start.y, start.z};
        facing = Quaternion::LookRotation(Vector3::forward());
        hub->Gun1Owned = true;
        return true;
    });
}

std::string At(float t) { return R"({"at": )" + std::to_string(t) + ", "; }
std::string Num(float v) { return std::to_string(v); }

enum class Way { Keys, Pad, Touch };

// How a player on each way of playing does the run's moves: each gives the body of a script
// step (what follows "at").
struct Controls {
    const char* args;                       // the game's options for this way of playing
    std::string (*forward)(float seconds);  // run straight on
    std::string (*right)(float seconds);    // side-step right
    const char* draw;                       // take out the pistol
    const char* aim;                        // turn the aim on
    const char* lookUp;                     // tilt the aiming view up to level
    const char* fire;                       // one shot
    const char* pause;                      // the pause menu
};

// The movement stick's centre is 300 px in from the bottom-left corner, 160 px in radius: a finger
// held just inside its edge moves at full speed. The look area is the right half.
std::string TouchStick(float x, float y, float seconds) {
    return R"("touch": {"finger": 1, "from": [)" + Num(300 + 155 * x) + ", " + Num(300 + 155 * y) + "], \"to\": [" +
           Num(300 + 156 * x) + ", " + Num(300 + 156 * y) + R"(], "seconds": )" + Num(seconds) + "}}";
}

Controls ControlsFor(Way way) {
    switch (way) {
        case Way::Keys:
            return {"", [](float s) { return R"("key": "W", "hold": )" + Num(s) + "}"; },
                    [](float s) { return R"("key": "D", "hold": )" + Num(s) + "}"; }, R"("key": "C"})",
                    R"("mouseButton": 1})",
                    // The walking view looks 15 degrees down; the aim turns at most 8 a frame.
                    R"("mouse": {"dy": 260}})", R"("mouseButton": 0, "hold": 0.1})", R"("key": "Escape"})"};
        case Way::Pad:
            return {"", [](float s) { return R"("gamepad": {"leftStick": [0, 1]}, "hold": )" + Num(s) + "}"; },
                    [](float s) { return R"("gamepad": {"leftStick": [1, 0]}, "hold": )" + Num(s) + "}"; },
                    R"("gamepad": {"button": "rightShoulder"}})", R"("gamepad": {"leftTrigger": 1}, "hold": 0.1})",
                    // Full tilt turns the aim about 2 degrees a frame: four frames, as the mouse's 8.
                    R"("gamepad": {"rightStick": [0, 1]}, "hold": 0.058})",
                    R"("gamepad": {"rightTrigger": 1}, "hold": 0.1})", R"("gamepad": {"button": "start"}})"};
        case Way::Touch:
            return {"--touch ", [](float s) { return TouchStick(0, 1, s); },
                    [](float s) { return TouchStick(1, 0, s); }, R"("tap": "RifleChange"})", R"("tap": "Scope"})",
                    // A drag up the look area; aiming turns 0.1 degree a screen pixel.
                    R"("touch": {"finger": 2, "from": [1300, 500], "to": [1300, 620], "seconds": 0.2}})",
                    R"("tap": "Fire"})", R"("tap": "PauseButton"})"};
    }
    return {};
}

class PedestrianScenario : public ::testing::TestWithParam<Way> {};

}  // namespace

TEST_P(PedestrianScenario, ShootABystanderForItsCashWhileTheCityWalksAndTalks) {
    const Controls c = ControlsFor(GetParam());
    TempDataFolder data;
    Vector3 bystander, at;
    ASSERT_TRUE(WriteSaveFacingABystander(bystander, at));

    // Running covers about 9.75 m a second; stop about 8 m short, then take out the pistol, aim
    // level, fire, step right onto the cash and run over it.
    const float hold = (bystander.z - at.z - 8) / kRunSpeed;
    ASSERT_GT(hold, 0.5f) << "the bystander stands too near the footpath";
    float t = 60.5f + hold;
    std::string s = "[";
    s += At(1) + R"("report": "start"},)";
    s += At(60) + R"("report": "stood"},)";
    s += At(60.5f) + c.forward(hold) + ",";
    s += At(t + 0.5f) + R"("report": "near"},)";
    s += At(t + 1.0f) + c.draw + ",";
    s += At(t + 1.5f) + c.aim + ",";
    s += At(t + 2.0f) + c.lookUp + ",";
    s += At(t + 2.4f) + R"("report": "aiming"},)";
    for (int i = 0; i < 8; ++i) s += At(t + 2.6f + 0.4f * i) + c.fire + ",";
    s += At(t + 6.5f) + R"("report": "shot"},)";
    s += At(t + 7.0f) + c.right(kAimShoulder / kRunSpeed) + ",";
    s += At(t + 7.5f) + c.forward(1.5f) + ",";
    s += At(t + 10.5f) + R"("report": "cash"},)";
    s += At(t + 11.0f) + c.pause + ",";
    s += At(t + 11.5f) + R"("tap": "MainMenuButton"},)";
    s += At(t + 14.5f) + R"("report": "menu"},)";
    s += At(t + 15.0f) + R"("quit": true}])";

    GameRun run = RunGame(data, std::string(c.args) + "--scene Kodrava --seed 11 --seconds 120", s);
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
    EXPECT_EQ(near["voices"]["shouts"], 0);

    // The pistol out and the aim on, as this way of playing asks for them.
    const Report::Json& aiming = snap("aiming");
    EXPECT_EQ(aiming["player"]["gunInHand"], 0) << aiming["player"].dump();
    EXPECT_EQ(aiming["input"]["aiming"], true) << aiming["input"].dump();

    // Standing on the footpath and walking up it, the player has heard a passer-by's casual line
    // by now: one of the game's Hindi ones (the default language), the clip it played by name.
    // (A build without the voice generator has no clips to play.)
    const std::filesystem::path clips = std::filesystem::path(KODRAVA_ASSET_DIR) / "audio";
    if (std::filesystem::exists(clips / "ped_casual_hi_01.ogg")) {
        const Report::Json& voices = aiming["voices"];
        EXPECT_GE(voices["lines"].get<int>(), 1) << voices.dump();
        const std::string heard = voices["lastClip"].get<std::string>();
        EXPECT_EQ(heard.rfind("ped_casual_hi_", 0), 0u) << voices.dump();
        EXPECT_TRUE(std::filesystem::exists(clips / (heard + ".ogg"))) << heard;
    }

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

INSTANTIATE_TEST_SUITE_P(EachWayOfPlaying, PedestrianScenario, ::testing::Values(Way::Keys, Way::Pad, Way::Touch),
                         [](const ::testing::TestParamInfo<Way>& i) {
                             return i.param == Way::Keys ? "KeysAndMouse" : i.param == Way::Pad ? "Gamepad" : "Touch";
                         });
