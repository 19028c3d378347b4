/*
 * Checks how input actions loaded from JSON turn simulated keys, pad and mouse state into values
 * and notices. The usual path is to build a collection with InputActionAsset::FromJson, find an
 * action in it, attach a Recorder, enable the action, write device state into the static
 * InputState and then call Frame(). Writes take effect at the next Frame(), so a change that must
 * be noticed separately needs a frame to itself. Disabling differs: it reports its cancel at once,
 * without a frame. The last test covers descriptions that must be refused.
 */
#include <string>
#include <vector>

#include "InputFixture.h"
#include "platform/input/InputActionAsset.h"

using namespace kd;
using kd::test::InputTest;

namespace {

// The on-foot controls as the game describes them (a trimmed copy: two maps, the composites and
// a few buttons).
const char* kPlayerControls = R"json({
  "name": "PlayerControls",
  "maps": [
    { "name": "PlayerMovement", "id": "m1",
      "actions": [
        { "name": "Movement", "type": "PassThrough", "id": "a1", "expectedControlType": "Vector2",
          "processors": "", "interactions": "", "initialStateCheck": false },
        { "name": "CameraMovement", "type": "PassThrough", "id": "a2", "expectedControlType": "Vector2",
          "processors": "", "interactions": "", "initialStateCheck": false }
      ],
      "bindings": [
        { "name": "WASD", "path": "2DVector(mode=2)", "action": "Movement",
          "isComposite": true, "isPartOfComposite": false },
        { "name": "up", "path": "<Keyboard>/w", "action": "Movement", "isPartOfComposite": true },
        { "name": "down", "path": "<Keyboard>/s", "action": "Movement", "isPartOfComposite": true },
        { "name": "left", "path": "<Keyboard>/a", "action": "Movement", "isPartOfComposite": true },
        { "name": "right", "path": "<Keyboard>/d", "action": "Movement", "isPartOfComposite": true },
        { "name": "LeftStick", "path": "2DVector", "action": "Movement", "isComposite": true },
        { "name": "up", "path": "<Gamepad>/leftStick/up", "action": "Movement", "isPartOfComposite": true },
        { "name": "down", "path": "<Gamepad>/leftStick/down", "action": "Movement", "isPartOfComposite": true },
        { "name": "left", "path": "<Gamepad>/leftStick/left", "action": "Movement", "isPartOfComposite": true },
        { "name": "right", "path": "<Gamepad>/leftStick/right", "action": "Movement", "isPartOfComposite": true },
        { "name": "", "path": "<Mouse>/delta", "action": "a2", "isComposite": false, "isPartOfComposite": false }
      ] },
    { "name": "PlayerActions",
      "actions": [
        { "name": "B", "type": "Button", "expectedControlType": "Button" },
        { "name": "Jump", "type": "Button", "expectedControlType": "Button" },
        { "name": "Shoot", "type": "Button", "expectedControlType": "Button" },
        { "name": "Fire", "type": "Button", "expectedControlType": "Button" }
      ],
      "bindings": [
        { "path": "<Gamepad>/buttonEast", "action": "B" },
        { "path": "<Keyboard>/shift", "action": "B" },
        { "path": "<Keyboard>/space", "action": "Jump" },
        { "path": "<Gamepad>/buttonSouth", "action": "Jump" },
        { "path": "<Mouse>/leftButton", "action": "Shoot" },
        { "path": "<Gamepad>/rightTrigger", "action": "Fire" },
        { "path": "", "action": "Jump" }
      ] }
  ],
  "controlSchemes": []
})json";

// Builds the smallest collection with one map, one action and one composite. Both arguments are
// spliced into the JSON unescaped, so they must not contain quotes or backslashes. The composite
// entry has to stay ahead of its four parts, because a part belongs to the composite listed before
// it.
std::string WasdAsset(const std::string& compositePath, const std::string& type = "Value") {
    return R"({"maps": [{"name": "M", "actions": [{"name": "Move", "type": ")" + type +
           R"(", "expectedControlType": "Vector2"}], "bindings": [
        {"name": "WASD", "path": ")" +
           compositePath + R"(", "action": "Move", "isComposite": true},
        {"name": "up", "path": "<Keyboard>/w", "action": "Move", "isPartOfComposite": true},
        {"name": "down", "path": "<Keyboard>/s", "action": "Move", "isPartOfComposite": true},
        {"name": "left", "path": "<Keyboard>/a", "action": "Move", "isPartOfComposite": true},
        {"name": "right", "path": "<Keyboard>/d", "action": "Move", "isPartOfComposite": true}]}]})";
}

