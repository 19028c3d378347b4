// Whole game, headless, on desktop keys and by touch: a player 8 m outside the police station's
// no-cheat area opens the phone with T, dials the car five times for free, pays for the sixth
// with a rewarded ad, closes the phone with Escape (no pause), walks back into the area and is
// refused. The touch run does the same first cheat with taps, the pad run with the d-pad and buttons.
#include <gtest/gtest.h>

#include <string>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "support/GameRun.h"
#include "support/SavedStart.h"
#include "support/TempDataFolder.h"

using namespace kd;
using kd::test::GameRun;
using kd::test::RunGame;
using kd::test::TempDataFolder;

namespace {

// Metres from the area's edge, not from its centre; half the area's own size is added before the
// spot is placed.
constexpr float kOutside = 8;

// Writes the slot file of a player standing kOutside metres outside the police station's
// no-cheat area, facing away from it along free, level ground. Returns that spot.
bool WriteSaveOutsideTheStation(Vector3& at, Vector3& facing) {
    // The lambda tries four directions and takes the first that passes both checks. If the area is
    // not found or no direction passes, it returns false and leaves at and facing unset, so
    // callers must stop on false.
    return test::WriteSavedStart([&](Vector3& start, Quaternion& turn) {
        GameObject* area = GameObject::Find("PoliceStation_NoCheat");
        if (!area) return false;
        Bounds b = area->GetComponent<BoxCollider>()->bounds();
        const int ground = LayerMask::GetMask({"Ground"});
        const int obstacles = LayerMask::GetMask({"Default", "Water", "Building", "Car", "NPC", "Player"});
        for (Vector3 dir : {Vector3::forward(), Vector3::back(), Vector3::right(), Vector3::left()}) {
            // Half the area's size along dir, plus the gap. Abs is needed because back and left
            // give a negative dot product: with an extent of 15 the spot lies 23 m from the centre
            // either way.
            float reach = Mathf::Abs(Vector3::Dot(b.extents, dir)) + kOutside;
            Vector3 p = b.center + dir * reach;
            RaycastHit hit;
            // Level ground under the spot and all the way 20 m on, with room for cars ahead.
            bool free = true;
            // Eleven rays, at 0, 2, ... 20 m, each from 40 m up to 40 m below zero. One miss, or
            // ground half a metre or more from height 0, rules the direction out.
            for (float d = 0; d <= 20 && free; d += 2) {
                Vector3 q = p + dir * d;
                free = Physics::Raycast({q.x, 40, q.z}, Vector3::down(), hit, 80, ground,
                                        QueryTriggerInteraction::Ignore) &&
                       Mathf::Abs(hit.point.y) < 0.5f;
            }
            if (!free) continue;
            Vector3 ahead = p + dir * 6;
            // Centred 6 m ahead with a half-length of 6, the box runs from the spot to 12 m on, 4
            // m to each side, which covers the 5 to 11 m where the tests expect the car. Triggers
            // count as obstacles here, though the ground rays ignore them.
            if (!Physics::OverlapBox({ahead.x, 1.3f, ahead.z}, {4, 1.2f, 6}, Quaternion::LookRotation(dir), obstacles,
                                     QueryTriggerInteraction::Collide)
                     .empty())
                continue;
            // The loop left hit at its last sample, 20 m away, so the ground under the spot itself
            // has to be found again.
            Physics::Raycast({p.x, 40, p.z}, Vector3::down(), hit, 80, ground, QueryTriggerInteraction::Ignore);
            // The same point goes to the save and to the caller, who later measures the player's
            // and the car's positions from it.
            at = start = hit.point + Vector3{0, 0.06f, 0};
            facing = dir;
            turn = Quaternion::LookRotation(dir);
            return true;
        }
        return false;
    });
}

// A code typed on the top-row keys at t, then Enter.
std::string Dial(float t, const std::string& code) {
    // Keys go 0.1 s apart: "7777" at 2.7 presses at 2.7, 2.8, 2.9 and 3.0, then Return at 3.1. The
    // text ends in a comma, so another entry must follow it in the script.
    std::string s;
    for (char c : code) {
        s += R"({"at": )" + std::to_string(t) + R"(, "key": ")" + std::string(1, c) + R"("},)";
        t += 0.1f;
    }
    return s + R"({"at": )" + std::to_string(t) + R"(, "key": "Return"},)";
}

Vector3 Vec(const Report::Json& a) { return {a[0].get<float>(), a[1].get<float>(), a[2].get<float>()}; }

}  // namespace

