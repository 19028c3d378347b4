// Whole game, headless, once for each way of playing (keys, gamepad, touch): a player 5 m before
// the entry gate of the station TrainA serves second walks to the gate (the fare panel, 150 in
// the wallet), pays (100, the gate opens), goes up to the far end of the platform, steps into the
// last coach when its doors open there, rides off, sits down, stands up at the next station and
// walks out onto its platform. The script is timed from the trains' schedule, taken from the same
// city beforehand. A shorter run from the same spot pays the fare by the rewarded ad instead.
#include <gtest/gtest.h>

#include <string>

#include "content/city/CityLayout.h"
#include "content/city/CityScene.h"
#include "core/GameManager.h"
#include "metro/Train.h"
#include "platform/app/Application.h"
#include "platform/input/InputState.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "support/GameRun.h"
#include "support/SavedStart.h"
#include "support/TempDataFolder.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::GameRun;
using kd::test::RunGame;
using kd::test::TempDataFolder;
using kd::test::TestWorld;
using Json = Report::Json;

namespace {

struct StationSite {
    std::string name;
    Vector3 dir, out, entryGate;
    content::CityBox platform;
};

// What the script is timed and aimed by.
struct Plan {
    StationSite second, third;  // the stations TrainA serves second and third
    float openSecond = 0, closeSecond = 0, openThird = 0;
    float walk = 5;                      // the player's pace on foot, m/s
    Vector3 cameraForward, cameraRight;  // the view stays where the load put it: behind the player
};

StationSite Site(const content::CityStation& st) {
    StationSite s;
    s.name = st.name;
    s.dir = Vector3{st.stairs.bottom.x - st.stairs.top.x, 0, st.stairs.bottom.z - st.stairs.top.z}.normalized();
    s.out = Vector3{st.exitGate.x - st.entryGate.x, 0, st.exitGate.z - st.entryGate.z}.normalized();
    s.entryGate = st.entryGate;
    s.platform = st.platform;
    return s;
}

// Builds the city once in this process: writes the save of a player 5 m before the second
// station's entry gate, facing it, and times TrainA's doors at its second and third stops.
bool MakePlan(Plan& plan) {
    return test::InCity([&](TestWorld& world, GameManager& hubRef) {
        GameManager* hub = &hubRef;
        Train* train = nullptr;
        for (Train* t : FindObjectsOfType<Train>())
            if (t->gameObject()->name() == "TrainA") train = t;
        auto city = content::CityScene::current();
        bool ok = false;
        if (train && city && hub->playerGameObject) {
            world.Step();
            const content::CityMetroLine& line = city->metroLines[0];
            auto site = [&](int index) -> const content::CityStation* {
                for (const auto& st : line.stations)
                    if (st.name == train->stations[static_cast<size_t>(index)].name) return &st;
                return nullptr;
            };
            const content::CityStation* second = site(1);
            const content::CityStation* third = site(2);
            if (second && third) {
                plan.second = Site(*second);
                plan.third = Site(*third);
                Vector3 at = plan.second.entryGate + plan.second.dir * 5;
                RaycastHit hit;
                if (Physics::Raycast({at.x, 10, at.z}, Vector3::down(), hit, 20, LayerMask::GetMask({"Ground"}),
                                     QueryTriggerInteraction::Ignore))
                    at.y = hit.point.y + 0.06f;
                Transform* player = hub->playerGameObject.get();
                // The walking pace: a second and a half of S, away from the gate, timed over its end.
                player->SetPositionAndRotation(at, Quaternion::LookRotation(-plan.second.dir));
                world.Step(30);
                InputState::SetKey(KeyCode::S, true);
                world.StepSeconds(1.0f);
                const Vector3 from = player->position();
                world.StepSeconds(0.5f);
                plan.walk = Vector3::Distance(player->position(), from) / 0.5f;
                InputState::SetKey(KeyCode::S, false);
                plan.cameraForward = -plan.second.dir;
                plan.cameraRight = Vector3::Cross(Vector3::up(), plan.cameraForward);
                // The trains keep to their own schedule whatever the streets do: with the rest of
                // the city switched off it runs the same, and quickly.
                const GameObject* hubRoot = hub->transform()->root()->gameObject();
                for (GameObject* g : SceneManager::GetActiveScene().GetRootGameObjects())
                    if (g->name() != "Metro" && g != hubRoot && g != player->gameObject()) g->SetActive(false);
                std::vector<float> opened, closed;
                train->OnDoorsOpened.Subscribe([&] { opened.push_back(Time::time()); });
                train->OnDoorsClosed.Subscribe([&] { closed.push_back(Time::time()); });
                for (int i = 0; i < 60 * 240 && opened.size() < 3; ++i) world.Step();
                // The save (and the one made on quitting) puts the player back before the gate.
                if (auto* rb = player->GetComponent<Rigidbody>()) rb->SetVelocity({});
                player->SetPositionAndRotation(at, Quaternion::LookRotation(-plan.second.dir));
                hub->SaveNow();
                if (opened.size() == 3 && closed.size() >= 2) {
                    plan.openSecond = opened[1];
                    plan.closeSecond = closed[1];
                    plan.openThird = opened[2];
                    ok = true;
                }
            }
        }
        return ok;
    });
}

enum class Way { Keys, Pad, Touch };

// Script steps for one way of playing.
struct Steps {
    Way way;
    std::string s;
    std::string At(float t) const { return R"({"at": )" + std::to_string(t) + ", "; }
    // Moves along a world direction (flat) for some seconds, as the view sees it.
    void Move(const Plan& p, float t, Vector3 world, float seconds) {
        world.y = 0;
        world = world.normalized();
        Vector2 stick{Vector3::Dot(world, p.cameraRight), Vector3::Dot(world, p.cameraForward)};
        switch (way) {
            case Way::Keys: {
                const std::string hold = R"(, "hold": )" + std::to_string(seconds) + "},";
                if (stick.y > 0.3f) s += At(t) + R"("key": "W")" + hold;
                if (stick.y < -0.3f) s += At(t) + R"("key": "S")" + hold;
                if (stick.x > 0.3f) s += At(t) + R"("key": "D")" + hold;
                if (stick.x < -0.3f) s += At(t) + R"("key": "A")" + hold;
                break;
            }
            case Way::Pad:
                s += At(t) + R"("gamepad": {"leftStick": [)" + std::to_string(stick.x) + ", " +
                     std::to_string(stick.y) + R"(]}, "hold": )" + std::to_string(seconds) + "},";
                break;
            case Way::Touch: {
                // The movement stick: centre 300 px in from the bottom-left corner, 160 px in radius; a
                // finger at its edge walks at full pace.
                const float x = 300 + 158 * stick.x, y = 300 + 158 * stick.y;
                s += At(t) + R"("touch": {"finger": 1, "from": [)" + std::to_string(x) + ", " + std::to_string(y) +
                     "], \"to\": [" + std::to_string(x) + ", " + std::to_string(y + 1) + R"(], "seconds": )" +
                     std::to_string(seconds) + "}},";
                break;
            }
        }
    }
    // One control pressed the way this run plays: a key, a pad button or a tap on a named button.
    void Press(float t, const char* key, const char* padButton, const std::string& touchButton) {
        switch (way) {
            case Way::Keys:
                s += At(t) + R"("key": ")" + key + R"("},)";
                break;
            case Way::Pad:
                s += At(t) + R"("gamepad": {"button": ")" + padButton + R"("}},)";
                break;
            case Way::Touch:
                s += At(t) + R"("tap": ")" + touchButton + R"("},)";
                break;
        }
    }
    void Pay(float t) { Press(t, "F", "buttonWest", "PayButton"); }
    void Seat(float t, bool sit) { Press(t, "X", "buttonNorth", sit ? "SitButton" : "StandButton"); }
    void WatchAd(float t) { Press(t, "G", "dpadDown", "AdButton"); }
    void Report(float t, const char* name) { s += At(t) + R"("report": ")" + name + R"("},)"; }
};

const Json* Snap(const Json& doc, const std::string& name) {
    for (const Json& s : doc["snapshots"])
        if (s["label"] == name) return &s;
    return nullptr;
}

const Json* TrainOf(const Json& snap, const std::string& name) {
    for (const Json& t : snap["metro"]["trains"])
        if (t["name"] == name) return &t;
    return nullptr;
}

class MetroScenario : public ::testing::TestWithParam<Way> {};

std::string WayName(const ::testing::TestParamInfo<Way>& i) {
    return i.param == Way::Keys ? std::string("Keys") : i.param == Way::Pad ? std::string("Pad") : std::string("Touch");
}

TEST_P(MetroScenario, PayRideSitAndGetOffAtTheNextStation) {
    TempDataFolder data;
    Plan plan;
    ASSERT_TRUE(MakePlan(plan)) << "no schedule for TrainA";
    ASSERT_GT(plan.openSecond, 25) << "the walk to the platform needs the time";
    Steps st{GetParam(), ""};
    const StationSite& s2 = plan.second;
    st.Move(plan, 1.0f, -s2.dir, 1.3f);  // to the closed gate
    st.Report(2.6f, "gate");
    st.Pay(2.8f);
    st.Report(3.4f, "paid");
    // Through the gate, up the stairs and along the platform to its far end.
    st.Move(plan, 3.6f, -s2.dir, plan.openSecond - 4.1f);
    st.Report(plan.openSecond + 0.2f, "waiting");
    // Once the doors are open: back along the platform to the last coach's door (at the pace
    // measured beforehand), in through it to the far wall, then along the coach to the seat at its front end.
    const float platLen = std::abs(Vector3::Dot(s2.platform.size, s2.dir));
    const float toDoor = platLen / 6 - 0.34f;  // from the far rail to the last coach's doorway
    float t = plan.openSecond + 0.5f;
    st.Move(plan, t, s2.dir, toDoor / plan.walk);
    t += toDoor / plan.walk + 0.2f;
    st.Move(plan, t, -s2.out, 2.5f);
    t += 2.7f;
    st.Report(t, "aboard");
    st.Move(plan, t + 0.1f, s2.dir, 2.5f);
    st.Report(plan.closeSecond + 1.5f, "riding");
    st.Seat(plan.closeSecond + 2.0f, true);
    st.Report(plan.closeSecond + 4.5f, "seated");
    // At the next station: up, back along the coach to its doorway and out onto the platform.
    st.Seat(plan.openThird + 0.5f, false);
    st.Report(plan.openThird + 2.2f, "standing");
    const StationSite& s3 = plan.third;
    const float coachHalf = platLen / 6 - 0.35f;
    st.Move(plan, plan.openThird + 2.5f, -s3.dir, (coachHalf - 1) / plan.walk);
    st.Move(plan, plan.openThird + 2.7f + (coachHalf - 1) / plan.walk, s3.out, 4.0f);
    st.Report(plan.openThird + 8.0f, "off");
    const std::string script =
        "[" + st.s + R"({"at": )" + std::to_string(plan.openThird + 8.2f) + R"(, "quit": true}])";

    const std::string mode = GetParam() == Way::Touch ? " --touch" : "";
    GameRun run = RunGame(data, "--scene Kodrava --seed 7 --seconds 300" + mode, script);
    ASSERT_EQ(run.exitCode, 0) << run.command << "\n" << script;
    ASSERT_FALSE(run.report.is_discarded());
    const Json* gate = Snap(run.report, "gate");
    const Json* paid = Snap(run.report, "paid");
    const Json* aboard = Snap(run.report, "aboard");
    const Json* riding = Snap(run.report, "riding");
    const Json* seated = Snap(run.report, "seated");
    const Json* standing = Snap(run.report, "standing");
    const Json* off = Snap(run.report, "off");
    ASSERT_TRUE(gate && paid && aboard && riding && seated && standing && off) << script;
    std::string trail;  // where the player was at each snapshot, for a failure's message
    for (const Json& snap : run.report["snapshots"])
        trail += snap["label"].get<std::string>() + " " + snap["player"]["position"].dump() + " " +
                 snap["metro"]["rider"].dump() + "\n";
    SCOPED_TRACE(trail);

    const std::string entry = "Metro/TrainA/" + s2.name + "/EntryGateDoors";
    EXPECT_EQ((*gate)["metro"]["panel"]["owner"], entry);
    EXPECT_EQ((*gate)["metro"]["panel"]["shown"], true);
    EXPECT_EQ((*gate)["metro"]["panel"]["pay"], true);
    EXPECT_EQ((*gate)["money"], 150);
    EXPECT_EQ((*paid)["money"], 100);
    EXPECT_EQ((*paid)["metro"]["openGates"], Json::array({entry}));
    EXPECT_EQ((*paid)["metro"]["panel"]["shown"], false);

    EXPECT_EQ((*aboard)["metro"]["rider"]["inCoach"], true) << (*aboard)["player"].dump();
    EXPECT_EQ((*aboard)["metro"]["rider"]["train"], "TrainA");

    const Json* a = TrainOf(*riding, "TrainA");
    const Json* b = TrainOf(*riding, "TrainB");
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*a)["doors"], "closed");
    EXPECT_EQ((*a)["status"], "En-route to " + s3.name);
    EXPECT_TRUE((*riding)["metro"]["rider"]["coach"].is_number()) << (*riding)["metro"].dump();
    EXPECT_EQ((*b)["riders"], Json::array({false, false, false}));
    EXPECT_EQ((*b)["audioCulled"], true);
    EXPECT_EQ((*a)["audioCulled"], false);

    EXPECT_EQ((*seated)["metro"]["rider"]["seated"], true);
    EXPECT_EQ((*seated)["metro"]["rider"]["button"], "stand");
    EXPECT_EQ((*standing)["metro"]["rider"]["seated"], false);
    EXPECT_EQ(TrainOf(*standing, "TrainA")->at("doors"), "open");

    EXPECT_TRUE((*off)["metro"]["rider"]["coach"].is_null()) << (*off)["metro"].dump();
    const Json& p = (*off)["player"]["position"];
    const Vector3 at{p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
    const Vector3 lo = s3.platform.min(), hi = s3.platform.max();
    EXPECT_TRUE(at.x >= lo.x - 0.1f && at.x <= hi.x + 0.1f && at.z >= lo.z - 0.1f && at.z <= hi.z + 0.1f)
        << "off at " << at.x << ", " << at.z;
    EXPECT_NEAR(at.y, hi.y, 0.3f);
}

