/*
 * Feeds SDL events into InputState. HandleEvent turns SDL's key, button, device and finger codes
 * into this program's own and flips the downward y so that it points up. St() holds what must last
 * between events: each controller's slot, each finger's small id and the cursor revision last
 * applied. ApplyCursor goes the other way, from Cursor to SDL, and Shutdown closes the controllers
 * and puts St() back to its start.
 */
#include "platform/input/SdlInput.h"

#include <SDL.h>

#include <map>
#include <utility>

#include "platform/input/Cursor.h"
#include "platform/input/InputState.h"

namespace kd {
namespace {

struct Controller {
    // Owned: opened in ControllerAdded, closed in ControllerRemoved or Shutdown. Null while the
    // pad is known only from its button or axis events.
    SDL_GameController* handle = nullptr;
    int slot = 0;
};

struct SdlState {
    // Keyed by instance id, which stays the same while a pad is plugged in, unlike its device
    // index. No two entries share a slot.
    std::map<SDL_JoystickID, Controller> controllers;
    std::map<std::pair<SDL_TouchID, SDL_FingerID>, int> fingers;
    unsigned appliedCursor = ~0u;
};

SdlState& St() {
    static SdlState s;
    return s;
}

KeyCode FromSdlKey(SDL_Keycode sym) {
    // Relies on both sides numbering letters in a row: SDLK_c is 2 past SDLK_a and gives
    // KeyCode::A + 2. The ranges below work the same way. The symbol follows the keyboard layout,
    // not the key's place.
    if (sym >= SDLK_a && sym <= SDLK_z) return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (sym - SDLK_a));
    if (sym >= SDLK_0 && sym <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (sym - SDLK_0));
    if (sym >= SDLK_F1 && sym <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (sym - SDLK_F1));
    if (sym >= SDLK_KP_1 && sym <= SDLK_KP_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Keypad1) + (sym - SDLK_KP_1));
    switch (sym) {
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_ESCAPE:
            return KeyCode::Escape;
        // The back button of an Android device acts as Escape.
        case SDLK_AC_BACK:
            return KeyCode::Escape;
        case SDLK_BACKSPACE:
            return KeyCode::Backspace;
        case SDLK_RETURN:
            return KeyCode::Return;
        case SDLK_TAB:
            return KeyCode::Tab;
        case SDLK_DELETE:
            return KeyCode::Delete;
        case SDLK_INSERT:
            return KeyCode::Insert;
        case SDLK_HOME:
            return KeyCode::Home;
        case SDLK_END:
            return KeyCode::End;
        case SDLK_PAGEUP:
            return KeyCode::PageUp;
        case SDLK_PAGEDOWN:
            return KeyCode::PageDown;
        case SDLK_CAPSLOCK:
            return KeyCode::CapsLock;
        case SDLK_LSHIFT:
            return KeyCode::LeftShift;
        case SDLK_RSHIFT:
            return KeyCode::RightShift;
        case SDLK_LCTRL:
            return KeyCode::LeftControl;
        case SDLK_RCTRL:
            return KeyCode::RightControl;
        case SDLK_LALT:
            return KeyCode::LeftAlt;
        case SDLK_RALT:
            return KeyCode::RightAlt;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_MINUS:
            return KeyCode::Minus;
        case SDLK_EQUALS:
            return KeyCode::Equals;
        case SDLK_LEFTBRACKET:
            return KeyCode::LeftBracket;
        case SDLK_RIGHTBRACKET:
            return KeyCode::RightBracket;
        case SDLK_BACKSLASH:
            return KeyCode::Backslash;
        case SDLK_SEMICOLON:
            return KeyCode::Semicolon;
        case SDLK_QUOTE:
            return KeyCode::Quote;
        case SDLK_BACKQUOTE:
            return KeyCode::BackQuote;
        case SDLK_COMMA:
            return KeyCode::Comma;
        case SDLK_PERIOD:
            return KeyCode::Period;
        case SDLK_SLASH:
            return KeyCode::Slash;
        // Apart from the keypad range above because SDL puts keypad 0 after 9, not before 1.
        case SDLK_KP_0:
            return KeyCode::Keypad0;
        case SDLK_KP_PERIOD:
            return KeyCode::KeypadPeriod;
        case SDLK_KP_DIVIDE:
            return KeyCode::KeypadDivide;
        case SDLK_KP_MULTIPLY:
            return KeyCode::KeypadMultiply;
        case SDLK_KP_MINUS:
            return KeyCode::KeypadMinus;
        case SDLK_KP_PLUS:
            return KeyCode::KeypadPlus;
        case SDLK_KP_ENTER:
            return KeyCode::KeypadEnter;
        default:
            return KeyCode::None;
    }
}

// SDL counts left, middle, right as 1, 2, 3, but here right is 1 and middle is 2, so subtracting
// one would swap them.
int FromSdlMouseButton(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        case SDL_BUTTON_X1:
            return 3;
        case SDL_BUTTON_X2:
            return 4;
        default:
            return -1;
    }
}

