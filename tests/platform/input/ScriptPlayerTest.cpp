/*
 * Plays JSON scripts through ScriptPlayer at a simulated 60 Hz and checks the input that comes
 * out. Load() parses a script, and Step() advances the player to the current frame's time and then
 * crosses the frame boundary, after which Input and VirtualInput show what the script did in that
 * frame. Time comes from a frame counter and not from a real clock, so the expected results are
 * exact frame numbers. Reports and quits leave through handlers the test installs, and taps ask a
 * resolver where to click. Malformed scripts are covered by a table of expected messages.
 */
#include <string>
#include <vector>

#include "InputFixture.h"
#include "platform/base/Log.h"
#include "platform/input/Input.h"
#include "platform/input/ScriptPlayer.h"
#include "platform/input/VirtualInput.h"

using namespace kd;
using kd::test::InputTest;

namespace {

class ScriptTest : public InputTest {
protected:
    ScriptPlayer player;
    // Number of the next frame to run, whose time is frame / 60. A test that wants a second script
    // to start at time 0 sets it back by hand.
    long frame = 0;

    // Returns void because ASSERT_TRUE needs that. A failed load leaves this helper but not the
    // test that called it.
    void Load(const std::string& text) {
        std::string error;
        ASSERT_TRUE(player.Load(text, error)) << error;
    }
    // One 60 Hz frame: the script first, then the frame boundary.
    void Step() {
        // What the script queues here is latched by the boundary on the next line; the other way
        // round, each step would show one frame late.
        player.Advance(static_cast<double>(frame) / 60.0);
        InputState::BeginFrame();
        // Counted up last, so a handler called from Advance still sees the number of the running
        // frame.
        ++frame;
    }
    // Runs the frames before the given time and leaves the frame at that time for the next Step().
    // For 0.1 s, frames 0 to 5 run and frame 6 is left. The small tolerance keeps a rounding error
    // from running one frame too many.
    void StepUntil(double seconds) {
        while (static_cast<double>(frame) / 60.0 < seconds - 1e-9) Step();
    }
};

}  // namespace

