/*
 * Drives the engine from SDL's event queue and a steady clock. Each pass drains the events, stops
 * if a quit was requested, and otherwise runs the before-frame hook and one Engine::Frame. Without
 * a window the same loop still runs and paces itself by sleeping.
 */
#include "platform/render/WindowLoop.h"

#include <SDL.h>

#include <chrono>
#include <thread>

#include "platform/app/AppHooks.h"
#include "platform/app/Application.h"
#include "platform/base/Log.h"
#include "platform/input/SdlInput.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "platform/scene/Engine.h"

namespace kd {
namespace {

void HandleWindowEvent(const SDL_WindowEvent& e, uint32_t windowId) {
    // SDL's queue is shared by all windows, so events of another window must not pause or quit the
    // game.
    if (e.windowID != windowId) return;
    switch (e.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: Engine::SendApplicationFocus(true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Engine::SendApplicationFocus(false); break;
        case SDL_WINDOWEVENT_MINIMIZED: Engine::SendApplicationPause(true); break;
        case SDL_WINDOWEVENT_RESTORED: Engine::SendApplicationPause(false); break;
        case SDL_WINDOWEVENT_CLOSE: Engine::Quit(); break;
        default: break;
    }
}

}  // namespace

int WindowLoop::Run(const Options&, const std::function<bool()>& keepRunning) {
    using Clock = std::chrono::steady_clock;
    RenderSystem* render = RenderSystem::Current();
    Window* window = render ? render->backend().window() : nullptr;
    if (!window) Log::Warning("window: none is open; frames run on the real clock without one");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        Log::Warning("window: no game controllers: {}", SDL_GetError());
    // SDL gives no window the id 0, so without a window no window event matches.
    const uint32_t windowId = window ? window->id() : 0;
    Clock::time_point last = Clock::now();
    while (keepRunning()) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            SdlInput::HandleEvent(e);
            if (e.type == SDL_QUIT) Engine::Quit();
            if (e.type == SDL_WINDOWEVENT) HandleWindowEvent(e.window, windowId);
        }
        if (window) SdlInput::ApplyCursor(window->handle());
        // Checked after the queue is drained, so a quit event ends the loop before another frame
        // runs.
        if (Engine::quitRequested()) break;

        Clock::time_point now = Clock::now();
        // Measured from the previous pass's reading, so the time slept there counts towards this
        // frame.
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        AppHooks::RunBeforeFrame();
        Engine::Frame(dt);

        // Without vSync, keep to the frame rate the game asked for.
        int target = Application::targetFrameRate();
        if (target > 0 && (QualitySettings::vSyncCount() == 0 || !window)) {
            // The deadline counts from the frame's start, not its end: at a target of 50 a frame
            // lasts 20 ms, so 12 ms of work leaves 8 ms of sleep. A frame that overruns does not
            // sleep.
            Clock::time_point next = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / target));
            if (next > Clock::now()) std::this_thread::sleep_until(next);
        }
    }
    SdlInput::Shutdown();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    return 0;
}

namespace {
// The initializer runs for its side effect during static initialization; the constant itself holds
// nothing of use.
const bool kRegistered = [] {
    AppHooks::SetWindowLoop(&WindowLoop::Run);
    return true;
}();
}  // namespace

}  // namespace kd
