// Whole game, headless, the real city on seed 7: the player stands beside the start lot's first
// auto-rickshaw (a save the test writes), gets in and starts a passenger job, once for each way of
// playing (keys: E and J; gamepad: north and east; touch: taps on the E button and the mission
// button). "Mission Started" shows, a passenger is placed at a pickup and the roof arrow turns
// green and points at it. Left during the job, the rickshaw's return timer runs out: 25 are taken,
// the cancel message shows and the passenger left by the road walks off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "content/city/CityScene.h"
#include "core/GameManager.h"
#include "platform/app/Application.h"
#include "platform/app/Report.h"
#include "support/GameRun.h"
#include "support/TempDataFolder.h"
#include "support/TestWorld.h"
#include "vehicles/CarInteraction.h"

using namespace kd;
using kd::test::GameRun;
using kd::test::RunGame;
using kd::test::TempDataFolder;
using kd::test::TestWorld;
using Json = Report::Json;

namespace {

// Writes the slot file of a player standing beside the start lot's first rickshaw, facing it. False when the city has
// no such rickshaw.
bool WriteSaveBesideTheRickshaw() {
    content::CityBuildOptions saved = content::CityScene::options();
    content::CityScene::options().buildNavMesh = false;
    content::CityScene::options().mapPixels = 0;
    TestWorld world;
    Options o;
    o.headless = true;
    Application::SetUpServices(o, true);
    bool ok = SceneManager::LoadSceneNow("Kodrava");
    world.Step(3);
    // The vehicle (the lot's spot marker carries the same name).
    GameObject* rickshaw = nullptr;
    if (CarInteraction* ci = ok ? CarInteraction::Instance.get() : nullptr)
        for (const Ref<GameObject>& c : ci->enterableCars)
            if (c && c->name() == "RickshawSpot_1") rickshaw = c.get();
    ok = rickshaw && GameManager::Instance() && GameManager::Instance()->playerGameObject;
    if (ok) {
        // The spot around it (sides, front, back) where it is the nearest vehicle by the widest margin.
        Transform* r = rickshaw->transform();
        CarInteraction* ci = CarInteraction::Instance.get();
        float bestMargin = -1;
        Vector3 at, left;
        for (Vector3 dir : {r->right(), -r->right(), r->forward(), -r->forward()}) {
            dir.y = 0;
            dir.Normalize();
            Vector3 p = r->position() + dir * 2.2f;
            p.y = 0.06f;
            float other = 1e9f;
            for (const Ref<GameObject>& c : ci->enterableCars)
                if (c && c.get() != rickshaw) other = std::min(other, Vector3::Distance(c->transform()->position(), p));
            float margin = other - Vector3::Distance(r->position(), p);
            if (margin > bestMargin) {
                bestMargin = margin;
                at = p;
                left = dir;
            }
        }
        GameManager::Instance()->playerGameObject->SetPositionAndRotation(at, Quaternion::LookRotation(-left));
        GameManager::Instance()->SaveNow();
    }
    Engine::SendApplicationQuit();
    Engine::Reset();
    content::CityScene::options() = saved;
    return ok;
}

enum class Way { Keys, Pad, Touch };

std::string Enter(Way w, float at) {
    std::string t = std::to_string(at);
    switch (w) {
        case Way::Keys:
            return R"({"at": )" + t + R"(, "key": "E"},)";
        case Way::Pad:
            return R"({"at": )" + t + R"(, "gamepad": {"button": "buttonNorth"}, "hold": 0.1},)";
        case Way::Touch:
            return R"({"at": )" + t + R"(, "tap": "EKeyButton"},)";
    }
    return "";
}

std::string StartJob(Way w, float at) {
    std::string t = std::to_string(at);
    switch (w) {
        case Way::Keys:
            return R"({"at": )" + t + R"(, "key": "J"},)";
        case Way::Pad:
            return R"({"at": )" + t + R"(, "gamepad": {"button": "buttonEast"}, "hold": 0.1},)";
        case Way::Touch:
            return R"({"at": )" + t + R"(, "tap": "AutoMissionButton"},)";
    }
    return "";
}

std::string Args(Way w) {
    return std::string("--scene Kodrava --seed 7 --seconds 40") + (w == Way::Touch ? " --touch" : "");
}

Json Snap(const Json& doc, const std::string& label) {
    for (const Json& s : doc["snapshots"])
        if (s["label"] == label) return s;
    ADD_FAILURE() << "no snapshot " << label;
    return Json::object();
}

// The job of the start lot's first rickshaw in a snapshot.
Json Job(const Json& snap) {
    for (const Json& r : snap["jobs"]["running"])
        if (r["rickshaw"] == "RickshawSpot_1") return r;
    return Json();
}

float AngleApart(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180 ? 360 - d : d;
}

class RickshawJobScenario : public ::testing::TestWithParam<Way> {};

TEST_P(RickshawJobScenario, GetInStartAJobAndTheArrowFindsThePassenger) {
    TempDataFolder data;
    ASSERT_TRUE(WriteSaveBesideTheRickshaw());
    const Way w = GetParam();
    std::string script = "[" + Enter(w, 1.0f) + R"({"at": 1.8, "report": "seated"},)" + StartJob(w, 2.0f) +
                         R"({"at": 2.15, "report": "started"},
                            {"at": 2.9, "report": "placed"},
                            {"at": 3.9, "report": "aimed"},
                            {"at": 4.0, "quit": true}])";
    GameRun run = RunGame(data, Args(w), script);
    ASSERT_EQ(run.exitCode, 0) << run.command;
    ASSERT_FALSE(run.report.is_discarded());

    Json seated = Snap(run.report, "seated");
    EXPECT_EQ(seated["player"]["vehicle"], "RickshawSpot_1");
    EXPECT_EQ(seated["jobs"]["missionButton"], true);

    Json started = Snap(run.report, "started");
    ASSERT_TRUE(started["jobs"]["message"].is_object());
    EXPECT_EQ(started["jobs"]["message"]["text"], "Mission Started");
    EXPECT_EQ(started["jobs"]["missionButton"], false);
    ASSERT_FALSE(Job(started).is_null());

    Json placed = Snap(run.report, "placed");
    Json job = Job(placed);
    ASSERT_FALSE(job.is_null());
    EXPECT_EQ(job["state"], "ToPickup");
    ASSERT_TRUE(job["pickup"].is_array());
    ASSERT_TRUE(job["passenger"].is_object());
    EXPECT_EQ(job["roofArrow"]["shown"], true);
    EXPECT_EQ(job["roofArrow"]["colour"], Json::array({0.0, 1.0, 0.0, 1.0}));

    Json aimed = Job(Snap(run.report, "aimed"));
    ASSERT_TRUE(aimed["roofArrow"]["bearing"].is_number());
    EXPECT_LT(AngleApart(aimed["roofArrow"]["yaw"].get<float>(), aimed["roofArrow"]["bearing"].get<float>()), 10.0f)
        << aimed.dump();
}

