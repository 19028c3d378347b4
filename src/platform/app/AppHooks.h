#pragma once
// How engine services join the application without the application knowing them: each service
// registers a setup function that adds its systems for a headless or a windowed run.
#include <functional>
#include <string>

#include "platform/app/Options.h"

namespace kd {

struct RunContext {
    const Options& options;
    bool headless;
};

class AppHooks {
public:
    using Setup = std::function<void(const RunContext&)>;
    // Lower order sets up first (and so runs first in each frame stage).
    static void AddSetup(int order, const std::string& name, Setup fn);
    static void RunSetups(const RunContext& ctx);

    // The windowed frame loop, provided by the window backend. Returns the exit code.
    using WindowLoop = std::function<int(const Options&, const std::function<bool()>& keepRunning)>;
    static void SetWindowLoop(WindowLoop loop);
    static const WindowLoop& GetWindowLoop();

    // Called once per frame before Engine::Frame (scripted input and similar).
    using FrameHook = std::function<void()>;
    static void AddBeforeFrame(FrameHook fn);
    static void RunBeforeFrame();
    static void ClearFrameHooks();
};

#define KD_APP_SETUP(ORDER, NAME, FN)                                                               \
    static const bool kd_app_setup_##FN = [] {                                                      \
        ::kd::AppHooks::AddSetup(ORDER, NAME, FN);                                                  \
        return true;                                                                                \
    }()

}  // namespace kd
