#pragma once
// Feeds SDL's events into InputState. The window layer opens the window, pumps SDL's events and
// hands every one to HandleEvent; events that are not about input are ignored. Controllers
// arrive only when SDL was started with SDL_INIT_GAMECONTROLLER.
//
// - Keyboard: keys by their symbol (key repeats are ignored); the Android back key arrives as Escape.
// - Mouse: position flipped to the bottom-left origin, movement deltas (also in relative mode,
//   where only deltas arrive) with y up, buttons, the wheel in notches (flipped wheels corrected).
// - Game controllers: opened when plugged in, closed when pulled out; each takes the lowest free
//   pad slot. Sticks are scaled to [-1, 1] with y up, triggers to [0, 1].
// - Fingers: each new finger gets the lowest free id from 0 up; positions are window pixels with
//   the bottom-left origin. Touches SDL makes up from the mouse are ignored.
// - Window: a size change updates the screen size; losing focus releases everything held.
union SDL_Event;
struct SDL_Window;

namespace kd {

class SdlInput {
public:
    // Returns whether the event was about input.
    static bool HandleEvent(const SDL_Event& event);
    // Applies Cursor's lock state and visibility to the window when they changed since the last call.
    static void ApplyCursor(SDL_Window* window);
    // Closes the controllers this backend opened and forgets its fingers.
    static void Shutdown();
};

}  // namespace kd
