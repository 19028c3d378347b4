#pragma once
// The application: parses the command line, builds the services in order, opens the first scene
// and runs the frames (platform/app/FrameRunner.h) in a window or headless.
//
// The services, in the order they are built and so run in each stage of a frame:
//   input      InputSystem (SDL events fed by the window backend; with --script, the script)
//   physics    PhysicsSystem (Bullet)
//   navigation NavSystem (Recast/Detour)
//   animation  AnimationSystem
//   audio      AudioSystem (OpenAL; the null backend headless)
//   render     RenderSystem (GL in a window; the null backend headless or without a window)
//   UI         EventSystem (pointers from the input state), the UI as the renderer's overlay
//   network    NetworkSystem (libcurl)
//   ads        AdsSystem (the local ad network), its full-screen card in a window
// The game registers its scenes, templates and report contributors once, before the first run
// (src/content/KodravaGame.cpp, called from main).

#include "platform/app/Options.h"

namespace kd {

// Parses the command line, sets up the services and runs the frame loop. Returns the exit code.
int RunApplication(int argc, char** argv);

class Application {
public:
    // Builds every service for a run, in the order above, on an engine that has none. Throws
    // std::runtime_error with a one-line message when the run cannot start (an unreadable script).
    static void SetUpServices(const Options& options, bool headless);

    // Frames per second to aim for; -1 runs as fast as the platform allows (or at the refresh rate with vSync).
    static int targetFrameRate() { return TargetFrameRate(); }
    static void SetTargetFrameRate(int fps) { TargetFrameRate() = fps <= 0 ? -1 : fps; }
    // Touch controls (--touch): on-screen joysticks and buttons instead of the desktop controls.
    static bool touchMode() { return TouchMode(); }
    static void SetTouchMode(bool on) { TouchMode() = on; }

private:
    static int& TargetFrameRate() {
        static int v = -1;
        return v;
    }
    static bool& TouchMode() {
        static bool v = false;
        return v;
    }
};
}  // namespace kd
