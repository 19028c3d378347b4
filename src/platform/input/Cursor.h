#pragma once
// The mouse cursor as the game wants it. The game writes it; the window layer reads it each
// frame and applies it (SdlInput::ApplyCursor does so for an SDL window).
namespace kd {

enum class CursorLockMode {
    None,      // free
    Locked,    // held in the window's centre and hidden; only movement deltas arrive
    Confined,  // kept inside the window
};

class Cursor {
public:
    static CursorLockMode lockState();
    static void SetLockState(CursorLockMode mode);
    static bool visible();
    static void SetVisible(bool visible);
    // Rises by one on every change, so the window layer can apply only what changed.
    static unsigned revision();
    // Free and visible (tests, scene teardown).
    static void Reset();
};

}  // namespace kd
