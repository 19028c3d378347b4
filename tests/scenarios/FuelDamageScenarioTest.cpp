// Whole game, headless, once for each way of playing (keys, gamepad, touch): the player takes the
// start lot's first car (its tank is low: "Low Fuel"), drives it into the fuel station across the
// road, fills up for money (the wallet falls by the rounded units, the tank is full, the buttons
// go), then drives into a wall at more than 40 km/h and the car loses health. The report follows.
// The same game in the game binary, on a --script of keys, of the pad or of touches, checked through
// --report.
#include <gtest/gtest.h>

#include <string>

#include "content/city/CityScene.h"
#include "platform/app/Report.h"
#include "platform/input/InputState.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/UiQuery.h"
#include "support/CityRoads.h"
#include "support/GameRun.h"
#include "support/SavedStart.h"
#include "support/SmallCityGame.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/VehicleDamageSystem.h"
#include "vehicles/VehicleFuel.h"
#include "vehicles/VortenaCarController.h"

using namespace kd;

namespace {

// The start lot's first car (its tank starts low), or null.
GameObject* FirstLotCar(const CarInteraction& ci) {
    GameObject* car = nullptr;
    for (auto& c : ci.enterableCars)
        if (c && c->name() == "CarSpot_1") car = c.get();
    return car;
}

enum class Way { Keys, Pad, Touch };

class FuelAndCrash : public kd::test::SmallCityGame, public ::testing::WithParamInterface<Way> {
protected:
    FuelAndCrash() : SmallCityGame("") {}

    void SetUp() override {
        SmallCityGame::SetUp();
        SmallCityGame::Play play;
        play.touch = GetParam() == Way::Touch;
        Boot("Kodrava", 3, play);
        if (GetParam() == Way::Pad) InputState::SetGamepadConnected(0, true);
    }

