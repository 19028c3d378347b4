/*
 * Feeds hand-made SDL events to SdlInput::HandleEvent and checks what Input reads after the next
 * Frame(), so neither a window nor a device is needed. The helpers at the top build the events,
 * and the tests check how SDL's conventions are translated: key repeats, y growing downwards,
 * large device and finger ids, and loss of focus. HandleEvent queues into the same latched state
 * as the other input sources, so nothing is read before the boundary. Its return value turns false
 * for a quit event.
 */
#include <SDL.h>

#include "InputFixture.h"
#include "platform/input/Input.h"
#include "platform/input/SdlInput.h"

using namespace kd;
using kd::test::InputTest;

namespace {

// SDL_Event is a union, and type tells the receiver which member to read, so each helper here has
// to fill the member that fits its type. A nonzero repeat marks a key-down made by holding the
// key.
SDL_Event Key(Uint32 type, SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat;
    return e;
}

SDL_Event Motion(Sint32 x, Sint32 y, Sint32 dx, Sint32 dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    return e;
}

// pad is SDL's instance id for the controller, not the slot the game sees.
SDL_Event PadButton(Uint32 type, SDL_JoystickID pad, Uint8 button) {
    SDL_Event e{};
    e.type = type;
    e.cbutton.which = pad;
    e.cbutton.button = button;
    return e;
}

SDL_Event PadAxis(SDL_JoystickID pad, Uint8 axis, Sint16 value) {
    SDL_Event e{};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = pad;
    e.caxis.axis = axis;
    e.caxis.value = value;
    return e;
}

// x and y are fractions of the window from 0 to 1, measured from the top left, not pixels.
SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y, SDL_TouchID touch = 1) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

}  // namespace

TEST_F(InputTest, SdlKeysIgnoreRepeatsAndBackArrivesAsEscape) {
    SdlInput::HandleEvent(Key(SDL_KEYDOWN, SDLK_w));
    SdlInput::HandleEvent(Key(SDL_KEYDOWN, SDLK_LSHIFT));
    SdlInput::HandleEvent(Key(SDL_KEYDOWN, SDLK_F5));
    SdlInput::HandleEvent(Key(SDL_KEYDOWN, SDLK_AC_BACK));
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::W));
    EXPECT_TRUE(Input::GetKey(KeyCode::LeftShift));
    EXPECT_TRUE(Input::GetKey(KeyCode::F5));
    EXPECT_TRUE(Input::GetBackKeyDown());
    // A key repeat after a release must not press the key again.
    SdlInput::HandleEvent(Key(SDL_KEYUP, SDLK_w));
    // Release and repeat arrive before the same boundary. Were the repeat taken as a press, the
    // key would read as held again.
    SdlInput::HandleEvent(Key(SDL_KEYDOWN, SDLK_w, 1));
    Frame();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::W));
    EXPECT_FALSE(Input::GetKey(KeyCode::W));
}

TEST_F(InputTest, SdlMouseFlipsToBottomLeftAndSumsDeltas) {
    InputState::SetScreenSize(800, 600);
    SdlInput::HandleEvent(Motion(10, 0, 5, 3));
    SdlInput::HandleEvent(Motion(20, 599, 5, 3));  // y grows downwards in SDL, upwards for the game
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.preciseY = 1.0f;
    // With a flipped wheel SDL reports the opposite sign, so 1.0 has to read as -1.0.
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    SdlInput::HandleEvent(wheel);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    // SDL numbers the right button 3; the game reads it as button 1.
    click.button.button = SDL_BUTTON_RIGHT;
    click.button.x = 20;
    click.button.y = 599;
    SdlInput::HandleEvent(click);
    Frame();
    // The bottom row of a 600 pixel window is y = 599 in SDL and 0 here.
    EXPECT_EQ(Input::mousePosition(), Vector2(20, 0));
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 1.0f);
    // Two motions of 3 downwards add up to 6, and with the flip and the scale of a tenth they read
    // as -0.6.
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), -0.6f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse ScrollWheel"), -1.0f);
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
}