TEST_F(ScriptTest, BadScriptsNameTheStep) {
    struct Case {
        const char* script;
        // A fragment the error has to contain, not the whole text. Steps are numbered from 0 and
        // echoed back as compact JSON.
        const char* message;
    } cases[] = {
        {"[{\"at\": 1, ", "script is not valid JSON"},
        {"{\"at\": 1}", "a list of steps"},
        {"[{\"at\": 1, \"key\": \"W\"}, {\"at\": 2, \"jump\": true}]",
         "script step 1 {\"at\":2,\"jump\":true}: unknown kind"},
        {"[{\"key\": \"W\"}]", "script step 0 {\"key\":\"W\"}: no \"at\" time"},
        {"[{\"at\": -1, \"key\": \"W\"}]", "\"at\" must be a time"},
        {"[{\"at\": 1, \"key\": \"W\", \"hold\": -0.5}]", "\"hold\" must be a number of seconds, 0 or more"},
        {"[{\"at\": 1, \"key\": \"W\", \"hold\": \"long\"}]", "\"hold\" must be a number"},
        {"[{\"at\": 1, \"key\": \"Q!\"}]", "unknown key \"Q!\""},
        {"[{\"at\": 1, \"key\": \"W\", \"hodl\": 2}]", "unknown field \"hodl\""},
        {"[{\"at\": 1, \"key\": \"W\", \"tap\": \"Start\"}]", "has \"key\" and \"tap\""},
        {"[{\"at\": 1, \"gamepad\": {\"leftStick\": [0]}}]", "\"leftStick\" must be [x, y]"},
        {"[{\"at\": 1, \"gamepad\": {\"leftStick\": [0, 2]}}]", "\"leftStick\" must be [x, y] with each in [-1, 1]"},
        {"[{\"at\": 1, \"gamepad\": {\"button\": \"buttonUp\"}}]", "unknown gamepad button \"buttonUp\""},
        {"[{\"at\": 1, \"touch\": {\"finger\": 0, \"from\": [1, \"a\"], \"to\": [3, 4]}}]",
         "touch \"from\" must be [x, y]"},
        {"[{\"at\": 1, \"touch\": {\"from\": [1, 2], \"to\": [3, 4], \"seconds\": -1}}]",
         "\"seconds\" must be a number, 0 or more"},
        {"[{\"at\": 1, \"mouse\": {\"dx\": \"far\"}}]", "mouse \"dx\" must be a number"},
        {"[{\"at\": 1, \"mouseButton\": 9}]", "\"mouseButton\" must be 0"},
        {"[{\"at\": 1, \"wheel\": 1, \"hold\": 1}]", "unknown field \"hold\" in a wheel step"},
        {"[{\"at\": 1, \"quit\": false}]", "\"quit\" must be true"},
        {"[{\"at\": 1, \"report\": \"\"}]", "\"report\" must be a non-empty name"},
        {"[5]", "script step 0 5: a step must be an object"},
        {"[{\"at\": 1, \"key\": \"W\", \"a\\nb\": 2}]", "unknown field \"a\\x0ab\""},
        {"[{\"at\": 1e999, \"key\": \"W\"}]", "script is not valid JSON"},
        {"[{\"at\": 0, \"repeat\": true}]", "\"repeat\" needs an \"at\" time after 0"},
        {"[{\"at\": 5, \"repeat\": 1}]", "\"repeat\" must be true"},
        {"[{\"at\": 5, \"repeat\": true}, {\"at\": 6, \"key\": \"W\"}]",
         "script step 1 {\"at\":6,\"key\":\"W\"}: comes at or after the repeat at 5"},
        {"[{\"at\": 5, \"repeat\": true}, {\"at\": 5, \"report\": \"x\"}]", "would never play"},
        {"[{\"at\": 5, \"repeat\": true}, {\"at\": 7, \"repeat\": true}]", "repeats once at most"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(player.Load(c.script, error)) << c.script;
        EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error;
        // The error has to fit on one log line even if the script text holds a line break, so the
        // field name "a\nb" is shown as a\x0ab.
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        // A failed load keeps nothing, not even good steps before the bad one, as in the row where
        // step 0 is valid and step 1 is not.
        EXPECT_EQ(player.stepCount(), 0u);
    }
}

TEST_F(ScriptTest, KeyHeldForTwoSecondsOverSixtyHertzFrames) {
    Load(R"([{"at": 1.0, "key": "W", "hold": 2.0}])");
    int held = 0, downAt = -1, upAt = -1;
    // 240 frames are 4 s, one second past the release. A second press or release in that time
    // would overwrite downAt or upAt and fail the checks.
    for (int i = 0; i < 240; ++i) {
        Step();
        held += Input::GetKey(KeyCode::W) ? 1 : 0;
        if (Input::GetKeyDown(KeyCode::W)) downAt = i;
        if (Input::GetKeyUp(KeyCode::W)) upAt = i;
    }
    // 1.0 s is frame 60 and the hold ends at 3.0 s, frame 180. The key is held in frames 60 to
    // 179, which makes 120, and frame 180 reads the release.
    EXPECT_EQ(downAt, 60);
    EXPECT_EQ(upAt, 180);
    EXPECT_EQ(held, 120);
    EXPECT_TRUE(player.finished());
}

TEST_F(ScriptTest, MissingOrZeroHoldIsOneFrameAndOverlappingHoldsJoin) {
    Load(R"({"steps": [
        {"at": 0.5, "button": "EKey", "hold": 0},
        {"at": 0.5, "key": "E"},
        {"at": 1.0, "mouseButton": 1, "hold": 0.5},
        {"at": 1.25, "mouseButton": 1, "hold": 0.5}
    ]})");
    StepUntil(0.5);
    Step();
    // A hold of 0 and a missing hold act alike: down in frame 30, up in frame 31. A "button" step
    // is read by name through VirtualInput, a "key" step through Input.
    EXPECT_TRUE(VirtualInput::GetButtonDown("EKey"));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::E));
    Step();
    EXPECT_TRUE(VirtualInput::GetButtonUp("EKey"));
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::E));

    // The right button is held from 1.0 until the later hold ends at 1.75, with no gap.
    StepUntil(1.0);
    int ups = 0, held = 0;
    while (frame < 120) {
        Step();
        ups += Input::GetMouseButtonUp(1) ? 1 : 0;
        held += Input::GetMouseButton(1) ? 1 : 0;
    }
    // Frames 60 to 104 are held, which makes 45. Had the first hold's end at 1.5 s released the
    // button, the count would be short or a second release would show.
    EXPECT_EQ(held, 45);
    EXPECT_EQ(ups, 1);
}

