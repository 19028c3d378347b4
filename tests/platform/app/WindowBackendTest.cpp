/*
 * Runs engine frames through WindowBackend on a hidden window and checks that window events, quit
 * requests and the target frame rate take effect. Tests push made-up SDL events into the queue,
 * and RunFrames then lets the backend pick them up while a watcher component records what reached
 * the scene. Where no GL context can be had, the tests are skipped.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>

#include "platform/app/Application.h"
#include "platform/app/WindowBackend.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "support/HiddenRenderSystem.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

namespace {

// Focus and pause share one log, so their order relative to each other can be checked too.
struct AppWatcher : Component {
    std::vector<std::string> log;
    int updates = 0;
    void Update() override { ++updates; }
    void OnApplicationFocus(bool f) override { log.push_back(f ? "focus" : "blur"); }
    void OnApplicationPause(bool p) override { log.push_back(p ? "pause" : "resume"); }
};

class WindowBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        system_ = test::StartHiddenRenderSystem(160, 90, error);
        // Skipping leaves SetUp at once and the test body does not run, but TearDown still does;
        // it must not rely on system_ or watcher_.
        if (!system_) GTEST_SKIP() << "no GL context: " << error;
        // With vertical sync on, the display could set the pace and hide whether the target frame
        // rate works.
        QualitySettings::SetVSyncCount(0);
        watcher_ = world.Make("Watcher")->AddComponent<AppWatcher>();
        // Opening a window can queue events of its own, which would otherwise turn up in the
        // watcher's log.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    // The target rate outlasts the fixture, so it is put back for the tests that follow.
    void TearDown() override { Application::SetTargetFrameRate(-1); }
    long RunFrames(long frames) {
        // Each call makes a new backend, while the watcher and the render system go on counting
        // across calls.
        WindowBackend backend(system_->backend().window());
        return FrameRunner::Run(backend, [&](long run) { return run < frames; });
    }
    void PushWindowEvent(Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        e.window.windowID = system_->backend().window()->id();
        SDL_PushEvent(&e);
    }
    TestWorld world;
    std::shared_ptr<RenderSystem> system_;
    AppWatcher* watcher_ = nullptr;
};

}  // namespace

TEST_F(WindowBackendTest, WindowEventsReachTheApplicationHooks) {
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    // Both frames run although the window was just minimized: the pause is reported to the hooks
    // but does not hold up the loop.
    EXPECT_EQ(RunFrames(2), 2);
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    RunFrames(1);
    EXPECT_EQ(watcher_->log, (std::vector<std::string>{"blur", "pause", "resume", "focus"}));
    // Two frames while paused and one after make three.
    EXPECT_EQ(watcher_->updates, 3);
    EXPECT_EQ(system_->framesPresented(), 3);
    EXPECT_FALSE(Engine::quitRequested());
}

TEST_F(WindowBackendTest, QuitEventsEndTheLoopBeforeTheNextFrame) {
    RunFrames(1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    // The limit of 100 is only a stop for a failing test; the queued quit ends the run before
    // another update.
    RunFrames(100);
    EXPECT_TRUE(Engine::quitRequested());
    EXPECT_EQ(watcher_->updates, 1);
    // Without clearing the flag, the check after the close event would pass on the first quit
    // alone.
    Engine::ClearQuit();
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    RunFrames(100);
    EXPECT_TRUE(Engine::quitRequested());
    Engine::ClearQuit();
}

TEST_F(WindowBackendTest, KeepsToTheTargetFrameRateWithoutVSync) {
    // 50 fps means 20 ms a frame, so five frames take at least 0.1 s, the wait after the last one
    // included.
    Application::SetTargetFrameRate(50);
    auto start = std::chrono::steady_clock::now();
    RunFrames(5);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 5 * 0.02 - 0.002);  // never faster than asked; slower machines are fine
    EXPECT_EQ(watcher_->updates, 5);
}
