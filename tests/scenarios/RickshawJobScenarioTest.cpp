// Whole game, headless, the real city on seed 7: the player stands beside the start lot's first
// auto-rickshaw (a save the test writes), gets in and starts a passenger job, once for each way of
// playing (keys: E and J; gamepad: north and east; touch: taps on the E button and the mission
// button). "Mission Started" shows, a passenger is placed at a pickup with its arrow over it, and
// the roof arrow turns green and points at it. Left during the job, the rickshaw's return timer runs out: 25 are taken,
// the cancel message shows and the passenger left by the road walks off.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/app/Report.h"
#include "support/GameRun.h"
#include "support/RickshawStart.h"
#include "support/SavedStart.h"
#include "support/TempDataFolder.h"

using namespace kd;
using kd::test::GameRun;
using kd::test::RunGame;
using kd::test::TempDataFolder;
using Json = Report::Json;

namespace {

enum class Way { Keys, Pad, Touch };

// One control pressed the way this run plays: a key, a pad button held briefly or a tap.
std::string Press(Way w, float at, const char* key, const char* padButton, const char* touchButton) {
    const std::string t = R"({"at": )" + std::to_string(at);
    switch (w) {
        case Way::Keys:
            return t + R"(, "key": ")" + key + R"("},)";
        case Way::Pad:
            return t + R"(, "gamepad": {"button": ")" + padButton + R"("}, "hold": 0.1},)";
        case Way::Touch:
            return t + R"(, "tap": ")" + touchButton + R"("},)";
    }
    return "";
}

std::string Enter(Way w, float at) { return Press(w, at, "E", "buttonNorth", "EKeyButton"); }
std::string StartJob(Way w, float at) { return Press(w, at, "J", "buttonEast", "AutoMissionButton"); }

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

Vector3 Vec(const Json& a) { return {a[0].get<float>(), a[1].get<float>(), a[2].get<float>()}; }
Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }

float AngleApart(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return d > 180 ? 360 - d : d;
}

class RickshawJobScenario : public ::testing::TestWithParam<Way> {};

TEST_P(RickshawJobScenario, GetInStartAJobAndTheArrowFindsThePassenger) {
    TempDataFolder data;
    ASSERT_TRUE(test::WriteSavedStart(test::BesideTheFirstLotRickshaw));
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
    // The roof arrow stands on the canopy, within the rickshaw's length of the driver; the
    // passenger's arrow floats 1.9 m over the passenger.
    Vector3 driver = Vec(placed["player"]["position"]), roof = Vec(job["roofArrow"]["position"]);
    EXPECT_LT(Flat(roof - driver).magnitude(), 3.0f) << job.dump();
    EXPECT_GT(roof.y - driver.y, 1.0f) << job.dump();
    ASSERT_TRUE(job["passengerArrow"].is_object()) << job.dump();
    EXPECT_EQ(job["passengerArrow"]["shown"], true);
    Vector3 over = Vec(job["passengerArrow"]["position"]) - Vec(job["passenger"]["position"]);
    EXPECT_LT(Flat(over).magnitude(), 0.05f) << job.dump();
    EXPECT_NEAR(over.y, 1.9f, 0.05f) << job.dump();

    Json aimed = Job(Snap(run.report, "aimed"));
    ASSERT_TRUE(aimed["roofArrow"]["bearing"].is_number());
    EXPECT_LT(AngleApart(aimed["roofArrow"]["yaw"].get<float>(), aimed["roofArrow"]["bearing"].get<float>()), 10.0f)
        << aimed.dump();
}

// Out of the rickshaw 3 s into the job and never back: after the 10 s return time the job ends.
TEST_P(RickshawJobScenario, LeftDuringTheJobTheReturnTimeRunsOutAndCosts25) {
    TempDataFolder data;
    ASSERT_TRUE(test::WriteSavedStart(test::BesideTheFirstLotRickshaw));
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

// The job's pickup comes from the game's seeded random numbers: the same --seed places the
// passenger at the same spot, other seeds elsewhere.
TEST(RickshawJobSeed, TheSeedChoosesWhereThePassengerWaits) {
    TempDataFolder data;
    std::vector<Json> pickups;
    for (int seed : {7, 7, 8, 9}) {
        ASSERT_TRUE(test::WriteSavedStart(test::BesideTheFirstLotRickshaw));
        std::string script = "[" + Enter(Way::Keys, 1.0f) + StartJob(Way::Keys, 2.0f) +
                             R"({"at": 2.9, "report": "placed"}, {"at": 3.0, "quit": true}])";
        GameRun run = RunGame(data, "--scene Kodrava --seconds 10 --seed " + std::to_string(seed), script);
        ASSERT_EQ(run.exitCode, 0) << run.command;
        ASSERT_FALSE(run.report.is_discarded());
        Json job = Job(Snap(run.report, "placed"));
        ASSERT_TRUE(job["pickup"].is_array()) << seed << ": " << job.dump();
        pickups.push_back(job["pickup"]);
    }
    EXPECT_EQ(pickups[0], pickups[1]) << "seed 7 twice";
    EXPECT_TRUE(pickups[2] != pickups[0] || pickups[3] != pickups[0])
        << "seeds 8 and 9 both chose seed 7's pickup " << pickups[0].dump();
}

INSTANTIATE_TEST_SUITE_P(Ways, RickshawJobScenario, ::testing::Values(Way::Keys, Way::Pad, Way::Touch),
                         [](const ::testing::TestParamInfo<Way>& i) {
                             return i.param == Way::Keys ? "Keys" : i.param == Way::Pad ? "Pad" : "Touch";
                         });

}  // namespace
