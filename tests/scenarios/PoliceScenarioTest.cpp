// Whole game, headless: the wanted level, police cars and officers as a player meets them.
// - In the game binary (real city, --seed 7, a save made by the test: the pistol, 7 m from the
//   standing bystanders nearest the start lot, facing them): fire until two fall, then stand; the report
//   shows two stars, two pursuers with the siren on the last, a car stopping within 10 m and
//   converting, its officer speaking and shooting.
// - In-process, once for each way of playing (keys, pad, touch), as a player who reads only the
//   report: two kills (the script's probe, so the run does not hang on who is on the street), two
//   pursuers with the siren on the last, a car stopping by the player, its officer's first hit;
//   then E into the nearest car and the guns stop. And: a police car converts beside the player,
//   who takes it with E as its officer gets out: his car now, an ordinary one, 50 m on the
//   accelerator. And the escape: on the first hit, E into the car and away along the lanes until
//   the stars fade to none and the police stand down, then back to the lot for a converted police
//   car to take.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "city/TrafficSpawner.h"
#include "city/Waypoint.h"
#include "content/city/CityScene.h"
#include "core/GameManager.h"
#if __has_include("city/NPCStable.h")
#include "city/NPCStable.h"
#endif
#include "platform/input/InputState.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Ui.h"
#include "police/PoliceCar.h"
#include "support/CityRoads.h"
#include "support/GameRun.h"
#include "support/LaneDrive.h"
#include "support/SavedStart.h"
#include "support/SmallCityGame.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/VehicleDamageSystem.h"

#if __has_include("city/NPCStable.h")
#define KODRAVA_HAS_BYSTANDERS 1
#else
#define KODRAVA_HAS_BYSTANDERS 0
#endif

using namespace kd;

