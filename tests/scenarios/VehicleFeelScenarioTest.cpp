// Whole game, headless: the engine sounds and the vehicle camera as a player meets them. On the
// keys: get into the first car of the start lot, accelerate, switch the view with V, get out;
// the next game on the same data folder puts that car's camera in the stored view. On touch:
// drag the look area to turn the vehicle camera and tap the camera button. On the pad, in the game
// binary: the north button gets in and out, the right trigger drives, the d-pad's up switches the
// view, and the next game on the same data folder comes back to it.
#include <gtest/gtest.h>

#include "platform/physics/Rigidbody.h"
#include "support/GameRun.h"
#include "support/SavedStart.h"
#include "support/SmallCityGame.h"
#include "vehicles/CarInteraction.h"

using namespace kd;

namespace {

class VehicleFeel : public kd::test::ScriptedCityGame {
protected:
    // The player behind the start lot's first car, nearer to it than to its neighbours.
    GameObject* StandBehindFirstCar() {
        CarInteraction* ci = CarInteraction::Instance.get();
        if (!ci || ci->enterableCars.empty() || !ci->player1) return nullptr;
        GameObject* car = ci->enterableCars[0].get();
        GameObject* player = ci->player1.get();
        Vector3 at = car->transform()->position() - car->transform()->forward() * 3.2f + Vector3::up() * 0.3f;
        if (auto* rb = player->GetComponent<Rigidbody>()) {
            rb->SetVelocity({});
            rb->SetPosition(at);
        }
        player->transform()->SetPosition(at);
        return car;
    }
    static float F(const Report::Json& snap, const char* group, const char* field) {
        return snap["vehicle"][group][field].get<float>();
    }
};

TEST_F(VehicleFeel, EnterAccelerateSwitchTheViewLeaveAndComeBackToTheStoredView) {
    Boot(R"([
        {"at": 1.0, "key": "E", "hold": 0.1},
        {"at": 1.3, "report": "entered"},
        {"at": 1.6, "report": "idling"},
        {"at": 1.7, "key": "W", "hold": 1.6},
        {"at": 3.2, "report": "accelerating"},
        {"at": 3.4, "key": "V", "hold": 0.05},
        {"at": 3.5, "report": "switched"},
        {"at": 3.4, "key": "Space", "hold": 1.5},
        {"at": 5.0, "key": "E", "hold": 0.1},
        {"at": 6.3, "report": "left"}
    ])",
         false);
    GameObject* car = StandBehindFirstCar();
    ASSERT_NE(car, nullptr);
    world.StepSeconds(6.5f);
    Report::Json doc = Report::Document(true);
    ASSERT_EQ(doc["snapshots"].size(), 5u);
    const auto& entered = doc["snapshots"][0];
    const auto& idling = doc["snapshots"][1];
    const auto& fast = doc["snapshots"][2];
    const auto& switched = doc["snapshots"][3];
    const auto& left = doc["snapshots"][4];

    ASSERT_EQ(entered["player"]["vehicle"], car->name());
    EXPECT_EQ(entered["camera"]["mode"], "vehicle");
    EXPECT_EQ(entered["vehicle"]["camera"]["preset"], 0);
    EXPECT_EQ(entered["vehicle"]["camera"]["key"], "veh_cam_preset_car");
    EXPECT_GE(entered["vehicleLoopsPlaying"].get<int>(), 1);
    // Standing still: the idle loop fades in toward its volume.
    EXPECT_GT(F(entered, "audio", "idleVolume"), 0.0f);
    EXPECT_LT(F(entered, "audio", "idleVolume"), F(idling, "audio", "idleVolume"));
    EXPECT_EQ(entered["vehicle"]["colour"].size(), 4u);

    EXPECT_GT(fast["vehicle"]["speedKmh"].get<float>(), 10.0f);
    EXPECT_GT(F(fast, "audio", "engineVolume"), F(idling, "audio", "engineVolume") + 0.3f);
    EXPECT_LT(F(fast, "audio", "idleVolume"), F(idling, "audio", "idleVolume"));
    EXPECT_GT(F(fast, "audio", "enginePitch"), 1.0f);
    // Faster means farther back than the standstill 6 m.
    EXPECT_GT(F(fast, "camera", "distance"), 6.0f);

    EXPECT_EQ(switched["vehicle"]["camera"]["preset"], 1);
    EXPECT_LT(F(switched, "camera", "blend"), 1.0f);

    EXPECT_EQ(left["player"]["inVehicle"], false);
    EXPECT_EQ(left["camera"]["mode"], "player");
    EXPECT_EQ(left["vehicleLoopsPlaying"], 0);

    // The next game, same data folder: the same car comes back in the stored back view.
    Quit();
    Boot(R"([
        {"at": 1.0, "key": "E", "hold": 0.1},
        {"at": 1.6, "report": "again"}
    ])",
         false);
    ASSERT_NE(StandBehindFirstCar(), nullptr);
    world.StepSeconds(1.8f);
    Report::Json again = Report::Document(true);
    ASSERT_EQ(again["snapshots"].size(), 1u);
    EXPECT_EQ(again["snapshots"][0]["camera"]["mode"], "vehicle");
    EXPECT_EQ(again["snapshots"][0]["vehicle"]["camera"]["preset"], 1);
}