    void Tap(const std::string& name) {
        auto at = UiQuery::ScreenCenterOf(UiQuery::FindActiveByName(name));
        ASSERT_TRUE(at.has_value()) << name;
        InputState::TouchDown(1, *at);
        world.Step();
        InputState::TouchUp(1, *at);
        world.Step(2);
    }
    void Enter() {
        if (GetParam() == Way::Touch)
            Tap("EKeyButton");
        else
            TapKey(KeyCode::E);
    }
    void Accelerate(bool on) {
        switch (GetParam()) {
            case Way::Keys:
                InputState::SetKey(KeyCode::W, on);
                break;
            case Way::Pad:
                InputState::SetGamepadAxis(0, GamepadAxis::RightTrigger, on ? 1.0f : 0.0f);
                break;
            // The pedals are held as the on-screen driving buttons hold them; the taps this run
            // is about (getting in, the pump's button) are real touches.
            case Way::Touch:
                VirtualInput::SetButton("Acceleration", on);
                break;
        }
    }
    void Brake(bool on) {
        switch (GetParam()) {
            case Way::Keys:
                InputState::SetKey(KeyCode::Space, on);
                break;
            case Way::Pad:
                InputState::SetGamepadButton(0, GamepadButton::South, on);
                break;
            case Way::Touch:
                VirtualInput::SetButton("Break", on);
                break;
        }
    }
    void FillForMoney() {
        switch (GetParam()) {
            case Way::Keys:
                TapKey(KeyCode::F);
                world.Step();
                break;
            case Way::Pad:
                InputState::SetGamepadButton(0, GamepadButton::West, true);
                world.Step();
                InputState::SetGamepadButton(0, GamepadButton::West, false);
                world.Step(2);
                break;
            case Way::Touch:
                Tap("FuelStation_1_FuelFillButton");
                break;
        }
    }
    static Report::Json Station1(const Report::Json& r) {
        for (const auto& s : r["fuelStations"])
            if (s["name"] == "FuelStation_1") return s;
        return {};
    }
};

TEST_P(FuelAndCrash, LowTankToThePumpFillUpThenIntoAWall) {
    CarInteraction* ci = CarInteraction::Instance.get();
    ASSERT_NE(ci, nullptr);
    GameObject* car = FirstLotCar(*ci);
    ASSERT_NE(car, nullptr);
    auto* tank = car->GetComponent<VehicleFuel>();
    auto* dmg = car->GetComponent<VehicleDamageSystem>();
    ASSERT_NE(tank, nullptr);
    ASSERT_NE(dmg, nullptr);
    EXPECT_NEAR(tank->Fuel01(), 0.35f, 1e-3f);

    // Walking to the lot is the on-foot scenario's business: the player starts beside the car.
    GameObject* player = ci->player1.get();
    Vector3 beside = car->transform()->position() + car->transform()->right() * 2.2f;
    beside.y = 0.3f;
    if (auto* rb = player->GetComponent<Rigidbody>()) rb->SetVelocity({});
    player->transform()->SetPosition(beside);
    world.Step(30);
    Enter();
    ASSERT_TRUE(ci->playerInCar);
    ASSERT_EQ(ci->currentCar.get(), car);
    world.Step(3);
    Report::Json r = Report::Build();
    EXPECT_EQ(r["hud"]["fuelWarning"], "Low Fuel");
    ASSERT_TRUE(r["hud"]["fuelBar"].is_number());
    EXPECT_NEAR(r["hud"]["fuelBar"].get<float>(), 35, 0.5f);
    EXPECT_NEAR(r["vehicle"]["fuel"]["share"].get<float>(), 0.35f, 0.01f);
    EXPECT_EQ(r["vehicle"]["damageState"], "Alive");

    // Across the road into the station, and stop there.
    Accelerate(true);
    bool inside = false;
    for (int i = 0; i < 60 * 8 && !inside; ++i) {
        world.Step();
        inside = Station1(Report::Build())["inside"] == true;
    }
    Accelerate(false);
    ASSERT_TRUE(inside);
    Brake(true);
    world.Step(90);
    Brake(false);
    world.Step(2);
    r = Report::Build();
    ASSERT_EQ(Station1(r)["inside"], true) << "the car rolled through the station";
    EXPECT_EQ(Station1(r)["moneyButton"], true);
    EXPECT_EQ(Station1(r)["adButton"], true);
    int moneyBefore = r["money"];
    float fuelBefore = tank->currentFuel;

    FillForMoney();
    r = Report::Build();
    int expectedCost = Mathf::RoundToInt(100 - fuelBefore);
    EXPECT_EQ(r["money"].get<int>(), moneyBefore - expectedCost);
    EXPECT_NEAR(r["vehicle"]["fuel"]["share"].get<float>(), 1, 1e-3f);
    EXPECT_EQ(r["vehicle"]["fuel"]["empty"], false);
    EXPECT_EQ(Station1(r)["moneyButton"], false);
    EXPECT_EQ(Station1(r)["adButton"], false);

    // Out on a long straight road (the one across from the pump ends at a kerb), with a wall
    // 90 m ahead, taken at speed.
    Vector3 roadStart, roadDir;
    ASSERT_TRUE(test::FindStraightRoad(120.0f, roadStart, roadDir));
    test::PutCarOnRoad(car, roadStart, roadDir);
    world.Step(30);
    Transform* t = car->transform();
    GameObject* wall = GameObject::Create("TestWall");
    wall->SetLayer(LayerMask::Building);
    Vector3 ahead = t->forward();
    ahead.y = 0;
    ahead.Normalize();
    wall->transform()->SetPositionAndRotation(t->position() + ahead * 90 + Vector3{0, 1, 0},
                                              Quaternion::LookRotation(ahead));
    wall->AddComponent<BoxCollider>()->SetSize({20, 4, 1});
    world.Step();
    float healthBefore = dmg->Health();
    Accelerate(true);
    float topKmh = 0;
    for (int i = 0; i < 60 * 10 && dmg->Health() >= healthBefore; ++i) {
        world.Step();
        if (auto* ctl = car->GetComponent<VortenaCarController>()) topKmh = std::max(topKmh, ctl->carSpeed);
    }
    Accelerate(false);
    world.Step(5);
    r = Report::Build();
    EXPECT_GT(topKmh, 40);
    EXPECT_LT(r["vehicle"]["health"].get<float>(), healthBefore);
    EXPECT_LT(r["vehicle"]["health"].get<float>(), 100);
}

INSTANTIATE_TEST_SUITE_P(EachWayOfPlaying, FuelAndCrash, ::testing::Values(Way::Keys, Way::Pad, Way::Touch),
                         [](const auto& info) {
                             return info.param == Way::Keys ? "Keys" : info.param == Way::Pad ? "Pad" : "Touch";
                         });

}  // namespace