// out is left alone when the result is false, as for the guide button, which has no counterpart
// here.
bool FromSdlButton(Uint8 b, GamepadButton& out) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            out = GamepadButton::South;
            return true;
        case SDL_CONTROLLER_BUTTON_B:
            out = GamepadButton::East;
            return true;
        case SDL_CONTROLLER_BUTTON_X:
            out = GamepadButton::West;
            return true;
        case SDL_CONTROLLER_BUTTON_Y:
            out = GamepadButton::North;
            return true;
        case SDL_CONTROLLER_BUTTON_BACK:
            out = GamepadButton::Select;
            return true;
        case SDL_CONTROLLER_BUTTON_START:
            out = GamepadButton::Start;
            return true;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            out = GamepadButton::LeftStickPress;
            return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            out = GamepadButton::RightStickPress;
            return true;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            out = GamepadButton::LeftShoulder;
            return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            out = GamepadButton::RightShoulder;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            out = GamepadButton::DpadUp;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            out = GamepadButton::DpadDown;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            out = GamepadButton::DpadLeft;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            out = GamepadButton::DpadRight;
            return true;
        default:
            return false;
    }
}

// The lowest free slot, or -1 when all are taken. Pads never move: with 0 and 1 in use, removing 0
// gives the next pad slot 0. The last slot, which ScriptPlayer plays on, is handed out last.
int FreeSlot() {
    for (int slot = 0; slot < kMaxGamepads; ++slot) {
        bool used = false;
        for (const auto& [id, c] : St().controllers) used = used || c.slot == slot;
        if (!used) return slot;
    }
    return -1;
}

// The slot of a controller; one SDL reports before (or without) its device-added event gets one too.
int SlotOf(SDL_JoystickID id) {
    auto& cs = St().controllers;
    if (auto it = cs.find(id); it != cs.end()) return it->second.slot;
    // With no slot free nothing is stored, so a later event from the same pad tries again.
    int slot = FreeSlot();
    if (slot < 0) return -1;
    cs[id] = Controller{nullptr, slot};
    InputState::SetGamepadConnected(slot, true);
    return slot;
}

void ControllerAdded(int deviceIndex) {
    SDL_GameController* gc = SDL_GameControllerOpen(deviceIndex);
    if (!gc) return;
    // The device index serves only to open the pad; later events name it by instance id.
    SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
    auto& cs = St().controllers;
    if (auto it = cs.find(id); it != cs.end()) {
        // A known pad keeps its slot and is not announced again. SDL counts the opens of a pad, so
        // an extra one needs its own close.
        if (it->second.handle) {
            SDL_GameControllerClose(gc);  // already open: SDL reports pads present at start-up twice
        } else {
            it->second.handle = gc;
        }
        return;
    }
    int slot = FreeSlot();
    if (slot < 0) {
        SDL_GameControllerClose(gc);
        return;
    }
    cs[id] = Controller{gc, slot};
    InputState::SetGamepadConnected(slot, true);
}

void ControllerRemoved(SDL_JoystickID id) {
    auto& cs = St().controllers;
    auto it = cs.find(id);
    // A pad that found no free slot has no entry, and its removal changes nothing.
    if (it == cs.end()) return;
    if (it->second.handle) SDL_GameControllerClose(it->second.handle);
    InputState::SetGamepadConnected(it->second.slot, false);
    cs.erase(it);
}

// The touch device is part of the key because finger ids are told apart only within one device.
// With create false an unknown finger gives -1, so a move or lift never makes an entry.
int FingerId(SDL_TouchID touch, SDL_FingerID finger, bool create) {
    auto& fs = St().fingers;
    auto key = std::make_pair(touch, finger);
    if (auto it = fs.find(key); it != fs.end()) return it->second;
    if (!create) return -1;
    int id = 0;
    // The scan starts over after each raise, because the map is ordered by SDL's ids and an entry
    // already passed may hold the new value. With 0 and 2 in use, 0 is taken and 1 is free.
    for (bool taken = true; taken;) {
        taken = false;
        for (const auto& [k, v] : fs) {
            if (v == id) {
                taken = true;
                ++id;
                break;
            }
        }
    }
    fs[key] = id;
    return id;
}

// SDL gives fingers as shares of the window from the top left. On a 1280 x 720 screen, (0.5, 0.25)
// becomes (640, 540).
Vector2 FingerPosition(const SDL_TouchFingerEvent& f) {
    return {f.x * static_cast<float>(InputState::screenWidth()),
            (1.0f - f.y) * static_cast<float>(InputState::screenHeight())};
}

// Counts whole pixels, hence the extra 1: at height 720, row 0 becomes 719 and row 719 becomes 0.
Vector2 MousePosition(Sint32 x, Sint32 y) {
    return {static_cast<float>(x), static_cast<float>(InputState::screenHeight() - 1 - y)};
}

}  // namespace

