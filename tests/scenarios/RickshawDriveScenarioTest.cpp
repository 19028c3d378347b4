// Whole game in this process, the real city on seed 7, from the save beside the start lot's first
// auto-rickshaw: in, a job started, and the job played out, once for each way of playing (keys:
// E, J, W, A, D and Space; gamepad: north, east, the right trigger, the left stick and south;
// touch: the on-screen E, mission, Go, arrows and Brake buttons held with fingers). The test reads
// the pickup and the drop from the report only. It may carry the rickshaw (stopped, upright, the
// player in it) to a lane point of the road graph at least 35 m short of where it goes, from where
// the road on is roughly level (never below a bridge ramp: a rickshaw held to a crawl stalls on
// the steepest part and rolls back off the edge), and drives the rest on the controls. It writes
// nothing of the job, the passenger, the markers or the wallet. It holds only weak handles to the
// scene and fails, saying so, if the scene is reloaded under it (the player killed and the game
// restarted). The passenger walks up with its greeting, boards and talks, is carried to a drop
// 120 to 280 m away, and pays the fare there: "+{fare} Received", the money saved, a thank-you,
// and the passenger out on the rickshaw's left.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "city/Waypoint.h"
#include "content/city/CityScene.h"
#include "core/GameManager.h"
#include "core/SaveSystem.h"
#include "platform/app/Application.h"
#include "platform/app/Report.h"
#include "platform/input/InputState.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/UiQuery.h"
#include "support/RickshawStart.h"
#include "support/SavedStart.h"
#include "support/TempDataFolder.h"
#include "support/TestWorld.h"

using namespace kd;
using Json = Report::Json;

namespace {

enum class Way { Keys, Pad, Touch };

Vector3 Vec(const Json& a) { return {a[0].get<float>(), a[1].get<float>(), a[2].get<float>()}; }
Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }

class RickshawDrive : public ::testing::TestWithParam<Way> {
protected:
    void SetUp() override {
        saved_ = content::CityScene::options();
        content::CityScene::options().buildNavMesh = false;
        content::CityScene::options().mapPixels = 0;
    }
    void TearDown() override {
        InputState::Reset();
        VirtualInput::ReleaseAll();
        Engine::SendApplicationQuit();
        Engine::Reset();
        Application::SetTouchMode(false);
        content::CityScene::options() = saved_;
    }

    // The city with the player where the save beside the start lot's first rickshaw put them, the
    // game's random numbers on seed 7 as `--seed 7` sets them; false without that rickshaw.
    bool Boot() {
        if (!test::WriteSavedStart(test::BesideTheFirstLotRickshaw)) return false;
        Engine::Reset();
        InputState::Reset();
        // The save's own world set the clock back; this run keeps the fixed frame clock.
        Time::SetRealClock([] { return Time::unscaledTimeAsDouble(); });
        Options o;
        o.headless = true;
        o.seed = 7;
        o.touch = GetParam() == Way::Touch;
        Application::SetTouchMode(o.touch);
        if (GetParam() == Way::Pad) InputState::SetGamepadConnected(0, true);
        Random::InitState(*o.seed);
        Report::StartRun();
        Application::SetUpServices(o, true);
        if (!SceneManager::LoadSceneNow("Kodrava")) return false;
        world.Step(3);
        rickshaw = test::FirstLotRickshaw();
        if (!rickshaw) return false;
        body = rickshaw->GetComponent<Rigidbody>();
        return true;
    }