INSTANTIATE_TEST_SUITE_P(Ways, MetroScenario, ::testing::Values(Way::Keys, Way::Pad, Way::Touch), WayName);

// A player 5 m before the entry gate of the station TrainA serves second, from a saved start:
// walks to the gate, asks for the rewarded ad (G, the pad's d-pad down, or a tap on "AdButton"),
// the headless game's own ad network shows it on the game's clock, the gate opens once it has
// been watched, and the player walks through with the wallet as it was; the gate shuts behind.
class MetroAdGate : public ::testing::TestWithParam<Way> {};

TEST_P(MetroAdGate, TheRewardedAdOpensTheGateAndTheWalletStaysAsItWas) {
    TempDataFolder data;
    StationSite site;
    ASSERT_TRUE(test::WriteSavedStart([&](Vector3& at, Quaternion& facing) {
        Train* train = nullptr;
        for (Train* t : FindObjectsOfType<Train>())
            if (t->gameObject()->name() == "TrainA") train = t;
        auto city = content::CityScene::current();
        if (!train || !city || train->stations.size() < 2) return false;
        for (const auto& st : city->metroLines[0].stations)
            if (st.name == train->stations[1].name) site = Site(st);
        if (site.name.empty()) return false;
        at = site.entryGate + site.dir * 5;
        RaycastHit hit;
        if (Physics::Raycast({at.x, 10, at.z}, Vector3::down(), hit, 20, LayerMask::GetMask({"Ground"}),
                             QueryTriggerInteraction::Ignore))
            at.y = hit.point.y + 0.06f;
        facing = Quaternion::LookRotation(-site.dir);
        return true;
    })) << "no station for TrainA's second stop";
    Plan view;  // the view stays behind the player, as the load put it
    view.cameraForward = -site.dir;
    view.cameraRight = Vector3::Cross(Vector3::up(), view.cameraForward);
    Steps st{GetParam(), ""};
    st.Move(view, 1.0f, -site.dir, 1.3f);  // to the closed gate
    st.Report(2.6f, "gate");
    st.WatchAd(2.8f);
    st.Report(3.6f, "showing");
    // The ad runs five seconds of game time; the gate waits for its reward.
    st.Report(9.0f, "watched");
    st.Move(view, 9.2f, -site.dir, 1.6f);  // through the open gate into the pen
    st.Report(12.8f, "through");
    const std::string script = "[" + st.s + R"({"at": 13.0, "quit": true}])";

    const std::string mode = GetParam() == Way::Touch ? " --touch" : "";
    GameRun run = RunGame(data, "--scene Kodrava --seed 7 --seconds 60" + mode, script);
    ASSERT_EQ(run.exitCode, 0) << run.command << "\n" << script;
    ASSERT_FALSE(run.report.is_discarded());
    const Json* gate = Snap(run.report, "gate");
    const Json* showing = Snap(run.report, "showing");
    const Json* watched = Snap(run.report, "watched");
    const Json* through = Snap(run.report, "through");
    ASSERT_TRUE(gate && showing && watched && through) << script;
    std::string trail;
    for (const Json& snap : run.report["snapshots"])
        trail += snap["label"].get<std::string>() + " " + snap["player"]["position"].dump() + " " +
                 snap["metro"]["panel"].dump() + " " + snap["ads"].dump() + "\n";
    SCOPED_TRACE(trail);

    const std::string entry = "Metro/TrainA/" + site.name + "/EntryGateDoors";
    EXPECT_EQ((*gate)["metro"]["panel"]["owner"], entry);
    EXPECT_EQ((*gate)["metro"]["panel"]["ad"], true);
    EXPECT_EQ((*gate)["ads"]["rewardedReady"], true);
    EXPECT_EQ((*gate)["metro"]["openGates"], Json::array());

    EXPECT_EQ((*showing)["ads"]["showing"], true);
    EXPECT_EQ((*showing)["metro"]["openGates"], Json::array());

    EXPECT_EQ((*watched)["ads"]["showing"], false);
    EXPECT_EQ((*watched)["ads"]["rewardedReady"], true);  // the next ad is loaded again
    EXPECT_EQ((*watched)["metro"]["openGates"], Json::array({entry}));
    EXPECT_EQ((*watched)["metro"]["panel"]["shown"], false);

    // Past the leaves, and the gate shut again behind the player.
    const Json& p = (*through)["player"]["position"];
    const Vector3 at{p[0].get<float>(), 0, p[2].get<float>()};
    EXPECT_GT(Vector3::Dot(at - Vector3{site.entryGate.x, 0, site.entryGate.z}, -site.dir), 1.0f);
    EXPECT_EQ((*through)["metro"]["openGates"], Json::array());

    for (const Json* s : {gate, showing, watched, through}) EXPECT_EQ((*s)["money"], 150) << (*s)["label"];
}

INSTANTIATE_TEST_SUITE_P(Ways, MetroAdGate, ::testing::Values(Way::Keys, Way::Pad, Way::Touch), WayName);

}  // namespace