namespace {

using Json = Report::Json;

class PoliceRun : public test::SmallCityGame {
protected:
    PoliceRun() : SmallCityGame("") {}
};

TEST_F(PoliceRun, FireUntilTwoFallThenThePoliceComeStopAndShoot) {
#if !KODRAVA_HAS_BYSTANDERS
    GTEST_SKIP() << "needs standing bystanders that die by shots (the pedestrians' part of the city)";
#else
    // The save, made in the same city as the binary's: the pistol owned, beside the start lot's
    // first car, facing the nearest bystanders. The binary builds the city of the size the test
    // environment hands it (KODRAVA_CITY_SIZE), or the full one; a save made in another city would
    // stand the player where no bystanders are.
    float size = content::CityBuildOptions{}.size;
    if (const char* env = std::getenv("KODRAVA_CITY_SIZE"); env && *env) {
        char* end = nullptr;
        const float v = std::strtof(env, &end);
        if (end && *end == '\0' && v > 0) size = v;
    }
    content::CityScene::options().size = size;
    // The group of standing bystanders nearest the start lot; the player stands 7 m from its
    // nearest one, facing it. The shots fly along the aiming camera, which looks over the right
    // shoulder: each bystander is faced so that it stands that far to the right of the player.
    constexpr float kShoulder = 0.85f;
    std::string crowdName;
    Vector3 at;
    std::vector<float> yaws;  // the yaw that aims at each of the first two to shoot, in turn
    ASSERT_TRUE(test::WriteSavedStart([&](Vector3& spot, Quaternion& facing) {
        GameObject* lotCar = GameObject::Find("CarSpot_1");
        if (!lotCar) return false;
        const Vector3 lot = lotCar->transform()->position();
        NPCStable* nearest = nullptr;
        for (NPCStable* b : FindObjectsOfType<NPCStable>())
            if (!nearest ||
                (b->transform()->position() - lot).magnitude() < (nearest->transform()->position() - lot).magnitude())
                nearest = b;
        if (!nearest || !nearest->transform()->parent()) return false;
        const Vector3 crowd = nearest->transform()->position();
        crowdName = nearest->gameObject()->name();
        Vector3 away = Vector3{lot.x - crowd.x, 0, lot.z - crowd.z};
        away = away.sqrMagnitude() > 0.01f ? away.normalized() : Vector3::back();
        const Vector3 right{-away.z, 0, away.x};
        at = crowd + away * 7 - right * kShoulder + Vector3{0, 0.2f, 0};
        spot = at;
        facing = Quaternion::LookRotation(-away);
        auto aimAt = [&](Vector3 target) {
            const Vector3 d{target.x - at.x, 0, target.z - at.z};
            return Mathf::Atan2(d.x, d.z) * Mathf::Rad2Deg -
                   Mathf::Asin(Mathf::Min(1.0f, kShoulder / d.magnitude())) * Mathf::Rad2Deg;
        };
        // The nearest first, then the one of its group the smallest turn away.
        yaws.push_back(aimAt(crowd));
        float next = 0, best = 1e9f;
        for (Transform* member : nearest->transform()->parent()->children()) {
            if (member == nearest->transform() || !member->GetComponent<NPCStable>()) continue;
            const float yaw = aimAt(member->position());
            if (Mathf::Abs(Mathf::DeltaAngle(yaws[0], yaw)) < best) {
                best = Mathf::Abs(Mathf::DeltaAngle(yaws[0], yaw));
                next = yaw;
            }
        }
        if (best > 1e8f) return false;
        yaws.push_back(next);
        GameManager::Instance()->Gun1Owned = true;
        return true;
    }));

    // C draws the pistol, the right button aims, the mouse tips the aim down onto the bodies;
    // eight shots at the first, a turn of the mouse (at most 6 degrees a frame: 0.2 degrees a
    // pixel while aiming), eight shots at the second, then the player stands.
    std::string script = R"([{"at": 1.0, "key": "C"}, {"at": 1.5, "mouseButton": 1, "hold": 14},)"
                         R"({"at": 1.8, "mouse": {"dy": 260}},)";
    auto shots = [&](float from) {
        for (int i = 0; i < 8; ++i)
            script += R"({"at": )" + std::to_string(from + 0.5f * i) + R"(, "mouseButton": 0, "hold": 0.1},)";
    };
    shots(2.0f);
    const float turn = Mathf::DeltaAngle(yaws[0], yaws[1]);
    const int steps = std::max(1, static_cast<int>(std::ceil(Mathf::Abs(turn) / 6)));
    for (int i = 0; i < steps; ++i)
        script += R"({"at": )" + std::to_string(6.0f + 0.05f * i) + R"(, "mouse": {"dx": )" +
                  std::to_string(turn / (0.2f * steps)) + "}},";
    shots(6.6f);
    for (int t = 5; t <= 60; t += 5)
        script += R"({"at": )" + std::to_string(t) + R"(, "report": "t)" + std::to_string(t) + "\"},";
    script += R"({"at": 60.5, "quit": true}])";
    const test::GameRun game = test::RunGame(data, "--scene Kodrava --seed 7", script);
    ASSERT_EQ(game.exitCode, 0) << game.command;
    ASSERT_GE(game.report["snapshots"].size(), 1u);
    ASSERT_GT(game.report["snapshots"][0]["bystanders"]["active"].get<int>(), 0)
        << "no standing bystander is out beside the player (" << crowdName << " 7 m away)";
    // The officers may kill the player before the run ends; the reload starts the counts again.
    int fell = 0;
    for (const Json& snap : game.report["snapshots"]) fell = std::max(fell, snap["bystanders"]["dead"].get<int>());
    ASSERT_GE(fell, 2) << "the pistol's shots felled " << fell << " of " << crowdName << "'s group; turned " << turn
                       << " degrees";
    bool two = false, pursued = false, converted = false, spoke = false, hurt = false;
    for (const Json& s : game.report["snapshots"]) {
        two = two || s["wanted"]["level"] == 2;
        const Json& p = s["police"];
        if (p["pursuing"] == 2) {
            int sirens = 0;
            for (const Json& c : p["cars"]) sirens += c["sirenPlaying"].get<bool>();
            pursued = pursued || sirens == 1;
        }
        for (const Json& c : p["cars"])
            converted = converted || (c["state"] == "Converted" && c["distanceM"].get<double>() < 12);
        spoke = spoke || p["exitLines"].get<int>() >= 1;
        hurt = hurt || (p["shots"]["player"].get<int>() > 0 && s["player"]["health"].get<double>() < 100);
    }
    EXPECT_TRUE(two) << "stood at " << at.x << "," << at.z << " by " << crowdName << " "
                     << game.report["snapshots"][0]["player"].dump()
                     << game.report["snapshots"][0]["bystanders"].dump();
    EXPECT_TRUE(pursued);
    EXPECT_TRUE(converted);
    EXPECT_TRUE(spoke);
    EXPECT_TRUE(hurt);
#endif
}

enum class Way { Keys, Pad, Touch };