    // The held driving controls of this way of playing.
    void Hold(bool accel, bool left, bool right, bool brake) {
        switch (GetParam()) {
            case Way::Keys:
                InputState::SetKey(KeyCode::W, accel);
                InputState::SetKey(KeyCode::A, left);
                InputState::SetKey(KeyCode::D, right);
                InputState::SetKey(KeyCode::Space, brake);
                break;
            case Way::Pad:
                InputState::SetGamepadAxis(0, GamepadAxis::RightTrigger, accel ? 1.0f : 0.0f);
                InputState::SetGamepadAxis(0, GamepadAxis::LeftX, left ? -1.0f : right ? 1.0f : 0.0f);
                InputState::SetGamepadButton(0, GamepadButton::South, brake);
                break;
            case Way::Touch: {
                const char* names[] = {"AccelerationButton", "LeftButton", "RightButton", "BreakButton"};
                const bool want[] = {accel, left, right, brake};
                for (int i = 0; i < 4; ++i) Finger(i + 1, names[i], want[i]);
                break;
            }
        }
    }
    // A finger on (or off) the on-screen button of that name.
    void Finger(int id, const char* button, bool down) {
        bool& held = fingers_[static_cast<size_t>(id)];
        if (held == down) return;
        std::optional<Vector2> at = UiQuery::ScreenCenterOf(UiQuery::FindActiveByName(button));
        if (!at) {
            if (down) ADD_FAILURE() << "no " << button << " on screen";
            held = false;
            return;
        }
        if (down)
            InputState::TouchDown(id, *at);
        else
            InputState::TouchUp(id, *at);
        held = down;
    }
    // E (get in) or the mission button, pressed for a tenth of a second and let go.
    void Press(bool mission) {
        auto set = [&](bool down) {
            switch (GetParam()) {
                case Way::Keys:
                    InputState::SetKey(mission ? KeyCode::J : KeyCode::E, down);
                    break;
                case Way::Pad:
                    InputState::SetGamepadButton(0, mission ? GamepadButton::East : GamepadButton::North, down);
                    break;
                case Way::Touch:
                    Finger(5, mission ? "AutoMissionButton" : "EKeyButton", down);
                    break;
            }
        };
        set(true);
        world.Step(6);
        set(false);
        world.Step(6);
    }
    std::array<bool, 8> fingers_{};

    Json JobReport() {
        Json r = Report::Build();
        last = r;
        for (const Json& j : r["jobs"]["running"])
            if (j["rickshaw"] == "RickshawSpot_1") return j;
        return Json();
    }