// Out of the rickshaw 3 s into the job and never back: after the 10 s return time the job ends.
TEST_P(RickshawJobScenario, LeftDuringTheJobTheReturnTimeRunsOutAndCosts25) {
    TempDataFolder data;
    ASSERT_TRUE(WriteSaveBesideTheRickshaw());
    const Way w = GetParam();
    std::string script = "[" + Enter(w, 1.0f) + StartJob(w, 2.0f) + Enter(w, 5.0f) +
                         R"({"at": 6.0, "report": "out"},
                            {"at": 16.2, "report": "canceled"},
                            {"at": 16.4, "quit": true}])";
    GameRun run = RunGame(data, Args(w), script);
    ASSERT_EQ(run.exitCode, 0) << run.command;
    ASSERT_FALSE(run.report.is_discarded());

    Json out = Snap(run.report, "out");
    EXPECT_EQ(out["player"]["inVehicle"], false);
    Json job = Job(out);
    ASSERT_FALSE(job.is_null());
    EXPECT_NE(job["state"], "None");
    EXPECT_TRUE(job["returnTimer"].is_number());
    EXPECT_EQ(out["money"], 150);

    Json canceled = Snap(run.report, "canceled");
    EXPECT_EQ(canceled["money"], 125);
    ASSERT_TRUE(canceled["jobs"]["message"].is_object());
    EXPECT_EQ(canceled["jobs"]["message"]["text"], "-25 Rickshaw Mission Canceled");
    EXPECT_EQ(canceled["jobs"]["message"]["colour"], Json::array({1.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(canceled["jobs"]["penalties"], 25);
    job = Job(canceled);
    ASSERT_FALSE(job.is_null());
    EXPECT_EQ(job["state"], "None");
    EXPECT_TRUE(job["returnTimer"].is_null());
    ASSERT_TRUE(job["passenger"].is_object());
    EXPECT_NE(job["passenger"]["phase"], "Approaching");
    EXPECT_NE(job["passenger"]["phase"], "Seated");
}

INSTANTIATE_TEST_SUITE_P(Ways, RickshawJobScenario, ::testing::Values(Way::Keys, Way::Pad, Way::Touch),
                         [](const ::testing::TestParamInfo<Way>& i) {
                             return i.param == Way::Keys ? "Keys" : i.param == Way::Pad ? "Pad" : "Touch";
                         });

}  // namespace