class PoliceEscape : public test::SmallCityGame, public ::testing::WithParamInterface<Way> {
protected:
    PoliceEscape() : SmallCityGame("") {}
    void BootWithNavigation(const std::string& script, float citySize = content::CityGenerator::kMinSize) {
        content::CityScene::options().buildNavMesh = true;
        content::CityScene::options().size = citySize;
        Boot("Kodrava", 3, Play{script, GetParam() == Way::Touch});
        if (GetParam() == Way::Pad) InputState::SetGamepadConnected(0, true);
    }
    void Tap(const std::string& name) {
        auto at = UiQuery::ScreenCenterOf(UiQuery::FindActiveByName(name));
        ASSERT_TRUE(at.has_value()) << name;
        InputState::TouchDown(1, *at);
        world.Step();
        InputState::TouchUp(1, *at);
        world.Step();  // as long as a key's tap, so every way of playing plays the same game
    }
    // E, the pad's north button, or the on-screen E.
    void Enter() {
        switch (GetParam()) {
            case Way::Keys:
                TapKey(KeyCode::E);
                break;
            case Way::Pad:
                InputState::SetGamepadButton(0, GamepadButton::North, true);
                world.Step();
                InputState::SetGamepadButton(0, GamepadButton::North, false);
                world.Step();
                break;
            case Way::Touch:
                Tap("EKeyButton");
                break;
        }
    }
    // W, the right trigger, or the on-screen "Acceleration" held.
    void Accelerate(bool on) {
        switch (GetParam()) {
            case Way::Keys:
                InputState::SetKey(KeyCode::W, on);
                break;
            case Way::Pad:
                InputState::SetGamepadAxis(0, GamepadAxis::RightTrigger, on ? 1.0f : 0.0f);
                break;
            case Way::Touch:
                VirtualInput::SetButton("Acceleration", on);
                break;
        }
    }
    Json Now() const { return Report::Build(); }
    CarInteraction* Cars() const { return CarInteraction::Instance.get(); }
    GameObject* Player() const { return Cars() ? Cars()->player1.get() : nullptr; }

    // Steps until pred holds on the report (checked every 10 frames), or the seconds run out.
    template <typename Pred>
    bool StepUntil(float seconds, Pred pred) {
        const float until = Time::time() + seconds;
        while (Time::time() < until) {
            world.Step(10);
            if (pred(Now())) return true;
        }
        return false;
    }

    void PutPlayer(Vector3 at) {
        GameObject* p = Player();
        if (auto* rb = p->GetComponent<Rigidbody>()) {
            rb->SetVelocity({});
            rb->SetPosition(at);
        }
        p->transform()->SetPosition(at);
    }

    // Runs the player (6 m/s, a frame at a time) to the car's right-hand door, where E takes it.
    // `arriving` runs just before the last stride's frame.
    void RunBeside(GameObject* car, const std::function<void()>& arriving = nullptr) {
        GameObject* p = Player();
        const Vector3 side = car->transform()->position() + car->transform()->right() * 2.2f + Vector3{0, 0.3f, 0};
        for (int guard = 0; guard < 30 * 60 && (p->transform()->position() - side).magnitude() > 0.3f; ++guard) {
            const Vector3 at = p->transform()->position();
            const float stride = std::min(6.0f * world.frameStep(), (side - at).magnitude());
            PutPlayer(at + (side - at).normalized() * stride);
            if (arriving && (side - p->transform()->position()).magnitude() <= 0.3f) arriving();
            world.Step();
        }
    }

    // E into the lot car, run to its door first (the arriving police may have shunted it along),
    // and two seconds later no officer fires at the driver. `driven` is the car taken: the lot's,
    // or a police car that stopped closer; `inCar` is the report of that moment.
    // The on-screen E reaches the game a frame after it is touched (a key the frame it goes
    // down), so the touch player touches it on his last stride: he gets in on the frame the key
    // would have put him in, and the chase that follows is the same in every way of playing.
    void TakeTheLotCar(GameObject* lotCar, std::string& driven, GameObject*& car, Json& inCar) {
        if (GetParam() == Way::Touch) {
            std::optional<Vector2> at;
            RunBeside(lotCar, [&] {
                at = UiQuery::ScreenCenterOf(UiQuery::FindActiveByName("EKeyButton"));
                if (at) InputState::TouchDown(1, *at);
            });
            ASSERT_TRUE(at.has_value()) << "EKeyButton";
            world.Step();
            InputState::TouchUp(1, *at);
            world.Step();
        } else {
            RunBeside(lotCar);
            Enter();
        }
        ASSERT_TRUE(StepUntil(3, [](const Json& r) { return r["player"]["vehicle"].is_string(); }));
        driven = Now()["player"]["vehicle"].get<std::string>();
        car = GameObject::Find(driven);
        ASSERT_NE(car, nullptr);
        world.Step(2);
        inCar = Now();
        for (const Json& o : inCar["police"]["officers"]) EXPECT_FALSE(o["firing"].get<bool>());
    }
};