TEST(PhoneScenario, KeysDialFiveFreeCarsPayForTheSixthAndTheStationRefuses) {
    TempDataFolder data;
    Vector3 at, facing;
    ASSERT_TRUE(WriteSaveOutsideTheStation(at, facing)) << "no free road beside the police station";

    std::string script = "[" + std::string(R"({"at": 2.0, "key": "T"}, {"at": 2.6, "report": "open"},)");
    script += Dial(2.7f, "7777") + R"({"at": 3.4, "report": "first"},)";
    float t = 3.6f;
    // Calls start at 3.6, 4.4, 5.2 and 6.0. Each takes 0.4 s to type, which leaves 0.4 s before
    // the next; t ends at 6.8, where the fifth car is reported.
    for (int i = 0; i < 4; ++i, t += 0.8f) script += Dial(t, "7777");
    script += R"({"at": )" + std::to_string(t) + R"(, "report": "five"},)";
    // Typing starts at 7.0 and Return falls at 7.4, so the report at 7.7 catches the phone while
    // the ad is still running.
    script += Dial(t + 0.2f, "7777") + R"({"at": )" + std::to_string(t + 0.9f) + R"(, "report": "waiting"},)";
    t += 9;  // the rewarded ad runs its five seconds of game time
    script += R"({"at": )" + std::to_string(t) + R"(, "report": "rewarded"},)";
    script += R"({"at": )" + std::to_string(t + 0.2f) + R"(, "key": "Escape"},)";
    script += R"({"at": )" + std::to_string(t + 0.8f) + R"(, "report": "closed"},)";
    // The save faces the player away from the area, so S, held from 16.8 to 19.8, takes him back
    // towards it. T follows half a second after the key is let go.
    script += R"({"at": )" + std::to_string(t + 1.0f) + R"(, "key": "S", "hold": 3},)";
    script += R"({"at": )" + std::to_string(t + 4.5f) + R"(, "key": "T"},)";
    script += R"({"at": )" + std::to_string(t + 5.0f) + R"(, "report": "refused"},)";
    // The last entry has no trailing comma and closes the array.
    script += R"({"at": )" + std::to_string(t + 5.1f) + R"(, "quit": true}])";

    GameRun run = RunGame(data, "--scene Kodrava --seed 7 --seconds 60", script);
    ASSERT_EQ(run.exitCode, 0) << run.command << "\n" << script;
    ASSERT_FALSE(run.report.is_discarded());
    const Report::Json& snaps = run.report["snapshots"];
    // Snapshots are read by position, in the order the script asks for them: open, first, five,
    // waiting, rewarded, closed, refused. A report added to the script shifts every later index.
    ASSERT_EQ(snaps.size(), 7u);
    // The return type must be written out: plain deduction would return a copy, and references
    // taken from it, such as car below, would dangle.
    auto phone = [&](size_t i) -> const Report::Json& { return snaps[i]["phone"]; };

    // Loaded where the save put the player.
    EXPECT_LT((Vec(snaps[0]["player"]["position"]) - at).magnitude(), 1.0f);
    EXPECT_EQ(phone(0)["open"], true);
    // This value is 1 with the phone out and 0 once it is away; both are read 0.6 s after the key,
    // so the movement must be over by then.
    EXPECT_FLOAT_EQ(phone(0)["hand"].get<float>(), 1);
    EXPECT_EQ(phone(0)["modelShown"], true);
    EXPECT_FLOAT_EQ(phone(0)["panelY"].get<float>(), 0);
    EXPECT_EQ(phone(0)["restricted"], false);

    EXPECT_EQ(phone(1)["toast"], "Car spawned.");
    EXPECT_EQ(phone(1)["freeUsed"], 1);
    ASSERT_EQ(phone(1)["spawned"].size(), 1u);
    const Report::Json& car = phone(1)["spawned"][0];
    Vector3 offset = Vec(car["position"]) - at;
    // The distance along the facing direction only; a shift to the side does not change it.
    float ahead = Vector3::Dot(offset, facing);
    EXPECT_GE(ahead, 5.0f) << snaps[1]["camera"].dump() << snaps[1]["player"].dump() << car.dump();
    EXPECT_LE(ahead, 11.0f);
    EXPECT_LT(Mathf::Abs(offset.y), 1.2f);  // on the ground, on its springs
    EXPECT_EQ(car["inAllCars"], true);
    EXPECT_EQ(car["inEnterableCars"], true);

    EXPECT_EQ(phone(2)["freeUsed"], 5);
    EXPECT_EQ(phone(2)["spawned"].size(), 5u);
    EXPECT_EQ(phone(3)["waitingAd"], true);
    // Still five: the sixth car must not come before the ad is over.
    EXPECT_EQ(phone(3)["spawned"].size(), 5u);
    EXPECT_EQ(phone(4)["waitingAd"], false);
    // The reward brings the sixth car and starts the free count again from 0; that car is not
    // counted as a free one.
    EXPECT_EQ(phone(4)["freeUsed"], 0);
    EXPECT_EQ(phone(4)["spawned"].size(), 6u);
    for (const auto& v : phone(4)["spawned"]) {
        EXPECT_EQ(v["inAllCars"], true);
        EXPECT_EQ(v["inEnterableCars"], true);
    }

    EXPECT_EQ(phone(5)["open"], false);
    EXPECT_EQ(snaps[5]["paused"], false);
    EXPECT_FLOAT_EQ(phone(5)["hand"].get<float>(), 0);

    // On failure the player's dump shows how far the walk back got.
    EXPECT_EQ(phone(6)["restricted"], true) << snaps[6]["player"].dump();
    EXPECT_EQ(phone(6)["open"], false);
    EXPECT_EQ(phone(6)["toast"], "Cheat not allowed here");
}