namespace {

// The same road on a --script of keys, checked through the report's snapshots: in with E, across
// to the pump on W, stop on Space, F fills the tank for money.
class FuelScript : public kd::test::ScriptedCityGame {};

TEST_F(FuelScript, KeysTakeTheLowCarToThePumpAndFillUp) {
    Boot(R"([
        {"at": 1.0, "key": "E"},
        {"at": 1.4, "report": "in"},
        {"at": 1.5, "key": "W", "hold": 2.5},
        {"at": 4.0, "key": "Space", "hold": 2.0},
        {"at": 6.2, "report": "atPump"},
        {"at": 6.5, "key": "F"},
        {"at": 7.0, "report": "filled"}
    ])",
         false);
    CarInteraction* ci = CarInteraction::Instance.get();
    ASSERT_NE(ci, nullptr);
    GameObject* car = FirstLotCar(*ci);
    ASSERT_NE(car, nullptr);
    // The walk to the lot is the on-foot scenario's: the player is put beside the car before the
    // script's first key.
    GameObject* player = ci->player1.get();
    Vector3 beside = car->transform()->position() + car->transform()->right() * 2.2f;
    beside.y = 0.3f;
    player->transform()->SetPosition(beside);
    world.StepSeconds(7.3f);

    Report::Json doc = Report::Document(true);
    ASSERT_EQ(doc["snapshots"].size(), 3u);
    const Report::Json& snaps = doc["snapshots"];
    auto snap = [&](size_t i) -> const Report::Json& { return snaps[i]; };
    EXPECT_EQ(snap(0)["player"]["vehicle"], "CarSpot_1");
    EXPECT_EQ(snap(0)["hud"]["fuelWarning"], "Low Fuel");
    float share = snap(0)["vehicle"]["fuel"]["share"];
    EXPECT_NEAR(share, 0.35f, 0.01f);
    Report::Json atPump;
    for (const auto& s : snap(1)["fuelStations"])
        if (s["name"] == "FuelStation_1") atPump = s;
    ASSERT_EQ(atPump["inside"], true);
    EXPECT_EQ(atPump["moneyButton"], true);
    float before = snap(1)["vehicle"]["fuel"]["current"];
    int moneyBefore = snap(1)["money"];
    EXPECT_EQ(snap(2)["money"].get<int>(), moneyBefore - Mathf::RoundToInt(100 - before));
    EXPECT_NEAR(snap(2)["vehicle"]["fuel"]["share"].get<float>(), 1, 1e-3f);
    for (const auto& s : snap(2)["fuelStations"]) {
        EXPECT_EQ(s["moneyButton"], false) << s["name"];
        EXPECT_EQ(s["adButton"], false) << s["name"];
    }
}

}  // namespace

