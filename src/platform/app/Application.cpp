/*
 * Turns a command line into one complete run of the game and an exit code. RunApplication rejects
 * bad options, an unknown scene or an unusable data folder before it touches any service, then has
 * SetUpServices fill the engine, loads the scene and hands the loop to FrameRunner. The services
 * are reached through static state, so each run resets the engine at both ends. The screenshot and
 * the report are finished between the last frame and the final reset, while the systems they read
 * still exist.
 */
#include "platform/app/Application.h"

#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "platform/ads/AdsSystem.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/app/FrameRunner.h"
#include "platform/app/FrameStats.h"
#include "platform/app/Options.h"
#include "platform/app/PerfReport.h"
#include "platform/app/Report.h"
#include "platform/app/ServiceGlue.h"
#include "platform/app/SoakStats.h"
#include "platform/app/WindowBackend.h"
#include "platform/audio/AudioSystem.h"
#include "platform/base/Log.h"
#include "platform/base/Random.h"
#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"
#include "platform/nav/NavSystem.h"
#include "platform/net/NetworkSystem.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "platform/scene/Engine.h"
#include "platform/scene/FrameTimings.h"
#include "platform/scene/Scene.h"
#include "platform/scene/Time.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Prefs.h"

namespace kd {
namespace {
// Used when no scene is named. It passes the same Exists check as a named one, so the game must
// have registered it before the run.
constexpr const char* kStartScene = "MainMenu";

std::string KnownScenes() {
    std::string s;
    // The separator goes before each name but the first: A and B give "A, B", and no scenes give
    // an empty string.
    for (auto& n : SceneManager::RegisteredNames()) s += (s.empty() ? "" : ", ") + n;
    return s;
}

bool WriteReport(const std::string& path, bool withSnapshots) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << Report::Document(withSnapshots).dump(2) << '\n';
    return static_cast<bool>(out);
}

// Returns null when no script was asked for. A load error is thrown, and RunApplication turns it
// into one line on stderr and exit code 2.
std::unique_ptr<ScriptPlayer> LoadScript(const Options& options) {
    if (options.scriptFile.empty()) return nullptr;
    auto script = std::make_unique<ScriptPlayer>();
    std::string error;
    if (!script->LoadFile(options.scriptFile, error)) throw std::runtime_error(error);
    script->SetPointerMode(options.touch ? ScriptPlayer::PointerMode::Touch : ScriptPlayer::PointerMode::Mouse);
    // A script's "report" steps add a snapshot of the game state to the report; "quit" ends the run.
    script->SetReportHandler([](const std::string& label) { Report::Snapshot(label); });
    // Quitting through the engine only ends the frame loop, so the screenshot and report are still
    // written.
    script->SetQuitHandler([] { Engine::Quit(); });
    glue::ConnectScriptToUi(*script);
    return script;
}

std::shared_ptr<RenderSystem> MakeRender(const Options& options, bool headless) {
    std::unique_ptr<RenderBackend> backend;
    if (!headless) {
        std::string error;
        WindowOptions o;
        backend = MakeGlRenderBackend(o, &error);
        if (!backend) Log::Warning("render: {}; drawing nothing", error);
    }
    // Covers both a headless run and a failed GL start, so the render system has a backend either
    // way.
    if (!backend) backend = MakeNullRenderBackend();
    auto render = std::make_shared<RenderSystem>(std::move(backend));
    // A headless run draws nothing, so it gathers nothing.
    if (headless) render->SetGatherFrames(false);
    if (!options.screenshotFile.empty())
        render->RequestScreenshot(options.screenshotFile, options.frames ? *options.frames : 0);
    return render;
}

void AddRenderReport() {
    Report::AddContributor("render", [](Report::Json& j) {
        // Looked up each time the report is built, not captured, so no pointer to a render system
        // is kept; without one the "render" key is left out.
        RenderSystem* r = RenderSystem::Current();
        if (!r) return;
        RenderStats s = r->stats();
        j["render"] = {{"fps", r->fps()}, {"drawCalls", s.drawCalls}, {"triangles", s.triangles}};
    });
}
}  // namespace

