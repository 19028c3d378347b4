#pragma once
// The windowed frame loop: pumps SDL's events into the input service, turns window events into
// the application's focus, pause and quit hooks, runs one engine frame per pass on the real
// clock, and keeps to Application::targetFrameRate when vSync is off. It registers itself with
// AppHooks at start-up; the render system's GL backend provides the window.
#include <functional>

namespace kd {

struct Options;

class WindowLoop {
public:
    static int Run(const Options& options, const std::function<bool()>& keepRunning);
};

}  // namespace kd