namespace {

// The game binary from a save beside the start lot's low car (3.2 m behind it): in, across the
// road to the pump, stop, fill for money, back out a little, then flat out on across the footpath
// into the lane between the buildings, a touch to the left, until a wall stops the car. The
// script is written with the controls of one way of playing.
struct Controls {
    const char* name;
    std::string enter, accelerate, brake, fill, reverse, left;
};

// One control held from `at` for `hold` seconds: a key or pad input gets a "hold"; a finger on an
// on-screen control holds for its "seconds" (written %H); a tap is a tap.
std::string Step(float at, const std::string& input, float hold) {
    std::string s = R"({"at": )" + std::to_string(at) + ", ";
    if (size_t h = input.find("%H"); h != std::string::npos)
        return s + input.substr(0, h) + std::to_string(hold) + input.substr(h + 2) + "},";
    if (input.rfind(R"("tap")", 0) == 0) return s + input + "},";
    return s + input + R"(, "hold": )" + std::to_string(hold) + "},";
}

// A finger held on the on-screen control centred at (x, y) (canvas pixels, origin bottom left).
std::string Finger(int finger, int x, int y) {
    const std::string at = "[" + std::to_string(x) + ", " + std::to_string(y) + "]";
    return R"("touch": {"finger": )" + std::to_string(finger) + R"(, "from": )" + at + R"(, "to": )" + at +
           R"(, "seconds": %H})";
}

std::string PumpAndWallScript(const Controls& c) {
    std::string s = "[" + Step(1.0f, c.enter, 0.1f) + R"({"at": 1.4, "report": "in"},)";
    s += Step(1.5f, c.accelerate, 2.5f) + Step(4.0f, c.brake, 2.0f) + R"({"at": 6.2, "report": "atPump"},)";
    s += Step(6.5f, c.fill, 0.1f) + R"({"at": 7.0, "report": "filled"},)";
    s += Step(7.2f, c.reverse, 2.0f) + Step(9.2f, c.brake, 0.8f) + Step(10.2f, c.accelerate, 8.0f);
    s += Step(15.5f, c.left, 0.5f);
    for (int i = 0; i <= 16; ++i) s += R"({"at": )" + std::to_string(14.0f + 0.25f * i) + R"(, "report": "run"},)";
    return s + R"({"at": 18.3, "quit": true}])";
}

class FuelAndCrashGame : public ::testing::TestWithParam<Controls> {};

TEST_P(FuelAndCrashGame, LowTankToThePumpFillUpThenIntoAWall) {
    test::TempDataFolder data;
    ASSERT_TRUE(test::WriteSavedStartBehindFirstCar());
    const std::string script = PumpAndWallScript(GetParam());
    const std::string touch = std::string(GetParam().name) == "Touch" ? " --touch" : "";
    test::GameRun run = test::RunGame(data, "--scene Kodrava --seed 7 --seconds 30" + touch, script);
    ASSERT_EQ(run.exitCode, 0) << run.command;
    ASSERT_FALSE(run.report.is_discarded());
    const Report::Json& snaps = run.report["snapshots"];
    ASSERT_EQ(snaps.size(), 20u);
    auto station1 = [](const Report::Json& snap) {
        for (const auto& s : snap["fuelStations"])
            if (s["name"] == "FuelStation_1") return s;
        return Report::Json();
    };
    const Report::Json& in = snaps[0];
    ASSERT_EQ(in["player"]["vehicle"], "CarSpot_1") << script;
    EXPECT_EQ(in["hud"]["fuelWarning"], "Low Fuel");
    EXPECT_NEAR(in["vehicle"]["fuel"]["share"].get<float>(), 0.35f, 0.01f);

    const Report::Json& atPump = snaps[1];
    ASSERT_EQ(station1(atPump)["inside"], true);
    EXPECT_EQ(station1(atPump)["moneyButton"], true);
    const float before = atPump["vehicle"]["fuel"]["current"];
    const Report::Json& filled = snaps[2];
    EXPECT_EQ(filled["money"].get<int>(), atPump["money"].get<int>() - Mathf::RoundToInt(100 - before));
    EXPECT_NEAR(filled["vehicle"]["fuel"]["share"].get<float>(), 1, 1e-3f);
    EXPECT_EQ(station1(filled)["moneyButton"], false);
    EXPECT_EQ(station1(filled)["adButton"], false);

    // Flat out into the wall: one snapshot above 40 km/h, the next all but stopped, with less health.
    bool crashed = false;
    std::string seen;
    for (size_t i = 3; i + 1 < snaps.size() && !crashed; ++i) {
        const Report::Json& a = snaps[i]["vehicle"];
        const Report::Json& b = snaps[i + 1]["vehicle"];
        seen += std::to_string(a["speedKmh"].get<float>()) + " km/h " + std::to_string(a["health"].get<float>()) + "; ";
        crashed = a["speedKmh"].get<float>() > 40 && b["speedKmh"].get<float>() < 10 &&
                  b["health"].get<float>() < a["health"].get<float>();
    }
    EXPECT_TRUE(crashed) << seen;
    const Report::Json& last = snaps.back()["vehicle"];
    EXPECT_LT(last["health"].get<float>(), 100);
    EXPECT_EQ(last["damageState"], "Alive");
}

INSTANTIATE_TEST_SUITE_P(
    EachWayOfPlaying, FuelAndCrashGame,
    ::testing::Values(Controls{"Keys", R"("key": "E")", R"("key": "W")", R"("key": "Space")", R"("key": "F")",
                               R"("key": "S")", R"("key": "A")"},
                      Controls{"Pad", R"("gamepad": {"button": "buttonNorth"})", R"("gamepad": {"rightTrigger": 1})",
                               R"("gamepad": {"button": "buttonSouth"})", R"("gamepad": {"button": "buttonWest"})",
                               R"("gamepad": {"leftTrigger": 1})", R"("gamepad": {"leftStick": [-1, 0]})"},
                      // The centres of the driving buttons Go, Brake, Rev and "<".
                      Controls{"Touch", R"("tap": "EKeyButton")", Finger(2, 1685, 310), Finger(3, 1325, 185),
                               R"("tap": "FuelStation_1_FuelFillButton")", Finger(4, 1505, 215), Finger(5, 235, 245)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
