/*
 * Each pass drains SDL's queue, then reports the time since the previous pass, then waits out the
 * rest of the frame. Every event goes to the input service first; quit, F11 and window events are
 * then acted on here as well. NextFrameStep and the pacer share clock_, so measured steps and
 * waits agree on the time.
 */
#include "platform/app/WindowBackend.h"

#include <SDL.h>

#include "platform/app/Application.h"
#include "platform/base/Log.h"
#include "platform/input/SdlInput.h"
#include "platform/render/QualitySettings.h"
#include "platform/render/Screen.h"
#include "platform/render/Window.h"
#include "platform/scene/Engine.h"

namespace kd {
namespace {

void HandleWindowEvent(const SDL_WindowEvent& e, uint32_t windowId) {
    // Events of other windows are dropped. Without a window the id is 0, which SDL gives to no
    // window.
    if (e.windowID != windowId) return;
    switch (e.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            Engine::SendApplicationFocus(true);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            Engine::SendApplicationFocus(false);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            Engine::SendApplicationPause(true);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            Engine::SendApplicationPause(false);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            Engine::Quit();
            break;
        default:
            break;
    }
}

}  // namespace

WindowBackend::WindowBackend(Window* window) : window_(window) {
    if (!window_) Log::Warning("window: none is open; frames run on the real clock without one");
    windowId_ = window_ ? window_->id() : 0;
    // The first step counts from here, not from zero.
    last_ = clock_.Now();
    // Remembered so that the destructor quits the subsystem only if this call started it.
    controllers_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!controllers_) Log::Warning("window: no game controllers: {}", SDL_GetError());
}

WindowBackend::~WindowBackend() {
    SdlInput::Shutdown();
    if (controllers_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

void WindowBackend::PollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        SdlInput::HandleEvent(e);
        if (e.type == SDL_QUIT) Engine::Quit();
        // A held F11 sends repeats; without this check the mode would flip back and forth.
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11 && !e.key.repeat)
            Screen::SetFullScreen(!Screen::fullScreen());
        if (e.type == SDL_WINDOWEVENT) HandleWindowEvent(e.window, windowId_);
    }
    if (window_) SdlInput::ApplyCursor(window_->handle());
}

float WindowBackend::NextFrameStep() {
    const double now = clock_.Now();
    // Subtracted as doubles and narrowed afterwards, so small steps stay exact however large the
    // clock reading grows.
    const double step = now - last_;
    last_ = now;
    return static_cast<float>(step);
}

void WindowBackend::AfterFrame() {
    // With vSync the swap keeps the pace; without it, keep to the frame rate the game asked for.
    const bool paced = QualitySettings::vSyncCount() == 0 || !window_;
    // -1 stands in for the frame rate when the swap already paces the loop.
    pacer_.Pace(paced ? Application::targetFrameRate() : -1);
}

}  // namespace kd