TEST_P(PoliceEscape, TwoKillsBringTwoPursuersTheirOfficersShootAndStopWhenThePlayerDrives) {
    BootWithNavigation(R"([{"at": 1.0, "button": "DebugWantedKill"}, {"at": 1.4, "button": "DebugWantedKill"}])");
    CarInteraction* ci = Cars();
    ASSERT_NE(ci, nullptr);
    GameObject* lotCar = GameObject::Find("CarSpot_1");
    ASSERT_NE(lotCar, nullptr);
    PutPlayer(lotCar->transform()->position() + lotCar->transform()->right() * 2.2f + Vector3{0, 0.3f, 0});

    // Two kills, two stars, two pursuers; the first hit comes from an officer out of a car.
    ASSERT_TRUE(StepUntil(3, [](const Json& r) { return r["wanted"]["level"] == 2; }));
    bool pursued = false, stopped = false;
    ASSERT_TRUE(StepUntil(90, [&](const Json& r) {
        const Json& p = r["police"];
        int sirens = 0;
        for (const Json& c : p["cars"]) {
            sirens += c["sirenPlaying"].get<bool>();
            // Within its 10 m, or held up short of them by the cars parked at the lot.
            stopped = stopped || (c["state"] != "Travelling" && c["distanceM"].get<double>() <= 25);
        }
        if (p["pursuing"] == 2 && sirens == 1) pursued = p["cars"].back()["sirenPlaying"].get<bool>() || pursued;
        return p["shots"]["player"].get<int>() > 0;
    })) << Now()["police"].dump();
    EXPECT_TRUE(pursued) << "two pursuers, the siren on the one sent last";
    EXPECT_TRUE(stopped) << "a car stopped by the player";
    EXPECT_GE(Now()["police"]["officers"].size(), 1u);
    EXPECT_LT(Now()["player"]["health"].get<double>(), 100);

    // E into the car: the guns stop.
    std::string driven;
    GameObject* car = nullptr;
    Json inCar;
    ASSERT_NO_FATAL_FAILURE(TakeTheLotCar(lotCar, driven, car, inCar));
}

// A police car that stopped by the player converts; the player runs to its side and, as its
// officer gets out, takes it with E: his car now, no police behaviour left on it, and it drives
// 50 m on "Acceleration". The car stands where it stopped, facing the player: out on a square
// its nose may point at a parked bike and a wall 50 m off, so the player waits on a long road.
TEST_P(PoliceEscape, AConvertedPoliceCarIsTakenAndDrivenLikeAnyCar) {
    BootWithNavigation(R"([{"at": 1.0, "button": "DebugWantedKill"}])");
    // In the middle of a long straight road: the car comes along it and stops facing the player,
    // with the rest of the road open ahead of it.
    Vector3 road, along;
    ASSERT_TRUE(test::FindStraightRoad(160, road, along));
    PutPlayer(road + along * 80 + Vector3{0, 0.3f, 0});
    std::string name;
    ASSERT_TRUE(StepUntil(60, [&](const Json& r) {
        for (const Json& c : r["police"]["cars"])
            if (c["state"] == "ConvertingToNormal") name = c["name"].get<std::string>();
        return !name.empty();
    })) << Now()["police"].dump();
    GameObject* police = GameObject::Find(name);
    ASSERT_NE(police, nullptr);
    RunBeside(police);
    // The car joins the vehicle lists when its officer gets out.
    ASSERT_TRUE(StepUntil(4, [&](const Json&) { return police->GetComponent<PoliceCar>() == nullptr; }));
    world.Step(2);
    Enter();
    ASSERT_TRUE(StepUntil(3, [&](const Json& r) { return r["player"]["vehicle"] == name; })) << Now()["player"].dump();
    EXPECT_EQ(police->GetComponent<PoliceCar>(), nullptr);
    const Vector3 from = police->transform()->position();
    Accelerate(true);
    StepUntil(15, [&](const Json&) { return (police->transform()->position() - from).magnitude() >= 50; });
    Accelerate(false);
    EXPECT_GE((police->transform()->position() - from).magnitude(), 50);
    EXPECT_EQ(Now()["player"]["vehicle"], name);
}