TEST_F(InputTest, SdlControllersTakeSlotsAndReleaseOnRemoval) {
    // Pads SDL reports without an open handle (as in a test) still get a slot.
    SdlInput::HandleEvent(PadButton(SDL_CONTROLLERBUTTONDOWN, 42, SDL_CONTROLLER_BUTTON_A));
    // SDL's stick y also grows downwards, so the lowest raw value reads as +1, up.
    SdlInput::HandleEvent(PadAxis(42, SDL_CONTROLLER_AXIS_LEFTY, -32768));  // pushed up
    SdlInput::HandleEvent(PadAxis(42, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767));
    SdlInput::HandleEvent(PadButton(SDL_CONTROLLERBUTTONDOWN, 7, SDL_CONTROLLER_BUTTON_START));
    Frame();
    EXPECT_EQ(Input::gamepadCount(), 2);
    EXPECT_TRUE(Input::GetGamepadButtonDown(GamepadButton::South));
    EXPECT_TRUE(Input::GetGamepadButton(GamepadButton::Start));
    EXPECT_EQ(Input::GetGamepadStick(GamepadStick::Left), Vector2(0, 1));
    EXPECT_FLOAT_EQ(Input::GetGamepadTrigger(GamepadStick::Left), 1.0f);

    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    // For a removal SDL puts the instance id in this field, so it matches the 42 used above.
    removed.cdevice.which = 42;
    SdlInput::HandleEvent(removed);
    Frame();
    EXPECT_EQ(Input::gamepadCount(), 1);
    EXPECT_TRUE(Input::GetGamepadButtonUp(GamepadButton::South));
    EXPECT_EQ(Input::GetGamepadStick(GamepadStick::Left), Vector2(0, 0));
    // Removing one pad leaves the other alone: Start is still held on pad 7.
    EXPECT_TRUE(Input::GetGamepadButton(GamepadButton::Start));
}

TEST_F(InputTest, SdlFingersGetSmallIdsAndPixelPositions) {
    InputState::SetScreenSize(1000, 500);
    SdlInput::HandleEvent(Finger(SDL_FINGERDOWN, 9001, 0.25f, 0.0f));
    SdlInput::HandleEvent(Finger(SDL_FINGERDOWN, 9002, 0.5f, 0.5f));
    SdlInput::HandleEvent(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID));  // made up from the mouse
    Frame();
    ASSERT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    // 0.25 of 1000 is 250, and the top edge, 0.0, becomes the full height of 500 after the flip.
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(250, 500));
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    // The first finger lifts; a new finger takes the freed id.
    SdlInput::HandleEvent(Finger(SDL_FINGERUP, 9001, 0.25f, 0.0f));
    SdlInput::HandleEvent(Finger(SDL_FINGERDOWN, 9003, 0.1f, 1.0f));
    Frame();
    // The lifted touch is still listed as Ended for this frame, so there are three entries
    // although two fingers are down. Its id already belongs to the new finger at index 2.
    ASSERT_EQ(Input::touchCount(), 3);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_EQ(Input::GetTouch(2).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(2).phase, TouchPhase::Began);
    EXPECT_EQ(Input::GetTouch(2).position, Vector2(100, 0));
}

TEST_F(InputTest, SdlFocusLossReleasesEverything) {
    SdlInput::HandleEvent(Key(SDL_KEYDOWN, SDLK_w));
    SdlInput::HandleEvent(Finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f));
    Frame();
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    EXPECT_TRUE(SdlInput::HandleEvent(focus));
    Frame();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::W));
    ASSERT_EQ(Input::touchCount(), 1);
    // Losing focus cancels a touch instead of ending it, so the game can tell it from a finger
    // that was lifted.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_FALSE(SdlInput::HandleEvent(quit));
}