    // Steps one frame; false, with `why` set, once the scene has been unloaded under the test (the
    // rickshaw it drives is gone).
    bool StepAlive(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            world.Step();
            if (!rickshaw) {
                why = "the scene was reloaded during the drive (the rickshaw is gone; the player died?), at " +
                      std::to_string(Time::time()) + " s; last seconds:" + trace;
                return false;
            }
            if (++frame % 60 == 0) Trace();
        }
        return true;
    }

    // A line a second of what could end the drive: the player's and the vehicle's health, the
    // wanted level, the police and the pedestrians run over. The last few go into `why`.
    void Trace() {
        Json r = Report::Build();
        auto get = [](const Json& j, const char* a, const char* b) {
            return j.contains(a) && j[a].contains(b) ? j[a][b].dump() : std::string("-");
        };
        std::string line = "\n  t=" + std::to_string(Time::time()) + " hp=" + get(r, "player", "health") +
                           " veh=" + get(r, "vehicle", "health") + " wanted=" + get(r, "wanted", "level") +
                           " kills=" + get(r, "wanted", "kills") + " police=" + get(r, "police", "pursuing") +
                           " nearest=" + get(r, "police", "nearestM") + " pedDead=" + get(r, "pedestrians", "dead") +
                           " shots=" + (r.contains("police") ? r["police"]["shots"].dump() : std::string("-"));
        trace += line;
        if (trace.size() > 4000) trace.erase(0, trace.size() - 4000);
    }
    std::string trace;
    int frame = 0;

    // Steps until the job's report satisfies the test, at most `seconds`.
    template <typename F>
    Json StepUntil(float seconds, F ok) {
        Json j;
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            if (!StepAlive()) return Json();
            j = JobReport();
            if (!j.is_null() && ok(j)) return j;
        }
        return j;
    }

    // The lane point (where traffic keeps, on the left of the centre line) of a node.
    static Vector3 Lane(const Waypoint* w) {
        Vector3 left = -w->transform()->right();
        return w->transform()->position() + Flat(left).normalized() * (w->waypointWidth * 0.35f);
    }

    // The node before `w` along the road: its own link back, else (at a junction) the node leading
    // into it most nearly straight on.
    static Waypoint* Before(Waypoint* w) {
        if (Waypoint* p = w->previousWaypoint.get()) return p;
        Waypoint* best = nullptr;
        float straightest = -2;
        for (Waypoint* p : FindObjectsOfType<Waypoint>())
            for (const Ref<Waypoint>& n : p->nextWaypoints)
                if (n.get() == w) {
                    float d = Vector3::Dot(Flat(p->transform()->forward()).normalized(),
                                           Flat(w->transform()->forward()).normalized());
                    if (d > straightest) {
                        straightest = d;
                        best = p;
                    }
                }
        return best;
    }

    // The nodes leading to the node nearest `target`, back along the road at least `back` metres
    // straight-line from it, first node first. The stretch may climb a bridge ramp: a rickshaw pulls
    // away from rest up one.
    static std::vector<Ref<Waypoint>> RoadTo(Vector3 target, float back) {
        Waypoint* nearest = nullptr;
        float best = 1e9f;
        for (Waypoint* w : FindObjectsOfType<Waypoint>()) {
            float d = Vector3::Distance(w->transform()->position(), target);
            if (d < best) {
                best = d;
                nearest = w;
            }
        }
        std::vector<Ref<Waypoint>> chain;
        for (Waypoint* w = nearest; w && chain.size() < 200; w = Before(w)) {
            chain.insert(chain.begin(), w);
            if (Vector3::Distance(w->transform()->position(), target) >= back) break;
        }
        return chain;
    }

    // Carries the rickshaw to the start of the road leading to `target` (stopped, upright, the
    // player in it) and drives it there on the keys, braking to a stop within `stopWithin` metres.
    // False when it did not get there.
    bool DriveTo(Vector3 target, float stopWithin) {
        if (!rickshaw) {
            why = "the rickshaw is gone";
            return false;
        }
        std::vector<Ref<Waypoint>> road = RoadTo(target, 35);
        if (road.size() < 2) {
            why = "no road leads there";
            return false;
        }
        Vector3 start = Lane(road[0].get());
        if (Vector3::Distance(start, target) < 30) {
            why = "the road there is shorter than 30 m";
            return false;
        }
        Vector3 facing = Flat(Lane(road[1].get()) - start).normalized();
        if (Rigidbody* rb = body.get()) {
            rb->SetVelocity(Vector3::zero());
            rb->SetAngularVelocity(Vector3::zero());
        }
        rickshaw->transform()->SetPositionAndRotation(start + Vector3{0, 0.75f, 0}, Quaternion::LookRotation(facing));
        if (!StepAlive(60)) return false;
        size_t next = 1;
        for (int i = 0; i < 60 * 60; ++i) {
            const Rigidbody* rb = body.get();
            Transform* t = rickshaw->transform();
            Vector3 at = t->position();
            float left = Vector3::Distance(Flat(at), Flat(target));
            float kmh = rb ? rb->velocity().magnitude() * 3.6f : 0;
            if (left <= stopWithin) {
                Hold(false, false, false, true);
                if (kmh < 0.3f) {
                    if (!StepAlive(30)) return false;
                    Hold(false, false, false, false);
                    return StepAlive();
                }
                if (!StepAlive()) return false;
                continue;
            }
            while (next < road.size() && Vector3::Distance(Flat(at), Flat(Lane(road[next].get()))) < 6) ++next;
            Vector3 aim = next < road.size() ? Lane(road[next].get()) : target;
            Vector3 local = t->InverseTransformDirection(Flat(aim - at));
            float angle = std::atan2(local.x, local.z) * Mathf::Rad2Deg;
            float wanted = left < 15 ? 8.0f : 18.0f;
            Hold(kmh<wanted, angle<-4, angle> 4, kmh> wanted + 6);
            if (!StepAlive()) return false;
        }
        Vector3 at = rickshaw->transform()->position();
        why = "still " + std::to_string(Vector3::Distance(Flat(at), Flat(target))) + " m away at node " +
              std::to_string(next) + " of " + std::to_string(road.size()) + ", at " + std::to_string(at.x) + " " +
              std::to_string(at.y) + " " + std::to_string(at.z) + " target " + std::to_string(target.x) + " " +
              std::to_string(target.z) + " start " + std::to_string(start.x) + " " + std::to_string(start.z);
        return false;
    }
    std::string why;

    test::TempDataFolder data;
    test::TestWorld world;
    Ref<GameObject> rickshaw;
    Ref<Rigidbody> body;
    Json last;

