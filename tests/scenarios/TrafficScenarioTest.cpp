// Whole game, headless: the city's traffic seen through the report while the player stands,
// and a traffic car taken over and driven, with the keys, with the pad and with the on-screen
// buttons.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "city/CarNavigatorScript.h"
#include "city/CarWaypointNavigator.h"
#include "city/TrafficSpawner.h"
#include "platform/physics/Rigidbody.h"
#include "support/GameRun.h"
#include "support/SmallCityGame.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/VortenaCarController.h"

using namespace kd;

namespace {

// Standing a minute, a snapshot every 10 s: cars come within 20 s, never more than 14, keep to
// the left lane on straight road, and move on from waypoint to waypoint.
TEST(TrafficRun, StandingAMinuteTheCarsKeepTheirLanesAndMoveOn) {
    test::TempDataFolder folder;
    std::string script = "[";
    for (int t = 10; t <= 60; t += 10)
        script += R"({"at": )" + std::to_string(t) + R"(, "report": "t)" + std::to_string(t) + "\"},";
    script += R"({"at": 60.5, "quit": true}])";
    const test::GameRun game = test::RunGame(folder, "--scene Kodrava --seed 7", script);
    ASSERT_EQ(game.exitCode, 0) << game.command;
    const auto& snaps = game.report["snapshots"];
    ASSERT_EQ(snaps.size(), 6u) << game.report.dump();
    std::map<std::string, std::string> lastWaypoint;
    int advanced = 0, straightSamples = 0;
    for (size_t i = 0; i < snaps.size(); ++i) {
        const auto& t = snaps[i]["traffic"];
        ASSERT_TRUE(t.is_object()) << i;
        const int active = t["active"].get<int>();
        EXPECT_LE(active, 14) << i;
        if (i >= 1) {
            EXPECT_GT(active, 0) << "no cars by " << (i + 1) * 10 << " s";
        }
        std::map<std::string, std::string> now;
        for (const auto& c : t["cars"]) {
            const std::string name = c["name"].get<std::string>();
            const std::string wp = c["waypoint"].is_string() ? c["waypoint"].get<std::string>() : "";
            now[name] = wp;
            if (lastWaypoint.count(name) && lastWaypoint[name] != wp) ++advanced;
            if (c["speed"].get<double>() > 1.0 && c["straight"].get<bool>()) {
                ++straightSamples;
                const double lane = c["laneOffset"].get<double>();
                EXPECT_GE(lane, -2.3) << name << " at " << (i + 1) * 10 << " s";
                EXPECT_LE(lane, -0.8) << name << " at " << (i + 1) * 10 << " s";
            }
        }
        lastWaypoint = now;
    }
    EXPECT_GT(straightSamples, 10);
    EXPECT_GT(advanced, 5);
    const auto& fin = game.report["final"]["traffic"];
    const auto& ret = fin["returned"];
    EXPECT_EQ(fin["spawned"].get<int>(),
              ret["far"].get<int>() + ret["stuck"].get<int>() + ret["culled"].get<int>() + fin["active"].get<int>());
    EXPECT_EQ(fin["unusable"].get<int>(), 0);
}

class TakeTrafficCar : public kd::test::ScriptedCityGame {
protected:
    // Waits for a live traffic car on a straight, then puts the player just behind it.
    GameObject* StandBehindATrafficCar(float untilSeconds) {
        GameObject* car = nullptr;
        while (!car) {
            world.Step();
            TrafficSpawner* s = TrafficSpawner::Instance.get();
            if (s)
                for (const Ref<GameObject>& c : s->ActiveCars())
                    if (c && c->GetComponent<CarWaypointNavigator>() &&
                        !c->GetComponent<CarWaypointNavigator>()->usingArc)
                        car = c.get();
            if (Time::unscaledTime() > untilSeconds) break;
        }
        if (!car) return nullptr;
        // Hold it where it is, so it waits for the player to climb in.
        car->GetComponent<CarNavigatorScript>()->moveSpeed = 0;
        world.StepSeconds(0.5f);
        GameObject* player = CarInteraction::Instance->player1.get();
        const Vector3 at = car->transform()->position() - car->transform()->forward() * 3.2f + Vector3::up() * 0.3f;
        if (auto* rb = player->GetComponent<Rigidbody>()) {
            rb->SetVelocity({});
            rb->SetPosition(at);
        }
        player->transform()->SetPosition(at);
        return car;
    }

    void ExpectTakenAndDriven(GameObject* car, float seconds) {
        const Vector3 start = car->transform()->position();
        world.StepSeconds(seconds);
        CarInteraction* ci = CarInteraction::Instance.get();
        ASSERT_TRUE(ci->playerInCar);
        EXPECT_EQ(ci->currentCar.get(), car);
        EXPECT_EQ(car->GetComponent<CarNavigatorScript>(), nullptr);
        EXPECT_EQ(car->GetComponent<CarWaypointNavigator>(), nullptr);
        EXPECT_EQ(car->transform()->Find("NPC_Driver"), nullptr);
        ASSERT_NE(car->GetComponent<VortenaCarController>(), nullptr);
        EXPECT_TRUE(car->GetComponent<VortenaCarController>()->enabled());
        EXPECT_GT((car->transform()->position() - start).magnitude(), 5.0f);
        const Report::Json doc = Report::Document(true);
        ASSERT_GE(doc["snapshots"].size(), 1u);
        EXPECT_EQ(doc["snapshots"].back()["player"]["vehicle"], car->name());
    }
};

// Each way of playing: the script that takes the car at 12 s and drives it, and whether the game
// runs in touch mode. In touch mode a tap on the on-screen "E" button takes the car and a finger
// held on "Go" (it shows once the player sits in the car; its centre is 235 px in from the right
// edge and 310 px up, in canvas pixels) drives it.
struct TakeWay {
    const char* name;
    const char* script;
    bool touch;
};
const TakeWay kTakeWays[] = {
    {"KeysEAndW", R"([
        {"at": 12.0, "key": "E"},
        {"at": 13.5, "key": "W", "hold": 4},
        {"at": 17.0, "report": "driving"}
    ])",
     false},
    {"PadNorthButtonAndTrigger", R"([
        {"at": 12.0, "gamepad": {"button": "buttonNorth"}, "hold": 0.1},
        {"at": 13.5, "gamepad": {"rightTrigger": 1}, "hold": 4},
        {"at": 17.0, "report": "driving"}
    ])",
     false},
    {"OnScreenEAndGoButtons", R"([
        {"at": 12.0, "tap": "EKeyButton"},
        {"at": 14.0, "touch": {"finger": 4, "from": [1685, 310], "to": [1685, 311], "seconds": 3.0}},
        {"at": 17.0, "report": "driving"}
    ])",
     true},
};

class TakeTrafficCarEachWay : public TakeTrafficCar, public ::testing::WithParamInterface<TakeWay> {};

TEST_P(TakeTrafficCarEachWay, TakesTheCarAndDrivesIt) {
    Boot(GetParam().script, GetParam().touch);
    GameObject* car = StandBehindATrafficCar(11.0f);
    ASSERT_NE(car, nullptr) << "no traffic car by 11 s";
    world.StepSeconds(12.2f - Time::unscaledTime());
    ExpectTakenAndDriven(car, 17.2f - Time::unscaledTime());
}

INSTANTIATE_TEST_SUITE_P(Ways, TakeTrafficCarEachWay, ::testing::ValuesIn(kTakeWays),
                         [](const ::testing::TestParamInfo<TakeWay>& i) { return std::string(i.param.name); });

}  // namespace