// Turns an action's notices into short strings, so a test can compare order, kind and value in one
// EXPECT_EQ. The subscribed lambdas hold this object's address: it must not be copied or moved
// after Attach, and must live as long as the action can still raise notices.
struct Recorder {
    std::vector<std::string> log;
    void Attach(InputAction& a) {
        a.started.Subscribe([this](const InputAction::CallbackContext& c) { Add("started", c); });
        a.performed.Subscribe([this](const InputAction::CallbackContext& c) { Add("performed", c); });
        a.canceled.Subscribe([this](const InputAction::CallbackContext& c) { Add("canceled", c); });
    }
    // Every value is read as a Vector2, whatever the action's type. A button or a trigger shows up
    // in x with y at 0, so a pressed key logs as "1000,0" and a trigger at 0.6 as "600,0".
    void Add(const char* what, const InputAction::CallbackContext& c) {
        Vector2 v = c.ReadValue<Vector2>();
        // Whole thousandths keep float noise out of the string comparison: 0.70710678 becomes 707.
        // Rounding matters, since plain truncation would turn a value just under 0.6 into 599.
        log.push_back(std::string(what) + " " + std::to_string(static_cast<int>(std::lround(v.x * 1000))) + "," +
                      std::to_string(static_cast<int>(std::lround(v.y * 1000))));
    }
};

}  // namespace

TEST_F(InputTest, GameControlsLoadWithTheirMapsAndActions) {
    auto asset = InputActionAsset::FromJson(kPlayerControls);
    EXPECT_EQ(asset->name(), "PlayerControls");
    ASSERT_NE(asset->FindActionMap("PlayerMovement"), nullptr);
    InputAction* move = asset->FindActionMap("PlayerMovement")->FindAction("Movement");
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->type(), InputActionType::PassThrough);
    EXPECT_TRUE(move->isVector());
    // Ten JSON entries fold into two bindings, as each composite takes in the four parts that
    // follow it.
    EXPECT_EQ(move->bindings().size(), 2u);
    EXPECT_EQ(move->bindings()[0].mode, CompositeMode::Analog);
    // The second composite names no mode, so this also pins down the default.
    EXPECT_EQ(move->bindings()[1].mode, CompositeMode::DigitalNormalized);
    EXPECT_EQ(asset->FindAction("PlayerMovement/CameraMovement")->bindings().size(), 1u);  // bound by id
    EXPECT_EQ(asset->FindAction("Jump")->bindings().size(), 2u);  // the empty path binds nothing
    EXPECT_EQ(asset->FindActionMap("Nope"), nullptr);
    // Movement does exist, but in the other map. A map name before the slash limits the search to
    // that map instead of falling back to the whole collection.
    EXPECT_EQ(asset->FindAction("PlayerActions/Movement"), nullptr);
    // The same text loaded twice gives equal names but separate actions, so Contains has to go by
    // identity and not by name.
    auto other = InputActionAsset::FromJson(kPlayerControls);
    EXPECT_TRUE(asset->Contains(move));
    EXPECT_FALSE(other->Contains(move));
}

