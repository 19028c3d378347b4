#pragma once
// The frames of a windowed run: pumps SDL's events into the input service, turns window events
// into the application's focus, pause and quit notices (F11 toggles full screen), measures each
// frame on the real clock, and keeps to Application::targetFrameRate when vSync is off.
#include <memory>

#include "platform/app/FrameRunner.h"

namespace kd {

class Window;

class WindowBackend final : public FrameBackend {
public:
    // window may be null: frames then run on the real clock without events of a window.
    explicit WindowBackend(Window* window);
    ~WindowBackend() override;
    WindowBackend(const WindowBackend&) = delete;
    WindowBackend& operator=(const WindowBackend&) = delete;

    void PollEvents() override;
    float NextFrameStep() override;
    void AfterFrame() override;

private:
    Window* window_;
    unsigned windowId_ = 0;
    bool controllers_ = false;
    SteadyPaceClock clock_;
    FramePacer pacer_{clock_};
    double last_ = 0.0;
};

}  // namespace kd