TEST_F(ScriptTest, ARepeatingScriptPlaysEveryRoundAtTheSameOffsets) {
    std::vector<double> reports;
    // The handler runs inside Advance, before frame is counted up, so it records the time of the
    // frame that plays the report.
    player.SetReportHandler([&](const std::string&) { reports.push_back(static_cast<double>(frame) / 60.0); });
    // A 2 s round; the W hold runs over the round's end into the next one, and the next round's
    // first step comes in the very frame the round ends.
    Load(R"([{"at": 0, "report": "round"}, {"at": 1.5, "key": "W", "hold": 1.0}, {"at": 2, "repeat": true}])");
    std::vector<int> downs, ups;
    // Seven seconds cover three full rounds and half of a fourth. The fourth round reports at 6 s,
    // but its key press at 7.5 s is out of reach.
    for (int i = 0; i < 7 * 60; ++i) {
        Step();
        if (Input::GetKeyDown(KeyCode::W)) downs.push_back(i);
        if (Input::GetKeyUp(KeyCode::W)) ups.push_back(i);
    }
    // Exact comparison works here because frames 0, 120, 240 and 360 divide by 60 without a
    // remainder.
    EXPECT_EQ(reports, (std::vector<double>{0, 2, 4, 6}));
    // Rounds overlap: the hold from 1.5 to 2.5 joins nothing, the next starts at 3.5.
    EXPECT_EQ(downs, (std::vector<int>{90, 210, 330}));
    EXPECT_EQ(ups, (std::vector<int>{150, 270, 390}));
    // A repeating script still has rounds to come, so it does not count as finished.
    EXPECT_FALSE(player.finished());
    // A round far shorter than a frame, or a clock that jumps ahead, starts one round a frame.
    Load(R"([{"at": 0, "report": "tiny"}, {"at": 1e-9, "repeat": true}])");
    reports.clear();
    player.Advance(1e6);
    player.Advance(1e6 + 1);
    // The opening round plus one new round for each of the two Advance calls makes 3, although the
    // clock passed a vast number of round ends.
    EXPECT_EQ(reports.size(), 3u);
    // Loading again ends the rounds.
    Load(R"([{"at": 0.1, "key": "W"}])");
    EXPECT_EQ(player.stepCount(), 1u);
}

TEST_F(ScriptTest, MouseWheelGamepadAndCallbacks) {
    std::vector<std::string> calls;
    player.SetReportHandler([&](const std::string& label) { calls.push_back("report " + label); });
    player.SetQuitHandler([&] { calls.push_back("quit"); });
    Load(R"([
        {"at": 0.1, "mouse": {"dx": 40, "dy": -5}},
        {"at": 0.1, "wheel": -1},
        {"at": 0.2, "gamepad": {"leftStick": [0, 1], "button": "buttonSouth", "rightTrigger": 1}, "hold": 0.5},
        {"at": 1.0, "report": "after-walk"},
        {"at": 1.5, "quit": true}
    ])");
    StepUntil(0.1);
    Step();
    // Mouse steps go through the same scaling as real motion: 40 reads as 4.0 and -5 as -0.5.
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 4.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), -0.5f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), -1.0f);
    Step();
    // Motion is a single push, not a held state, so it is gone one frame later.
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.0f);

    StepUntil(0.2);
    Step();
    EXPECT_EQ(Input::GetGamepadStick(GamepadStick::Left), Vector2(0, 1));
    EXPECT_TRUE(Input::GetGamepadButtonDown(GamepadButton::South));
    EXPECT_FLOAT_EQ(Input::GetGamepadTrigger(GamepadStick::Right), 1.0f);
    // The hold runs from 0.2 s for 0.5 s. In the frame at 0.7 s the stick is back at the centre
    // and the button reads its release.
    StepUntil(0.7);
    Step();
    EXPECT_EQ(Input::GetGamepadStick(GamepadStick::Left), Vector2(0, 0));
    EXPECT_TRUE(Input::GetGamepadButtonUp(GamepadButton::South));

    StepUntil(2.0);
    EXPECT_EQ(calls, (std::vector<std::string>{"report after-walk", "quit"}));
}