TEST_F(InputTest, TwoDVectorCompositeModes) {
    struct Case {
        const char* path;
        Vector2 wd;  // W and D held
        Vector2 w;   // W alone
    } cases[] = {
        {"2DVector", {0.70710678f, 0.70710678f}, {0, 1}},
        {"2DVector(mode=0)", {0.70710678f, 0.70710678f}, {0, 1}},
        {"2DVector(mode=1)", {1, 1}, {0, 1}},
        {"2DVector(mode=2)", {1, 1}, {0, 1}},
        {"Dpad(mode=1)", {1, 1}, {0, 1}},
    };
    for (const auto& c : cases) {
        // Each round ends with W and S still down. Without the reset, the next round would hold W,
        // S and D together and read (1, 0) in place of the expected diagonal.
        InputState::Reset();
        auto asset = InputActionAsset::FromJson(WasdAsset(c.path));
        InputAction* move = asset->FindAction("Move");
        move->Enable();
        InputState::SetKey(KeyCode::W, true);
        InputState::SetKey(KeyCode::D, true);
        Frame();
        Vector2 v = move->ReadValue<Vector2>();
        // W and D add up to (1, 1), whose length is about 1.414. The normalising modes divide by
        // it and give 0.7071 on both axes, while modes 1 and 2 leave the corner at (1, 1).
        EXPECT_NEAR(v.x, c.wd.x, 1e-5f) << c.path;
        EXPECT_NEAR(v.y, c.wd.y, 1e-5f) << c.path;
        InputState::SetKey(KeyCode::D, false);
        Frame();
        // Compared exactly, because a single key already has length 1 and normalising must not
        // disturb it.
        EXPECT_EQ(move->ReadValue<Vector2>(), c.w) << c.path;
        // Opposite keys cancel out.
        InputState::SetKey(KeyCode::S, true);
        Frame();
        // Up and down sum to a zero vector, which the normalising modes must pass through as zero
        // rather than divide by its length.
        EXPECT_EQ(move->ReadValue<Vector2>(), Vector2::zero()) << c.path;
    }
}

// A PassThrough action raises performed alone: no started when it leaves zero and no canceled when
// it comes back. A handler therefore learns that the keys were let go from a performed notice with
// value 0,0.
TEST_F(InputTest, GameMovementReadsKeysAndStickAndReportsTheReturnToZero) {
    auto asset = InputActionAsset::FromJson(kPlayerControls);
    InputAction* move = asset->FindAction("Movement");
    Recorder rec;
    rec.Attach(*move);
    asset->Enable();

    InputState::SetKey(KeyCode::W, true);
    InputState::SetKey(KeyCode::D, true);
    Frame();
    Frame();  // no change, no notice
    // Both keys go up before the same frame, so the value drops from the corner straight to zero.
    // A Frame() between the two lines would add a "performed 1000,0" to the log.
    InputState::SetKey(KeyCode::W, false);
    InputState::SetKey(KeyCode::D, false);
    Frame();
    // The stick composite is digital and normalised: a stick pushed 0.6 up and 0.6 right reads
    // as the diagonal of length 1; a small push below the press point reads nothing.
    InputState::SetGamepadAxis(0, GamepadAxis::LeftX, 0.6f);
    InputState::SetGamepadAxis(0, GamepadAxis::LeftY, 0.6f);
    Frame();
    InputState::SetGamepadAxis(0, GamepadAxis::LeftX, 0.3f);
    InputState::SetGamepadAxis(0, GamepadAxis::LeftY, 0.0f);
    Frame();
    // Five frames give four notices. The keys report 1000,1000 because their composite is not
    // normalised, whereas the stick, digital and normalised, reports 707,707 for the same
    // direction.
    EXPECT_EQ(rec.log,
              (std::vector<std::string>{"performed 1000,1000", "performed 0,0", "performed 707,707", "performed 0,0"}));
}