void Application::SetUpServices(const Options& options, bool headless) {
    // The script is read first: a bad one stops the start before anything opens.
    std::unique_ptr<ScriptPlayer> script = LoadScript(options);

    InputState::Reset();
    Engine::AddSystem(std::make_shared<InputSystem>(std::move(script)));
    PhysicsSystem::Ensure();
    NavSystem::Ensure();
    Engine::AddSystem(std::make_shared<AnimationSystem>());
    Engine::AddSystem(std::make_shared<AudioSystem>(headless ? MakeNullAudioBackend() : MakeOpenAlBackend()));
    std::shared_ptr<RenderSystem> render = MakeRender(options, headless);
    Engine::AddSystem(render);
    AddRenderReport();
    glue::AddUi();
    glue::InstallUiOverlay(*render);
    Engine::AddSystem(std::make_shared<NetworkSystem>());
    ads::LocalAdNetworkSettings adSettings;
    // The ad network shares the run's seed; without one its default settings stand.
    if (options.seed) adSettings.seed = *options.seed;
    Engine::AddSystem(std::make_shared<ads::AdsSystem>(std::move(adSettings)));
    if (!headless) glue::AddAdCard(*render);
}

// Exit codes: 0 for a finished run or the help text, 2 for a rejected start or a failed
// screenshot, 1 for a failed report. If both outputs fail, the report's 1 replaces the 2.
int RunApplication(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    Options opt;
    std::string error;
    if (!ParseOptions(args, opt, error)) {
        std::fprintf(stderr, "kodrava: %s\n", error.c_str());
        return 2;
    }
    // Answered before CheckOptions, so help still prints beside options that conflict.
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
    // Must come before Resolve, so that the folder checked is the one the run will use.
    if (!opt.dataDir.empty()) DataFolder::SetOverride(opt.dataDir);
    if (!CheckDataFolder(DataFolder::Resolve(), error)) {
        std::fprintf(stderr, "kodrava: %s\n", error.c_str());
        return 2;
    }
    // Seeded ahead of the services and the scene, so random draws made while they are built follow
    // the seed too.
    if (opt.seed) Random::InitState(*opt.seed);
    Application::SetTouchMode(opt.touch);
    Report::StartRun();
    FrameStats::Reset();
    FrameTimings::Reset();

    // A copy, because a run that asked for a window turns headless below when none opens.
    bool headless = opt.headless;
    // Headless, the real clock advances with the fixed frame step.
    if (headless) Time::SetRealClock([] { return Time::unscaledTimeAsDouble(); });
    try {
        Application::SetUpServices(opt, headless);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kodrava: %s\n", e.what());
        Engine::Reset();
        return 2;
    }
    Window* window = headless ? nullptr : RenderSystem::Current()->backend().window();
    if (!headless && !window) {
        Log::Warning("No window could be opened; running headless");
        headless = true;
        Time::SetRealClock([] { return Time::unscaledTimeAsDouble(); });
    }

    // Decided after the fallback above, so a run that lost its window reports "perf" as well.
    if (headless) AddPerfReport();
    SceneManager::LoadSceneNow(scene);
    Report::AddContributor("soak", SoakStats::AddTo);
    SoakStats::MarkStart();

    // Whichever limit is met first ends the run; with neither, it lasts until the engine is asked
    // to quit. The count is of frames already run, so a limit of 3 lets 0, 1 and 2 through and
    // stops at 3. The 1e-9 absorbs rounding: 1.9999999999 counts as 2 seconds and costs no extra
    // frame.
    auto keepRunning = [&](long frames) -> bool {
        if (opt.frames && frames >= *opt.frames) return false;
        if (opt.seconds && Time::unscaledTimeAsDouble() >= *opt.seconds - 1e-9) return false;
        return true;
    };
    {
        // Scoped so that the frame backend, which holds a plain pointer to the window, is gone
        // before the engine is reset.
        std::unique_ptr<FrameBackend> frames;
        if (headless)
            frames = std::make_unique<HeadlessFrames>();
        else
            frames = std::make_unique<WindowBackend>(window);
        FrameRunner::Run(*frames, keepRunning);
    }

    int code = 0;
    Engine::SendApplicationQuit();
    if (RenderSystem* render = RenderSystem::Current(); render && !render->FinishScreenshot(error)) {
        std::fprintf(stderr, "kodrava: cannot write the screenshot to %s: %s\n", opt.screenshotFile.c_str(),
                     error.c_str());
        code = 2;
    }
    // A scripted run gets the snapshots layout even if no step took one.
    if (!opt.reportFile.empty() && !WriteReport(opt.reportFile, !opt.scriptFile.empty())) {
        std::fprintf(stderr, "kodrava: cannot write the report to %s\n", opt.reportFile.c_str());
        code = 1;
    }
    Engine::Reset();
    Prefs::Close();
    // Drops the headless clock so that it does not carry over into a later run in the same
    // process.
    Time::SetRealClock(nullptr);
    return code;
}

}  // namespace kd
