/*
 * Drives InputState directly, with no real device behind it, and checks what the Input queries
 * read afterwards. A typical test queues key, mouse, touch or gamepad changes, crosses a frame
 * boundary with Frame(), and then reads held state, edges, axes or touches. The order matters:
 * queued changes become visible at the next boundary, and edges and deltas last for one frame.
 * Input state is static and shared, so the fixture cleans it before and after each test that uses
 * it. Key names and the cursor's change counter are checked without any frames.
 */
#include <string>

#include "InputFixture.h"
#include "platform/input/Input.h"
#include "platform/input/KeyCode.h"

using namespace kd;
using kd::test::InputTest;

TEST(KeyCode, EveryKeyHasANameThatParsesBack) {
    // Value 0 is left out. Each value from 1 up to the count needs a name of its own, because two
    // keys sharing one could not both parse back.
    for (int i = 1; i < kKeyCodeCount; ++i) {
        auto key = static_cast<KeyCode>(i);
        std::string_view name = KeyCodeName(key);
        ASSERT_FALSE(name.empty()) << i;
        EXPECT_EQ(KeyCodeFromName(name), key) << name;
    }
    // Parsing also takes a lower-case letter, "Enter" for Return and a bare digit for the matching
    // Alpha key.
    EXPECT_EQ(KeyCodeFromName("w"), KeyCode::W);
    EXPECT_EQ(KeyCodeFromName("Enter"), KeyCode::Return);
    EXPECT_EQ(KeyCodeFromName("7"), KeyCode::Alpha7);
    EXPECT_FALSE(KeyCodeFromName("Q!"));
    EXPECT_FALSE(KeyCodeFromName(""));
}

// Each frame lists what the backend reports before the frame boundary: '+' press, '-' release.
// Expected reads per frame: H held, D down, U up, '.' none of them.
TEST_F(InputTest, KeyEdgesOverFrames) {
    // events[f] is queued before frame f and reads[f] is expected after it, so both lists need the
    // same length. In "+-" the press and the release come together, yet the frame reads "HD" and
    // the release shows as "U" one frame later, so a quick tap is not lost.
    struct Case {
        const char* name;
        std::vector<std::string> events;
        std::vector<std::string> reads;
    } cases[] = {
        {"press, hold, release", {"+", "", "", "-", ""}, {"HD", "H", "H", "U", "."}},
        {"press and release within one frame", {"+-", "", ""}, {"HD", "U", "."}},
        {"two taps within one frame count once", {"+-+-", "", ""}, {"HD", "U", "."}},
        {"release and press again within one frame while held", {"+", "-+", "", "-"}, {"HD", "HDU", "H", "U"}},
        {"tap, then pressed again in the next frame", {"+-", "+", "-"}, {"HD", "HDU", "U"}},
        {"repeated presses are one press", {"+", "+", "-"}, {"HD", "H", "U"}},
        {"a release without a press does nothing", {"-", ""}, {".", "."}},
    };
    for (const auto& c : cases) {
        // Starts each row with no key held and no edge pending from the row before.
        InputState::Reset();
        for (size_t f = 0; f < c.events.size(); ++f) {
            // An empty string queues nothing, so that frame just passes; a character other than
            // '+' counts as a release.
            for (char e : c.events[f]) InputState::SetKey(KeyCode::W, e == '+');
            Frame();
            // Letters are appended in the fixed order H, D, U, which the expected strings must
            // follow. "HDU" is a held key let go and pressed again within one frame.
            std::string got;
            if (Input::GetKey(KeyCode::W)) got += 'H';
            if (Input::GetKeyDown(KeyCode::W)) got += 'D';
            if (Input::GetKeyUp(KeyCode::W)) got += 'U';
            if (got.empty()) got = ".";
            EXPECT_EQ(got, c.reads[f]) << c.name << ", frame " << f;
        }
    }
}

TEST_F(InputTest, StateChangesOnlyAtTheFrameBoundary) {
    Frame();
    InputState::SetKey(KeyCode::Space, true);
    InputState::SetMouseButton(1, true);
    // The presses are queued but not latched, so code running in the current frame still reads the
    // old state.
    EXPECT_FALSE(Input::GetKey(KeyCode::Space));
    EXPECT_FALSE(Input::GetMouseButton(1));
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    EXPECT_FALSE(Input::GetMouseButton(0));
    EXPECT_FALSE(Input::GetMouseButton(7));  // no such button
    EXPECT_TRUE(Input::anyKey());
}

TEST_F(InputTest, MouseAxesScaleDeltaAndResetEachFrame) {
    // Deltas add up between boundaries, and the mouse axes read a tenth of them: 30 + 10 = 40
    // reads as 4.0, and -10 reads as -1.0. The wheel is not scaled.
    InputState::AddMouseDelta({30, -10});
    InputState::AddMouseDelta({10, 0});
    InputState::AddScroll({0, 2});
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 4.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), -1.0f);
    // The raw axis returns the same scaled value, not the 40 that was added.
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Mouse X"), 4.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 2.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0.0f);  // not an axis of ours
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), 0.0f);
}