TEST_F(InputTest, ButtonNoticesInOrderAndFrameReads) {
    auto asset = InputActionAsset::FromJson(kPlayerControls);
    InputAction* jump = asset->FindAction("Jump");
    Recorder rec;
    rec.Attach(*jump);
    jump->Enable();

    InputState::SetKey(KeyCode::Space, true);
    Frame();
    // One frame raises both notices for a button, with started first.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"started 1000,0", "performed 1000,0"}));
    EXPECT_TRUE(jump->IsPressed());
    EXPECT_TRUE(jump->WasPressedThisFrame());
    EXPECT_EQ(jump->phase(), InputActionPhase::Performed);
    Frame();
    EXPECT_TRUE(jump->IsPressed());
    // IsPressed follows the held state, while WasPressedThisFrame is true just for the frame in
    // which the press began.
    EXPECT_FALSE(jump->WasPressedThisFrame());
    EXPECT_EQ(rec.log.size(), 2u);

    // The pad's button while the key is still held: still one press.
    InputState::SetGamepadButton(0, GamepadButton::South, true);
    // The hand-over happens between two frames. At the next Frame() the pad button alone keeps the
    // action pressed, so there is neither a cancel nor a second start.
    InputState::SetKey(KeyCode::Space, false);
    Frame();
    EXPECT_EQ(rec.log.size(), 2u);
    InputState::SetGamepadButton(0, GamepadButton::South, false);
    Frame();
    // The cancel waits until the last of the action's bound controls is up, here the pad button.
    EXPECT_EQ(rec.log.back(), "canceled 0,0");
    EXPECT_TRUE(jump->WasReleasedThisFrame());
    EXPECT_FALSE(jump->IsPressed());
    EXPECT_EQ(jump->phase(), InputActionPhase::Waiting);

    // A tap shorter than a frame still gives the whole round, over two frames.
    rec.log.clear();
    InputState::SetKey(KeyCode::Space, true);
    // The key is up again before Frame() runs, so reading just its current state would miss the
    // tap. The press has to be remembered for one frame and the release reported in the next.
    InputState::SetKey(KeyCode::Space, false);
    Frame();
    EXPECT_EQ(rec.log, (std::vector<std::string>{"started 1000,0", "performed 1000,0"}));
    Frame();
    EXPECT_EQ(rec.log.back(), "canceled 0,0");
}

// The trigger goes up and back down. 0.4 is too little to press and 0.6 presses; on the way back
// 0.45 still counts as held and 0.3 lets go. The order of the samples matters, since the result
// for a middle value depends on whether the action was already pressed.
TEST_F(InputTest, ButtonPressPointWithReleaseHysteresis) {
    auto asset = InputActionAsset::FromJson(kPlayerControls);
    InputAction* fire = asset->FindAction("Fire");
    Recorder rec;
    rec.Attach(*fire);
    fire->Enable();
    const float trigger[] = {0.4f, 0.6f, 0.45f, 0.3f};
    const bool pressed[] = {false, true, true, false};
    for (int i = 0; i < 4; ++i) {
        InputState::SetGamepadAxis(0, GamepadAxis::RightTrigger, trigger[i]);
        Frame();
        EXPECT_EQ(fire->IsPressed(), pressed[i]) << trigger[i];
    }
    // Moving from 0.6 to 0.45 while held raises nothing, as a button reports changes of state and
    // not of value. The cancel carries the trigger's reading at release, 0.3, so handlers can't
    // count on zero there.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"started 600,0", "performed 600,0", "canceled 300,0"}));
}

// A Value action brackets its activity: started and performed when it leaves zero, performed again
// for each new value, and canceled on the return to zero. The frame with nothing changed adds no
// entry. Left is negative x, so W with A in mode 1 reads (-1, 1).
TEST_F(InputTest, ValueActionStartsPerformsAndCancelsAtZero) {
    auto asset = InputActionAsset::FromJson(WasdAsset("2DVector(mode=1)", "Value"));
    InputAction* move = asset->FindAction("Move");
    Recorder rec;
    rec.Attach(*move);
    move->Enable();
    InputState::SetKey(KeyCode::W, true);
    Frame();
    InputState::SetKey(KeyCode::A, true);
    Frame();
    Frame();
    InputState::SetKey(KeyCode::W, false);
    InputState::SetKey(KeyCode::A, false);
    Frame();
    EXPECT_EQ(rec.log,
              (std::vector<std::string>{"started 0,1000", "performed 0,1000", "performed -1000,1000", "canceled 0,0"}));
}

TEST_F(InputTest, DisablingCancelsWhatIsInProgress) {
    auto asset = InputActionAsset::FromJson(kPlayerControls);
    InputAction* b = asset->FindAction("B");
    InputAction* shoot = asset->FindAction("Shoot");
    Recorder rb, rs;
    rb.Attach(*b);
    rs.Attach(*shoot);
    asset->Enable();
    InputState::SetKey(KeyCode::RightShift, true);  // "<Keyboard>/shift" takes either shift
    Frame();
    ASSERT_TRUE(b->IsPressed());
    // Disabling the map reaches its actions immediately. No Frame() comes before the checks below,
    // and the cancel reports 0,0 although the shift key is still down.
    asset->FindActionMap("PlayerActions")->Disable();
    EXPECT_EQ(rb.log.back(), "canceled 0,0");
    EXPECT_TRUE(rs.log.empty());  // Shoot was not in progress
    EXPECT_EQ(b->phase(), InputActionPhase::Disabled);
    EXPECT_FALSE(b->IsPressed());
    EXPECT_FALSE(asset->FindActionMap("PlayerActions")->enabled());

    // Disabled actions stay quiet.
    size_t n = rb.log.size();
    // Shift is still held during this frame, so a disabled action that went on reading its
    // bindings would start again here.
    Frame();
    EXPECT_EQ(rb.log.size(), n);
}