// The result says whether the event is one handled here, not whether it changed anything: a
// repeated key or an unknown finger still gives true.
bool SdlInput::HandleEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.key.repeat) return true;
            KeyCode k = FromSdlKey(e.key.keysym.sym);
            InputState::SetKey(k, e.type == SDL_KEYDOWN);
            return true;
        }
        case SDL_MOUSEMOTION:
            InputState::SetMousePosition(MousePosition(e.motion.x, e.motion.y));
            InputState::AddMouseDelta({static_cast<float>(e.motion.xrel), static_cast<float>(-e.motion.yrel)});
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // The position goes first, so that the press counts where it happened even if no
            // motion event came before it.
            InputState::SetMousePosition(MousePosition(e.button.x, e.button.y));
            InputState::SetMouseButton(FromSdlMouseButton(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
            return true;
        case SDL_MOUSEWHEEL: {
            // Undoes the reversal of "natural" scrolling: a flipped preciseY of -1 counts as 1.
            float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            InputState::AddScroll({e.wheel.preciseX * sign, e.wheel.preciseY * sign});
            return true;
        }
        case SDL_CONTROLLERDEVICEADDED:
            // This is a device index, while the removal, button and axis events carry an instance
            // id.
            ControllerAdded(e.cdevice.which);
            return true;
        case SDL_CONTROLLERDEVICEREMOVED:
            ControllerRemoved(e.cdevice.which);
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            GamepadButton b;
            int slot = SlotOf(e.cbutton.which);
            // b has a value only when FromSdlButton returns true, and the && keeps it from being
            // read otherwise.
            if (slot >= 0 && FromSdlButton(e.cbutton.button, b))
                InputState::SetGamepadButton(slot, b, e.type == SDL_CONTROLLERBUTTONDOWN);
            return true;
        }
        case SDL_CONTROLLERAXISMOTION: {
            int slot = SlotOf(e.caxis.which);
            if (slot < 0) return true;
            // 32767 gives 1 and 16384 about 0.5, while -32768 lands just below -1. The sticks' y
            // is negated because SDL counts down as positive; triggers start at 0 and keep their
            // sign.
            float v = static_cast<float>(e.caxis.value) / 32767.0f;
            switch (e.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX:
                    InputState::SetGamepadAxis(slot, GamepadAxis::LeftX, v);
                    break;
                case SDL_CONTROLLER_AXIS_LEFTY:
                    InputState::SetGamepadAxis(slot, GamepadAxis::LeftY, -v);
                    break;
                case SDL_CONTROLLER_AXIS_RIGHTX:
                    InputState::SetGamepadAxis(slot, GamepadAxis::RightX, v);
                    break;
                case SDL_CONTROLLER_AXIS_RIGHTY:
                    InputState::SetGamepadAxis(slot, GamepadAxis::RightY, -v);
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                    InputState::SetGamepadAxis(slot, GamepadAxis::LeftTrigger, v);
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                    InputState::SetGamepadAxis(slot, GamepadAxis::RightTrigger, v);
                    break;
                default:
                    break;
            }
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            // Touches SDL makes out of mouse input, which also arrives as mouse events and would
            // count twice.
            if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return true;
            int id = FingerId(e.tfinger.touchId, e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
            if (id < 0) return true;
            Vector2 p = FingerPosition(e.tfinger);
            if (e.type == SDL_FINGERDOWN) {
                InputState::TouchDown(id, p);
            } else if (e.type == SDL_FINGERMOTION) {
                InputState::TouchMove(id, p);
            } else {
                InputState::TouchUp(id, p);
                // Frees the small id for the next finger.
                St().fingers.erase({e.tfinger.touchId, e.tfinger.fingerId});
            }
            return true;
        }
        case SDL_WINDOWEVENT:
            // One resize can send both events with the same size; setting it twice gives the same
            // result.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
                InputState::SetScreenSize(e.window.data1, e.window.data2);
            } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // Key and button releases may go to another window from now on, so everything is
                // let go here. Fingers still down are forgotten, and their moves are ignored until
                // they touch again.
                InputState::ReleaseAll();
                for (const auto& [key, id] : St().fingers) InputState::TouchCancel(id);
                St().fingers.clear();
            } else {
                return false;
            }
            return true;
        default:
            return false;
    }
}

void SdlInput::ApplyCursor(SDL_Window* window) {
    // Can run each frame: SDL is called only when the revision differs from the one applied last.
    if (!window || St().appliedCursor == Cursor::revision()) return;
    St().appliedCursor = Cursor::revision();
    CursorLockMode mode = Cursor::lockState();
    // Relative mode pins the pointer but goes on reporting xrel and yrel, which feed
    // AddMouseDelta.
    SDL_SetRelativeMouseMode(mode == CursorLockMode::Locked ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowGrab(window, mode == CursorLockMode::Confined ? SDL_TRUE : SDL_FALSE);
    // A locked cursor is hidden whatever Cursor::visible() says.
    SDL_ShowCursor(Cursor::visible() && mode != CursorLockMode::Locked ? SDL_ENABLE : SDL_DISABLE);
}

// Must run before SDL itself shuts down, since it closes handles. The map holds plain pointers, so
// destroying it would not close them.
void SdlInput::Shutdown() {
    for (auto& [id, c] : St().controllers) {
        if (c.handle) SDL_GameControllerClose(c.handle);
        InputState::SetGamepadConnected(c.slot, false);
    }
    St().controllers.clear();
    St().fingers.clear();
    St().appliedCursor = ~0u;
}

}  // namespace kd