private:
    content::CityBuildOptions saved_;
};

TEST_P(RickshawDrive, PickUpCarryAndGetPaid) {
    ASSERT_TRUE(Boot()) << "no start lot rickshaw";
    Press(false);
    world.Step(60);
    ASSERT_EQ(Report::Build()["player"]["vehicle"], "RickshawSpot_1") << why;
    Press(true);
    Json job = StepUntil(2, [](const Json& j) { return j["state"] == "ToPickup"; });
    ASSERT_EQ(job["state"], "ToPickup");
    Vector3 pickup = Vec(job["pickup"]);

    // To the passenger: it walks up with its greeting and boards after the still hold.
    ASSERT_TRUE(DriveTo(pickup, 6)) << why;
    job = StepUntil(20, [](const Json& j) { return j["state"] == "ToDrop"; });
    ASSERT_EQ(job["state"], "ToDrop") << job.dump() << why;
    EXPECT_EQ(job["passenger"]["phase"], "Seated");
    EXPECT_TRUE(job["passengerArrow"].is_null()) << "the arrow over the passenger goes when it boards";
    ASSERT_FALSE(job["lines"].empty());
    EXPECT_EQ(job["lines"][0].get<std::string>().rfind("passenger_greet_", 0), 0u);
    Vector3 boardedAt = Vec(last["player"]["position"]);
    ASSERT_TRUE(job["drop"].is_array());
    Vector3 drop = Vec(job["drop"]);
    float far = Vector3::Distance(boardedAt, drop);
    EXPECT_GE(far, 120 - 3);
    EXPECT_LE(far, 280 + 3);
    int fare = job["fare"];
    EXPECT_GE(fare, 20);
    EXPECT_LE(fare, 100);
    job = StepUntil(6, [](const Json& j) {
        for (const Json& l : j["lines"])
            if (l.get<std::string>().rfind("passenger_ride_", 0) == 0) return true;
        return false;
    });
    EXPECT_GE(job["lines"].size(), 2u) << "an enter line 2 to 3 s after boarding";

    // To the drop: 2.5 s within 6 m pays.
    ASSERT_TRUE(DriveTo(drop, 3)) << why;
    job = StepUntil(4, [](const Json& j) { return j["state"] == "None"; });
    ASSERT_EQ(job["state"], "None") << job.dump() << why;
    ASSERT_TRUE(last["jobs"]["message"].is_object());
    EXPECT_EQ(last["jobs"]["message"]["text"], "+" + std::to_string(fare) + " Received");
    EXPECT_EQ(last["money"], 150 + fare);
    EXPECT_EQ(last["jobs"]["paid"], fare);
    EXPECT_EQ(job["lines"].back().get<std::string>().rfind("passenger_success_", 0), 0u);
    Transform* t = rickshaw->transform();
    Vector3 out = Vec(job["passenger"]["position"]) - t->position();
    EXPECT_LT(Vector3::Dot(Flat(out), Flat(t->right())), -1.5f) << "out on the left";
    // The autosave keeps the fare.
    ASSERT_TRUE(StepAlive(4 * 60)) << why;
    std::optional<PlayerData> saved = SaveSystem::LoadPlayer(GameManager::Instance()->saveSlot);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->playerMoney, 150 + fare);
}

INSTANTIATE_TEST_SUITE_P(Ways, RickshawDrive, ::testing::Values(Way::Keys, Way::Pad, Way::Touch),
                         [](const ::testing::TestParamInfo<Way>& i) {
                             return i.param == Way::Keys ? "Keys" : i.param == Way::Pad ? "Pad" : "Touch";
                         });

}  // namespace