// Enabling an action while its key is already held.
TEST_F(InputTest, InitialStateCheckDecidesWhetherAHeldKeyCounts) {
    // One row per action type and flag, with the notices expected in each stage. The check text is
    // inserted as a bare JSON boolean, the type as a quoted string.
    struct Case {
        const char* type;
        const char* check;
        std::vector<std::string> whileHeld;  // notices in the frames after Enable, key still held
        std::vector<std::string> afterRelease;
    } cases[] = {
        {"Button", "false", {}, {}},
        {"Button", "true", {"started 1000,0", "performed 1000,0"}, {"canceled 0,0"}},
        {"PassThrough", "false", {}, {"performed 0,0"}},
        {"PassThrough", "true", {"performed 1000,0"}, {"performed 0,0"}},
        {"Value", "false", {"started 1000,0", "performed 1000,0"}, {"canceled 0,0"}},  // values always check
    };
    for (const auto& c : cases) {
        InputState::Reset();
        auto asset =
            InputActionAsset::FromJson(std::string(R"({"maps": [{"name": "M", "actions": [{"name": "X", "type": ")") +
                                       c.type + R"(", "initialStateCheck": )" + c.check +
                                       R"(}], "bindings": [{"path": "<Keyboard>/e", "action": "X"}]}]})");
        InputAction* x = asset->FindAction("X");
        Recorder rec;
        rec.Attach(*x);
        InputState::SetKey(KeyCode::E, true);
        // This frame runs before Enable so that the key press is already old when the action wakes
        // up. Without it the press would look fresh and the flag would make no difference.
        Frame();
        x->Enable();
        Frame();
        Frame();
        // Two frames have passed since Enable, so this also shows that a held key is reported once
        // and not again in the second frame.
        EXPECT_EQ(rec.log, c.whileHeld) << c.type << " " << c.check;
        rec.log.clear();
        InputState::SetKey(KeyCode::E, false);
        Frame();
        // With the check off, a Button ignores the release of a press it never counted. A
        // PassThrough still reports it, as performed with 0,0, even though the held value itself
        // was not announced.
        EXPECT_EQ(rec.log, c.afterRelease) << c.type << " " << c.check;
        // A fresh press is always reported.
        rec.log.clear();
        InputState::SetKey(KeyCode::E, true);
        Frame();
        EXPECT_FALSE(rec.log.empty()) << c.type << " " << c.check;
    }
}

TEST_F(InputTest, NoticesMayDisableOrDropTheirOwnCollection) {
    auto asset = InputActionAsset::FromJson(kPlayerControls);
    InputAction* jump = asset->FindAction("Jump");
    int performed = 0;
    // Disabling inside started must stop the rest of the same round: the performed notice that
    // would follow in this frame is not delivered, and the counter stays at 0.
    jump->started.Subscribe([&](const InputAction::CallbackContext& c) { c.action->Disable(); });
    jump->performed.Subscribe([&](const InputAction::CallbackContext&) { ++performed; });
    jump->Enable();
    InputState::SetKey(KeyCode::Space, true);
    Frame();
    EXPECT_EQ(performed, 0);
    EXPECT_FALSE(jump->enabled());

    // A weak pointer watches the collection without keeping it alive, so expired() later proves
    // that nothing else still holds it.
    std::weak_ptr<InputActionAsset> weak = asset;
    InputAction* shoot = asset->FindAction("Shoot");
    // The lambda captures the shared pointer by reference. A captured copy would make the
    // collection own itself through its own action, and it would never be freed. Resetting
    // destroys the object whose notice is running, so the dispatch must keep it alive until the
    // handler returns.
    shoot->performed.Subscribe([&](const InputAction::CallbackContext&) { asset.reset(); });
    shoot->Enable();
    InputState::SetMouseButton(0, true);
    Frame();  // the collection is dropped inside its own notice
    EXPECT_TRUE(weak.expired());
    // The mouse button is still down, but the collection is gone. This frame checks that nothing
    // tries to update the freed actions; jump and shoot must not be used from here on either.
    Frame();
}