// Whether the road taken from `at` onto `option`, followed straight on, comes to a junction
// within `metres` (and not to a dead end, as the hill road does at its top).
bool LeadsOn(Waypoint* at, Waypoint* option, float metres) {
    auto flat = [](Vector3 v) { return Vector3{v.x, 0, v.z}; };
    Waypoint *a = at, *b = option;
    Vector3 dir = flat(option->transform()->position() - at->transform()->position());
    for (float run = 0; run < metres && b;) {
        if (b->nextWaypoints.size() > 1) return true;
        const Vector3 step = flat(b->transform()->position() - a->transform()->position());
        run += step.magnitude();
        if (step.sqrMagnitude() > 0.01f) dir = step;
        Waypoint* next = b->nextWaypoints.empty() ? nullptr : b->nextWaypoints[0].get();
        // The way back down the same road is a dead end's turn.
        if (next) {
            const Vector3 on = flat(next->transform()->position() - b->transform()->position());
            if (on.sqrMagnitude() > 0.01f && Vector3::Angle(dir, on) > 150) return false;
        }
        a = b;
        b = next;
    }
    return b != nullptr;
}

// The way on from a junction whose road, for the next 150 m, stays furthest from the pursuing
// police cars, counting the ground a car gains (25 m/s to the player's 30) while the player gets
// there, and from the cars the officers got out of. No turning back while another way is open,
// and no road that ends in a dead end.
Waypoint* AwayFromPolice(Waypoint* at, Waypoint* from, const std::vector<Waypoint*>& options,
                         const std::vector<Vector3>& police, const std::vector<Vector3>& officersBy) {
    auto flat = [](Vector3 v) { return Vector3{v.x, 0, v.z}; };
    const Vector3 in = flat(at->transform()->position() - from->transform()->position()).normalized();
    Waypoint* best = nullptr;
    float bestScore = -Mathf::Infinity;
    for (int pass = 0; pass < 2 && !best; ++pass)
        for (Waypoint* option : options) {
            const Vector3 out = flat(option->transform()->position() - at->transform()->position()).normalized();
            if (pass == 0 && (Vector3::Angle(in, out) > 135 || !LeadsOn(at, option, 800))) continue;
            // Along the option, then straight on as far as the road allows.
            float score = Mathf::Infinity, run = 0;
            Waypoint *a = at, *b = option;
            for (int guard = 0; guard < 64 && run < 150 && b; ++guard) {
                const Vector3 pa = a->transform()->position(), pb = b->transform()->position();
                const float len = flat(pb - pa).magnitude();
                for (float s = 0; s < len; s += 10) {
                    const Vector3 q = pa + (pb - pa) * (s / std::max(len, 0.01f));
                    for (const Vector3& c : police)
                        score = std::min(score, flat(q - c).magnitude() - (25.0f / 30.0f) * (run + s));
                    // An officer on foot keeps near the car he came out of.
                    for (const Vector3& c : officersBy) score = std::min(score, flat(q - c).magnitude() - 20);
                }
                run += len;
                const Vector3 dir = flat(pb - pa).normalized();
                Waypoint* next = nullptr;
                float straightest = 60;
                for (const Ref<Waypoint>& n : b->nextWaypoints) {
                    if (!n) continue;
                    const float turn = Vector3::Angle(dir, flat(n->transform()->position() - pb));
                    if (turn < straightest) {
                        straightest = turn;
                        next = n.get();
                    }
                }
                a = b;
                b = next;
            }
            if (police.empty() && officersBy.empty()) score = -Vector3::Angle(in, out);
            if (score > bestScore) {
                bestScore = score;
                best = option;
            }
        }
    return best ? best : options[0];
}

