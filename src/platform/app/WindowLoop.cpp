// The windowed frame loop: SDL's events to the input service and the application hooks, F11 for
// fullscreen, one engine frame per loop on the real clock, paced to the target frame rate when
// vertical sync is off.
#include <SDL.h>

#include <chrono>
#include <thread>

#include "platform/app/AppHooks.h"
#include "platform/app/Application.h"
#include "platform/base/Log.h"
#include "platform/input/SdlInput.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Screen.h"
#include "platform/render/Window.h"
#include "platform/scene/Engine.h"

namespace kd {
namespace {

void HandleWindowEvent(const SDL_WindowEvent& w) {
    switch (w.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED: Engine::SendApplicationFocus(true); break;
        case SDL_WINDOWEVENT_FOCUS_LOST: Engine::SendApplicationFocus(false); break;
        case SDL_WINDOWEVENT_MINIMIZED: Engine::SendApplicationPause(true); break;
        case SDL_WINDOWEVENT_RESTORED: Engine::SendApplicationPause(false); break;
        default: break;
    }
}

int RunWindowLoop(const Options&, const std::function<bool()>& keepRunning) {
    RenderSystem* render = RenderSystem::Current();
    Window* window = render ? render->backend().window() : nullptr;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0)
        Log::Warning("Gamepads are not available: {}", SDL_GetError());
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    while (keepRunning()) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_QUIT) Engine::Quit();
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && !e.key.repeat)
                Screen::SetFullScreen(!Screen::fullScreen());
            if (e.type == SDL_WINDOWEVENT) HandleWindowEvent(e.window);
            SdlInput::HandleEvent(e);
        }
        if (window) SdlInput::ApplyCursor(window->handle());
        AppHooks::RunBeforeFrame();
        auto now = Clock::now();
        float dt = std::chrono::duration<float>(now - last).count();
        last = now;
        Engine::Frame(dt);
        // Pace to the target frame rate when the swap does not.
        int fps = Application::targetFrameRate();
        if (fps > 0 && QualitySettings::vSyncCount() == 0) {
            auto frameEnd = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps));
            std::this_thread::sleep_until(frameEnd);
        }
    }
    SdlInput::Shutdown();
    return 0;
}

void SetupWindowLoop(const RunContext& ctx) {
    RenderSystem* render = RenderSystem::Current();
    bool hasWindow = render && render->backend().window();
    AppHooks::SetWindowLoop(!ctx.headless && hasWindow ? AppHooks::WindowLoop(RunWindowLoop) : nullptr);
}

}  // namespace
// After the renderer, which opens the window.
KD_APP_SETUP(65, "window-loop", SetupWindowLoop);
}  // namespace kd