// Mouse movement counts for one frame and is not carried over, so a frame with no new delta reads
// zero. As notices are raised on a change of value, two frames of (4, 2) give a single notice, and
// a handler that added up notices would count that movement once.
TEST_F(InputTest, MouseDeltaPassThroughFollowsEveryFrame) {
    auto asset = InputActionAsset::FromJson(kPlayerControls);
    InputAction* look = asset->FindAction("CameraMovement");
    Recorder rec;
    rec.Attach(*look);
    look->Enable();
    InputState::AddMouseDelta({4, 2});
    Frame();
    InputState::AddMouseDelta({4, 2});
    Frame();  // same delta again: no change
    Frame();  // the mouse stopped
    EXPECT_EQ(rec.log, (std::vector<std::string>{"performed 4000,2000", "performed 0,0"}));
}

TEST_F(InputTest, BadDescriptionsGiveClearErrors) {
    // One map "M" with one action "X" and the bindings given.
    auto withBindings = [](const char* bindings) {
        // The argument must be a complete JSON array. The action gives no type, and since the
        // cases below expect binding errors, a missing type is not an error in itself.
        return std::string(R"({"maps": [{"name": "M", "actions": [{"name": "X"}], "bindings": )") + bindings + "}]}";
    };
    // The message is a fragment searched for in the full error text, so wording around it may
    // change. A case whose JSON contains a bracket followed by a quote, as in "2DVector(mode=5)",
    // needs a raw string with its own delimiter, or the literal would end there.
    struct Case {
        std::string json;
        const char* message;
    } cases[] = {
        {"{ \"maps\": [ ", "not valid JSON"},
        {"[1, 2]", "not a JSON object"},
        {R"({"maps": [{"actions": []}]})", "map 0 has no \"name\""},
        {R"({"maps": [{"name": "A"}, {"name": "A"}]})", "two maps are named \"A\""},
        {R"({"maps": [{"name": "M", "actions": [{"name": "X", "type": "Toggle"}]}]})",
         "unknown action type \"Toggle\""},
        {withBindings(R"([{"path": "<Keyboard>/w", "action": "Y"}])"), "no action \"Y\""},
        {withBindings(R"([{"path": "<Keyboard>/blah", "action": "X"}])"), "\"<Keyboard>/blah\" names no keyboard key"},
        {withBindings(R"([{"path": "<Joystick>/trigger", "action": "X"}])"), "unknown device"},
        {withBindings(R"([{"path": "<Gamepad>/leftStick/sideways", "action": "X"}])"), "has an unknown part"},
        {withBindings(R"([{"path": "3DVector", "action": "X", "isComposite": true}])"),
         "unknown composite \"3DVector\""},
        {withBindings(R"j([{"path": "2DVector(mode=5)", "action": "X", "isComposite": true}])j"), "mode \"5\""},
        {withBindings(R"([{"path": "2DVector", "action": "X", "isComposite": true},
                          {"name": "forward", "path": "<Keyboard>/w", "isPartOfComposite": true}])"),
         "\"forward\" is not a part of 2DVector"},
        {withBindings(R"([{"name": "up", "path": "<Keyboard>/w", "isPartOfComposite": true}])"),
         "no composite before it"},
        {withBindings(R"([{"path": 5, "action": "X"}])"), "\"path\" is not a string"},
    };
    for (const auto& c : cases) {
        // A new string for each case, so text left by the previous failure can't satisfy the
        // search.
        std::string error;
        EXPECT_EQ(InputActionAsset::TryFromJson(c.json, error), nullptr) << c.json;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // The two loaders differ in how they fail: TryFromJson returns null and fills in the error,
    // FromJson throws.
    EXPECT_THROW(InputActionAsset::FromJson("nope"), InputActionAssetError);
}