// The escape, played as the player: on the first hit, E into the car (the guns stop) and away on
// the driving buttons, the car carried along the lane points at up to 30 m/s, passing what is in
// its lane and turned at each junction away from the pursuers the player sees. Nobody within 50 m
// for 30 s takes a star, another 30 s the last: the sirens stop, the officers lower their guns
// and none stays beyond 100 m. Then back to the lot: E out by a police car that converted there,
// a walk to it, E: it is the player's car, an ordinary one, and it drives 50 m on the accelerator.
// The run plays at 30 frames a second (the physics keeps its own step), which halves its time;
// on the road the report is read twice a second.
TEST_P(PoliceEscape, OnTheFirstHitThePlayerDrivesAwayTheStarsFadeAndHeTakesAConvertedCar) {
    BootWithNavigation(R"([{"at": 1.0, "button": "DebugWantedKill"}, {"at": 1.4, "button": "DebugWantedKill"}])");
    GameObject* lotCar = GameObject::Find("CarSpot_1");
    ASSERT_NE(lotCar, nullptr);
    const Vector3 lot = lotCar->transform()->position();
    PutPlayer(lot + lotCar->transform()->right() * 2.2f + Vector3{0, 0.3f, 0});
    ASSERT_TRUE(StepUntil(3, [](const Json& r) { return r["wanted"]["level"] == 2; }));
    ASSERT_TRUE(StepUntil(90, [&](const Json& r) { return r["police"]["shots"]["player"].get<int>() > 0; }))
        << Now()["police"].dump();

    std::string driven;
    GameObject* car = nullptr;
    Json inCar;
    ASSERT_NO_FATAL_FAILURE(TakeTheLotCar(lotCar, driven, car, inCar));
    // The police cars that have turned into ordinary cars by the lot, to come back for.
    std::vector<std::string> byTheLot;
    for (const Json& c : inCar["police"]["cars"])
        if (c["state"] == "Converted" && c["name"] != driven) byTheLot.push_back(c["name"].get<std::string>());

    constexpr float kFrame = 1.0f / 30;
    test::LaneDrive drive(car);
    // The player's death reloads the scene: the drive then has no car to carry.
    const Ref<GameObject> carAlive(car);
    ASSERT_TRUE(drive.ready());
    Accelerate(true);
    std::vector<Vector3> police, officersBy;
    const test::LaneDrive::Chooser away = [&](Waypoint* at, Waypoint* from, const std::vector<Waypoint*>& options) {
        return AwayFromPolice(at, from, options, police, officersBy);
    };
    const float start = Time::time();
    float clearSince = start, longestClear = 0;
    int level = 2, frame = 0;
    std::vector<std::pair<int, float>> drops;  // each new level, with how long nobody had been near
    Json r = inCar;
    while (level > 0 && Time::time() < start + 240) {
        ASSERT_TRUE(carAlive) << "the scene was reloaded " << Time::time() - start << " s into the drive";
        drive.Drive(kFrame, 30, away);
        Engine::Frame(kFrame);
        if (++frame % 15) continue;
        r = Now();
        ASSERT_EQ(r["player"]["vehicle"], driven)
            << Time::time() - start << " s into the drive: " << r["player"].dump() << r["vehicles"].dump();
        const Json& near = r["police"]["nearestM"];
        if (!near.is_null() && near.get<double>() <= 50) clearSince = Time::time();
        longestClear = std::max(longestClear, Time::time() - clearSince);
        if (r["wanted"]["level"] != level) {
            level = r["wanted"]["level"].get<int>();
            drops.push_back({level, Time::time() - clearSince});
        }
        // The pursuers as the player sees them on the road.
        police.clear();
        officersBy.clear();
        for (const Json& c : r["police"]["cars"])
            if (GameObject* g = GameObject::Find(c["name"].get<std::string>()); g && c["name"] != driven)
                (c["state"] == "Travelling" || c["state"] == "Stopping" ? police : officersBy)
                    .push_back(g->transform()->position());
    }
    ASSERT_EQ(level, 0) << "longest time with nobody within 50 m: " << longestClear << " s; " << r["police"].dump();
    ASSERT_EQ(drops.size(), 2u);
    for (const auto& [to, clear] : drops) EXPECT_GE(clear, 30) << "down to " << to << " stars";

    // At none: the sirens fall silent and the officers lower their guns; the next cleanup sends
    // home every pursuer and officer beyond 100 m.
    for (int i = 0; i < 90; ++i) {
        ASSERT_TRUE(carAlive) << "the scene was reloaded " << Time::time() - start << " s into the drive";
        drive.Drive(kFrame, 30, away);
        Engine::Frame(kFrame);
    }
    const Json calm = Now();
    for (const Json& c : calm["police"]["cars"]) {
        EXPECT_FALSE(c["sirenPlaying"].get<bool>()) << c.dump();
        // A converted or burnt-out police car is an ordinary car in the street now.
        if (c["state"] != "Converted" && c["state"] != "Wrecked") {
            EXPECT_LE(c["distanceM"].get<double>(), 100) << c.dump();
        }
    }
    for (const Json& o : calm["police"]["officers"]) {
        EXPECT_FALSE(o["armed"].get<bool>()) << o.dump();
        EXPECT_LE(o["distanceM"].get<double>(), 100) << o.dump();
    }

    // Back to the lot, to stop beside the first of the converted police cars still standing there
    // whole; the one with the road open ahead of it if there is one.
    GameObject* police0 = nullptr;
    auto whole = [](GameObject* g) {
        const auto* damage = g ? g->GetComponent<VehicleDamageSystem>() : nullptr;
        return g && (!damage || damage->state() == VehicleDamageSystem::State::Alive);
    };
    const test::LaneDrive::Chooser home = drive.RouteTo(lot);
    for (int i = 0; i < 30 * 60 && Vector3::Distance(drive.position(), lot) > 40; ++i) {
        ASSERT_TRUE(carAlive) << "the scene was reloaded " << Time::time() - start << " s into the drive";
        drive.Drive(kFrame, 30, home);
        Engine::Frame(kFrame);
    }
    ASSERT_LE(Vector3::Distance(drive.position(), lot), 40)
        << "still " << Vector3::Distance(drive.position(), lot) << " m from the lot";
    // The converted police cars the player sees there (the ones by the lot first), whole.
    const Json back = Now();
    std::vector<std::string> seen = byTheLot;
    for (const Json& c : back["police"]["cars"])
        if (c["state"] == "Converted") seen.push_back(c["name"].get<std::string>());
    for (const std::string& candidate : seen) {
        GameObject* g = GameObject::Find(candidate);
        if (candidate == driven || !whole(g) || !g->activeInHierarchy() || g->GetComponent<PoliceCar>()) continue;
        if (!police0 || test::LaneDrive::OpenAhead(g, 50)) police0 = g;
        if (test::LaneDrive::OpenAhead(g, 50)) break;
    }
    ASSERT_NE(police0, nullptr) << "no whole converted police car to take after the escape: " << back["police"].dump();
    const std::string name = police0->name();
    const test::LaneDrive::Chooser toIt = drive.RouteTo(police0->transform()->position());
    for (int i = 0; i < 30 * 30 && Vector3::Distance(drive.position(), police0->transform()->position()) > 12; ++i) {
        ASSERT_TRUE(carAlive) << "the scene was reloaded " << Time::time() - start << " s into the drive";
        drive.Drive(kFrame, 12, toIt);
        Engine::Frame(kFrame);
    }
    for (int i = 0; i < 30 && drive.speed() > 0; ++i) {
        ASSERT_TRUE(carAlive) << "the scene was reloaded " << Time::time() - start << " s into the drive";
        drive.Drive(kFrame, 0, toIt);
        Engine::Frame(kFrame);
    }
    Accelerate(false);
    world.Step(10);

    // E out, the walk to the police car's side, E.
    Enter();
    ASSERT_TRUE(StepUntil(3, [](const Json& j) { return j["player"]["vehicle"].is_null(); })) << Now()["player"].dump();
    RunBeside(police0);
    Enter();
    ASSERT_TRUE(StepUntil(3, [&](const Json& j) { return j["player"]["vehicle"] == name; })) << Now()["player"].dump();
    EXPECT_EQ(police0->GetComponent<PoliceCar>(), nullptr);
    const Vector3 from = police0->transform()->position();
    Accelerate(true);
    StepUntil(15, [&](const Json&) { return (police0->transform()->position() - from).magnitude() >= 50; });
    Accelerate(false);
    EXPECT_GE((police0->transform()->position() - from).magnitude(), 50);
    EXPECT_EQ(Now()["player"]["vehicle"], name);
}

INSTANTIATE_TEST_SUITE_P(EachWayOfPlaying, PoliceEscape, ::testing::Values(Way::Keys, Way::Pad, Way::Touch),
                         [](const ::testing::TestParamInfo<Way>& info) {
                             return info.param == Way::Keys ? "Keys" : info.param == Way::Pad ? "Pad" : "Touch";
                         });

}  // namespace
