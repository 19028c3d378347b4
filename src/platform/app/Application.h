#pragma once

namespace kd {
// Parses the command line, sets up the backends and runs the frame loop. Returns the exit code.
int RunApplication(int argc, char** argv);

// What the game asks of the frame loop. The window loop honours it; headless runs keep it as state.
class Application {
public:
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