TEST_F(ScriptTest, TapClicksTheResolvedPointForOneFrame) {
    // Turns a target's name into a screen point; nullopt means there is no such target, which
    // leads to a warning and no click.
    player.SetTapResolver([](const std::string& name) -> std::optional<Vector2> {
        if (name == "StartButton") return Vector2(960, 300);
        return std::nullopt;
    });
    std::vector<std::string> warnings;
    Log::SetSink([&](LogLevel, std::string_view line) { warnings.emplace_back(line); });
    Load(R"([{"at": 0, "tap": "StartButton"}, {"at": 0.5, "tap": "Missing"}])");
    Step();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::mousePosition(), Vector2(960, 300));
    Step();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    StepUntil(0.6);
    // Put back before the ASSERT below, which could leave the test early while the sink still
    // refers to the local vector.
    Log::SetSink(nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("\"Missing\""), std::string::npos);
    EXPECT_FALSE(Input::GetMouseButton(0));

    // As a touch in touch mode.
    player.SetPointerMode(ScriptPlayer::PointerMode::Touch);
    // Sets the clock back so that the newly loaded script plays from time 0.
    frame = 0;
    Load(R"([{"at": 0, "tap": "StartButton"}])");
    Step();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(960, 300));
    Step();
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
}

TEST_F(ScriptTest, TouchDragMovesFromCanvasToScreenPixels) {
    // Script points are in canvas pixels and are halved here: the start (100, 200) becomes (50,
    // 100), and 400 pixels of travel become 200.
    InputState::SetScreenSize(960, 540);  // half the reference canvas
    Load(R"([{"at": 0, "touch": {"finger": 2, "from": [100, 200], "to": [500, 200], "seconds": 0.5}}])");
    std::vector<TouchPhase> phases;
    Vector2 travelled;
    // The drag takes 0.5 s, about 30 frames; the spare frames let the touch end and drop out of
    // the list.
    for (int i = 0; i < 40; ++i) {
        Step();
        if (Input::touchCount() == 0) continue;
        Touch t = Input::GetTouch(0);
        EXPECT_EQ(t.fingerId, 2);
        // Runs of the same phase are stored once, so the list shows the order of phases and not
        // how many frames each took.
        if (phases.empty() || phases.back() != t.phase) phases.push_back(t.phase);
        if (t.phase == TouchPhase::Began) {
            EXPECT_EQ(t.position, Vector2(50, 100));
        }
        // Adding up the deltas, the one in the Ended frame included, shows that no part of the
        // movement is lost.
        travelled += t.deltaPosition;
    }
    EXPECT_EQ(phases, (std::vector<TouchPhase>{TouchPhase::Began, TouchPhase::Moved, TouchPhase::Ended}));
    EXPECT_NEAR(travelled.x, 200.0f, 1e-3f);
    EXPECT_NEAR(travelled.y, 0.0f, 1e-3f);
    EXPECT_TRUE(player.finished());
}

TEST_F(ScriptTest, LoadFileReportsAMissingFile) {
    std::string error;
    EXPECT_FALSE(player.LoadFile("no-such-dir/no-such-script.json", error));
    // The message has to carry the path, so that a mistyped name can be seen from the log.
    EXPECT_NE(error.find("cannot read script no-such-dir/no-such-script.json"), std::string::npos);
}