TEST_F(InputTest, TouchPhasesAndDeltas) {
    InputState::TouchDown(0, {100, 100});
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2::zero());

    InputState::TouchMove(0, {110, 95});
    InputState::TouchDown(3, {500, 500});
    Frame();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
    // The delta runs from the position at the last boundary: (110, 95) minus (100, 100) is (10,
    // -5).
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(10, -5));
    EXPECT_EQ(Input::GetTouch(1).fingerId, 3);
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);

    InputState::TouchUp(0, {120, 95});
    Frame();
    // An ended touch stays listed for this one frame, so finger 3 is still at index 1. The last
    // movement, 120 - 110 = 10, still counts.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(10, 0));
    EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Stationary);

    InputState::ReleaseAll();  // focus lost
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    // Finger 0 has dropped out, so finger 3 moves down to index 0. An index is a place in the
    // list, not a finger id.
    EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_EQ(Input::GetTouch(0).fingerId, -1);  // bad index
}

TEST_F(InputTest, ATouchShorterThanAFrameBeginsThenEnds) {
    // Both events fall before one boundary, so Ended is put off to the next frame; otherwise Began
    // would never be seen.
    InputState::TouchDown(0, {10, 10});
    InputState::TouchUp(0, {10, 10});
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, GamepadStickDeadZoneAndCombinedPads) {
    struct Case {
        Vector2 raw;
        Vector2 read;
    } cases[] = {
        {{0.1f, 0.0f}, {0, 0}},       // inside the dead zone
        {{0.0f, 1.0f}, {0, 1}},       // full
        {{0.0f, -0.95f}, {0, -1}},    // past the outer edge reads full
        {{0.525f, 0.0f}, {0.5f, 0}},  // half way through the live range
    };
    for (const auto& c : cases) {
        // Both axes are set in each row, so no value carries over from the row before.
        InputState::SetGamepadAxis(0, GamepadAxis::LeftX, c.raw.x);
        InputState::SetGamepadAxis(0, GamepadAxis::LeftY, c.raw.y);
        Frame();
        Vector2 got = Input::GetGamepadStick(GamepadStick::Left);
        EXPECT_NEAR(got.x, c.read.x, 1e-4f) << c.raw.x << "," << c.raw.y;
        EXPECT_NEAR(got.y, c.read.y, 1e-4f) << c.raw.x << "," << c.raw.y;
    }
    // A second pad pushing further wins; a button on either pad counts.
    InputState::SetGamepadAxis(0, GamepadAxis::LeftX, 0.0f);
    InputState::SetGamepadAxis(0, GamepadAxis::LeftY, 0.3f);
    // The two sticks are not mixed: pad 0 holds y = 0.3, yet the read below is exactly (-1, 0),
    // all of it from pad 2.
    InputState::SetGamepadAxis(2, GamepadAxis::LeftX, -1.0f);
    InputState::SetGamepadButton(2, GamepadButton::South, true);
    InputState::SetGamepadAxis(2, GamepadAxis::RightTrigger, 3.0f);  // clamped
    Frame();
    // Slots 0 and 2 are in use and slot 1 is not, so this counts pads, not the highest slot.
    // Setting an axis or button was enough to make a pad count.
    EXPECT_EQ(Input::gamepadCount(), 2);
    EXPECT_EQ(Input::GetGamepadStick(GamepadStick::Left), Vector2(-1, 0));
    EXPECT_TRUE(Input::GetGamepadButtonDown(GamepadButton::South));
    EXPECT_FLOAT_EQ(Input::GetGamepadTrigger(GamepadStick::Right), 1.0f);
    // Pulling the pad out lets go of its button.
    InputState::SetGamepadConnected(2, false);
    Frame();
    EXPECT_EQ(Input::gamepadCount(), 1);
    EXPECT_TRUE(Input::GetGamepadButtonUp(GamepadButton::South));
    EXPECT_FLOAT_EQ(Input::GetGamepadTrigger(GamepadStick::Right), 0.0f);
}

TEST_F(InputTest, CursorStateCountsChanges) {
    // Compared with a starting value, so the test does not depend on where the counter begins.
    unsigned r = Cursor::revision();
    Cursor::SetLockState(CursorLockMode::Locked);
    Cursor::SetVisible(false);
    Cursor::SetVisible(false);  // no change
    EXPECT_EQ(Cursor::lockState(), CursorLockMode::Locked);
    EXPECT_FALSE(Cursor::visible());
    EXPECT_EQ(Cursor::revision(), r + 2);
}