TEST_F(VehicleFeel, TouchDragOrbitsTheVehicleCameraAndTheCamButtonSwitchesTheView) {
    Boot(R"([
        {"at": 1.0, "tap": "EKeyButton"},
        {"at": 2.0, "report": "in"},
        {"at": 2.2, "touch": {"finger": 2, "from": [1300, 500], "to": [1700, 500], "seconds": 0.4}},
        {"at": 2.65, "report": "orbited"},
        {"at": 3.0, "tap": "CameraSwitchButton"},
        {"at": 3.3, "report": "switched"}
    ])",
         true);
    GameObject* car = StandBehindFirstCar();
    ASSERT_NE(car, nullptr);
    world.StepSeconds(3.5f);
    Report::Json doc = Report::Document(true);
    ASSERT_EQ(doc["snapshots"].size(), 3u);
    const auto& in = doc["snapshots"][0];
    ASSERT_EQ(in["player"]["vehicle"], car->name());
    EXPECT_EQ(in["camera"]["mode"], "vehicle");
    float turned = Mathf::DeltaAngle(F(in, "camera", "yaw"), F(doc["snapshots"][1], "camera", "yaw"));
    EXPECT_GT(Mathf::Abs(turned), 2.0f);
    EXPECT_EQ(doc["snapshots"][2]["vehicle"]["camera"]["preset"], 1);
}

}  // namespace

namespace {

using Json = Report::Json;

float G(const Json& snap, const char* group, const char* field) { return snap["vehicle"][group][field].get<float>(); }

}  // namespace

TEST(VehicleFeelPad, NorthEntersTriggerDrivesDpadUpSwitchesTheViewAndTheNextGameKeepsIt) {
    test::TempDataFolder data;
    ASSERT_TRUE(test::WriteSavedStartBehindFirstCar());
    test::GameRun run = test::RunGame(data, "--scene Kodrava --seed 7 --seconds 30", R"([
        {"at": 1.0, "gamepad": {"button": "buttonNorth"}, "hold": 0.1},
        {"at": 1.3, "report": "entered"},
        {"at": 1.6, "report": "idling"},
        {"at": 1.7, "gamepad": {"rightTrigger": 1}, "hold": 1.6},
        {"at": 3.2, "report": "accelerating"},
        {"at": 3.4, "gamepad": {"button": "dpadUp"}, "hold": 0.05},
        {"at": 3.5, "report": "switched"},
        {"at": 3.4, "gamepad": {"button": "buttonSouth"}, "hold": 1.5},
        {"at": 5.0, "gamepad": {"button": "buttonNorth"}, "hold": 0.1},
        {"at": 6.3, "report": "left"},
        {"at": 6.4, "quit": true}
    ])");
    ASSERT_EQ(run.exitCode, 0) << run.command;
    ASSERT_FALSE(run.report.is_discarded());
    const Json& snaps = run.report["snapshots"];
    ASSERT_EQ(snaps.size(), 5u);
    const Json& entered = snaps[0];
    const Json& idling = snaps[1];
    const Json& fast = snaps[2];
    const Json& switched = snaps[3];
    const Json& left = snaps[4];

    ASSERT_EQ(entered["player"]["vehicle"], "CarSpot_1");
    EXPECT_EQ(entered["camera"]["mode"], "vehicle");
    EXPECT_EQ(entered["vehicle"]["camera"]["preset"], 0);
    EXPECT_EQ(entered["vehicle"]["camera"]["key"], "veh_cam_preset_car");
    EXPECT_GE(entered["vehicleLoopsPlaying"].get<int>(), 1);
    EXPECT_GT(G(entered, "audio", "idleVolume"), 0.0f);
    EXPECT_LT(G(entered, "audio", "idleVolume"), G(idling, "audio", "idleVolume"));  // fading in

    EXPECT_GT(fast["vehicle"]["speedKmh"].get<float>(), 10.0f);
    EXPECT_GT(G(fast, "audio", "engineVolume"), G(idling, "audio", "engineVolume") + 0.3f);
    EXPECT_LT(G(fast, "audio", "idleVolume"), G(idling, "audio", "idleVolume"));
    EXPECT_GT(G(fast, "audio", "enginePitch"), G(idling, "audio", "enginePitch"));
    EXPECT_GT(G(fast, "camera", "distance"), G(idling, "camera", "distance"));  // farther back at speed

    EXPECT_EQ(switched["vehicle"]["camera"]["preset"], 1);
    EXPECT_LT(G(switched, "camera", "blend"), 1.0f);

    EXPECT_EQ(left["player"]["inVehicle"], false);
    EXPECT_EQ(left["camera"]["mode"], "player");
    EXPECT_EQ(left["vehicleLoopsPlaying"], 0);

    // The next game on the same data folder: the same car comes back in the stored view.
    ASSERT_TRUE(test::WriteSavedStartBehindFirstCar());
    run = test::RunGame(data, "--scene Kodrava --seed 7 --seconds 30", R"([
        {"at": 1.0, "gamepad": {"button": "buttonNorth"}, "hold": 0.1},
        {"at": 1.6, "report": "again"},
        {"at": 1.7, "quit": true}
    ])");
    ASSERT_EQ(run.exitCode, 0) << run.command;
    ASSERT_EQ(run.report["snapshots"].size(), 1u);
    const Json& again = run.report["snapshots"][0];
    EXPECT_EQ(again["player"]["vehicle"], "CarSpot_1");
    EXPECT_EQ(again["camera"]["mode"], "vehicle");
    EXPECT_EQ(again["vehicle"]["camera"]["preset"], 1);
}