TEST(PhoneScenario, TouchTapsThePhoneButtonTheKeysAndCall) {
    TempDataFolder data;
    Vector3 at, facing;
    ASSERT_TRUE(WriteSaveOutsideTheStation(at, facing)) << "no free road beside the police station";
    std::string script = R"([{"at": 2.0, "tap": "PhoneButton"}, {"at": 2.6, "report": "open"},)";
    float t = 2.7f;
    // Taps at 2.7, 2.85, 3.0 and 3.15, which leaves t at 3.3 for the call button.
    for (int i = 0; i < 4; ++i, t += 0.15f) script += R"({"at": )" + std::to_string(t) + R"(, "tap": "Key7"},)";
    script += R"({"at": )" + std::to_string(t) + R"(, "tap": "CallButton"},)";
    script += R"({"at": )" + std::to_string(t + 0.4f) + R"(, "report": "called"},)";
    script += R"({"at": )" + std::to_string(t + 0.5f) + R"(, "tap": "CloseButton"},)";
    script += R"({"at": )" + std::to_string(t + 1.0f) + R"(, "report": "closed"},)";
    script += R"({"at": )" + std::to_string(t + 1.1f) + R"(, "quit": true}])";

    GameRun run = RunGame(data, "--scene Kodrava --touch --seed 7 --seconds 30", script);
    ASSERT_EQ(run.exitCode, 0) << run.command << "\n" << script;
    ASSERT_FALSE(run.report.is_discarded());
    const Report::Json& snaps = run.report["snapshots"];
    ASSERT_EQ(snaps.size(), 3u);
    auto phone = [&](size_t i) -> const Report::Json& { return snaps[i]["phone"]; };
    EXPECT_EQ(phone(0)["open"], true);
    EXPECT_EQ(phone(1)["toast"], "Car spawned.");
    EXPECT_EQ(phone(1)["freeUsed"], 1);
    ASSERT_EQ(phone(1)["spawned"].size(), 1u);
    EXPECT_EQ(phone(1)["spawned"][0]["inEnterableCars"], true);
    EXPECT_EQ(phone(2)["open"], false);
    EXPECT_EQ(snaps[2]["paused"], false);
}

