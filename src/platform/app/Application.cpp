#include "platform/app/Application.h"

#include <chrono>
#include <cstdio>
#include <fstream>

#include "platform/app/AppHooks.h"
#include "platform/app/FrameStats.h"
#include "platform/app/Options.h"
#include "platform/app/Report.h"
#include "platform/app/SoakStats.h"
#include "platform/base/Log.h"
#include "platform/base/Random.h"
#include "platform/render/RenderSystem.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Time.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Prefs.h"

namespace kd {
namespace {
constexpr float kHeadlessStep = 1.0f / 60.0f;
constexpr const char* kStartScene = "MainMenu";

std::string KnownScenes() {
    std::string s;
    for (auto& n : SceneManager::RegisteredNames()) s += (s.empty() ? "" : ", ") + n;
    return s;
}

bool WriteReport(const std::string& path, bool withSnapshots) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << Report::Document(withSnapshots).dump(2) << '\n';
    return static_cast<bool>(out);
}
}  // namespace

int RunApplication(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Options opt;
    std::string error;
    if (!ParseOptions(args, opt, error)) {
        std::fprintf(stderr, "kodrava: %s\n", error.c_str());
        return 2;
    }
    if (opt.help) {
        std::fputs(OptionsUsage(), stdout);
        return 0;
    }
    if (!CheckOptions(opt, error)) {
        std::fprintf(stderr, "kodrava: %s\n", error.c_str());
        return 2;
    }
    std::string scene = opt.scene.empty() ? kStartScene : opt.scene;
    if (!SceneManager::Exists(scene)) {
        std::fprintf(stderr, "kodrava: unknown scene \"%s\" (scenes: %s)\n", scene.c_str(), KnownScenes().c_str());
        return 2;
    }

    Engine::Reset();
    if (!opt.dataDir.empty()) DataFolder::SetOverride(opt.dataDir);
    if (!CheckDataFolder(DataFolder::Resolve(), error)) {
        std::fprintf(stderr, "kodrava: %s\n", error.c_str());
        return 2;
    }
    if (opt.seed) Random::InitState(*opt.seed);
    Application::SetTouchMode(opt.touch);
    Report::StartRun();
    FrameStats::Reset();

    bool headless = opt.headless;
    if (headless) Time::SetRealClock([] { return Time::unscaledTimeAsDouble(); });

    try {
        AppHooks::RunSetups(RunContext{opt, headless});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kodrava: %s\n", e.what());
        Engine::Reset();
        return 2;
    }
    if (!headless && !AppHooks::GetWindowLoop()) {
        Log::Warning("No window could be opened; running headless");
        headless = true;
        Time::SetRealClock([] { return Time::unscaledTimeAsDouble(); });
    }

    SceneManager::LoadSceneNow(scene);
    Report::AddContributor("soak", SoakStats::AddTo);
    SoakStats::MarkStart();

    long frames = 0;
    auto keepRunning = [&]() -> bool {
        if (Engine::quitRequested()) return false;
        if (opt.frames && frames >= *opt.frames) return false;
        if (opt.seconds && Time::unscaledTimeAsDouble() >= *opt.seconds - 1e-9) return false;
        return true;
    };

    int code = 0;
    if (headless) {
        while (keepRunning()) {
            AppHooks::RunBeforeFrame();
            auto t0 = std::chrono::steady_clock::now();
            Engine::Frame(kHeadlessStep);
            FrameStats::Record(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            SoakStats::Tick(Time::unscaledTimeAsDouble());
            ++frames;
        }
    } else {
        code = AppHooks::GetWindowLoop()(opt, [&] {
            bool go = keepRunning();
            if (go) ++frames;
            return go;
        });
    }

    Engine::SendApplicationQuit();
    if (RenderSystem* render = RenderSystem::Current(); render && !render->FinishScreenshot(error)) {
        std::fprintf(stderr, "kodrava: cannot write the screenshot to %s: %s\n", opt.screenshotFile.c_str(),
                     error.c_str());
        code = 2;
    }
    if (!opt.reportFile.empty() && !WriteReport(opt.reportFile, !opt.scriptFile.empty())) {
        std::fprintf(stderr, "kodrava: cannot write the report to %s\n", opt.reportFile.c_str());
        if (code == 0) code = 1;
    }
    Engine::Reset();
    Prefs::Close();
    Time::SetRealClock(nullptr);
    return code;
}

}  // namespace kd