// Select takes the phone out, the d-pad walks the highlight from 1 down to 7, West presses it four
// times, North calls: the car comes ahead of the player; Select puts the phone away.
TEST(PhoneScenario, GamepadWalksTheKeypadDialsTheCarAndPutsThePhoneAway) {
    TempDataFolder data;
    Vector3 at, facing;
    ASSERT_TRUE(WriteSaveOutsideTheStation(at, facing)) << "no free road beside the police station";
    // Builds one button entry with its trailing comma, so the calls can be joined directly.
    auto pad = [](float t, const char* button) {
        return R"({"at": )" + std::to_string(t) + R"(, "gamepad": {"button": ")" + button + R"("}},)";
    };
    std::string script = "[" + pad(2.0f, "select") + R"({"at": 2.6, "report": "open"},)";
    // Two steps down the first column: 1 to 4, then 4 to 7.
    script += pad(2.7f, "dpadDown") + pad(2.85f, "dpadDown");
    float t = 3.0f;
    for (int i = 0; i < 4; ++i, t += 0.15f) script += pad(t, "buttonWest");
    // Read before North is pressed, because the call empties the typed code, as the next snapshot
    // checks.
    script += R"({"at": )" + std::to_string(t) + R"(, "report": "typed"},)";
    script += pad(t + 0.1f, "buttonNorth");
    script += R"({"at": )" + std::to_string(t + 0.6f) + R"(, "report": "called"},)";
    script += pad(t + 0.8f, "select");
    script += R"({"at": )" + std::to_string(t + 1.4f) + R"(, "report": "closed"},)";
    script += R"({"at": )" + std::to_string(t + 1.5f) + R"(, "quit": true}])";

    GameRun run = RunGame(data, "--scene Kodrava --seed 7 --seconds 30", script);
    ASSERT_EQ(run.exitCode, 0) << run.command << "\n" << script;
    ASSERT_FALSE(run.report.is_discarded());
    const Report::Json& snaps = run.report["snapshots"];
    ASSERT_EQ(snaps.size(), 4u);
    auto phone = [&](size_t i) -> const Report::Json& { return snaps[i]["phone"]; };
    EXPECT_EQ(phone(0)["open"], true);
    EXPECT_FLOAT_EQ(phone(0)["hand"].get<float>(), 1);
    EXPECT_EQ(phone(1)["typed"], "7777");
    EXPECT_EQ(phone(2)["toast"], "Car spawned.");
    EXPECT_EQ(phone(2)["freeUsed"], 1);
    EXPECT_EQ(phone(2)["typed"], "");
    ASSERT_EQ(phone(2)["spawned"].size(), 1u);
    const Report::Json& car = phone(2)["spawned"][0];
    // Measured from the saved spot, not from the player's reported position, so a player loaded
    // elsewhere could fail the range too.
    Vector3 offset = Vec(car["position"]) - at;
    float ahead = Vector3::Dot(offset, facing);
    EXPECT_GE(ahead, 5.0f) << car.dump();
    EXPECT_LE(ahead, 11.0f);
    EXPECT_EQ(car["inAllCars"], true);
    EXPECT_EQ(car["inEnterableCars"], true);
    EXPECT_EQ(phone(3)["open"], false);
    EXPECT_FLOAT_EQ(phone(3)["hand"].get<float>(), 0);
    EXPECT_EQ(snaps[3]["paused"], false);
}
