#include "platform/render/Window.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cstdlib>

#include "platform/base/Log.h"

// Mesa's GL driver leaves allocations behind when it is unloaded, which the leak checker of the
// sanitizer builds cannot trace to a module any more. The window therefore starts SDL video and
// loads the GL library once and keeps both for the life of the process (closing and opening
// windows again is fine); SDL then holds one small block of its own until exit.
extern "C" const char* __lsan_default_suppressions() { return "leak:libSDL2-2.0.so\n"; }

namespace kd {

std::unique_ptr<Window> Window::Open(const WindowOptions& o, std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<Window> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    static bool videoStarted = false, glLoaded = false;
    if (!videoStarted) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            // No display: draw offscreen (screenshots still work), unless a driver was asked for.
            std::string why = SDL_GetError();
            if (std::getenv("SDL_VIDEODRIVER") || !SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen") ||
                SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
                return fail("cannot start SDL video: " + why);
            Log::Info("window: no display ({}); drawing offscreen", why);
        }
        videoStarted = true;
    }
    if (!glLoaded) {
        if (SDL_GL_LoadLibrary(nullptr) != 0) return fail(std::string("cannot load OpenGL: ") + SDL_GetError());
        glLoaded = true;
    }
    std::unique_ptr<Window> w(new Window());
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (o.hidden) flags |= SDL_WINDOW_HIDDEN;
    int width = o.width > 0 ? o.width : 1280, height = o.height > 0 ? o.height : 720;
    w->window_ =
        SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!w->window_) return fail(std::string("cannot open the window: ") + SDL_GetError());
    w->context_ = SDL_GL_CreateContext(w->window_);
    if (!w->context_) return fail(std::string("cannot create an OpenGL 3.3 core context: ") + SDL_GetError());
    if (epoxy_gl_version() < 33) return fail("OpenGL 3.3 or newer is needed");
    w->SetVSyncCount(o.vSyncCount);
    if (o.fullscreen) w->SetFullscreen(true);
    return w;
}

Window::~Window() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
}

Vector2Int Window::drawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

void Window::SetFullscreen(bool on) {
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        Log::Warning("window: cannot switch fullscreen {}: {}", on ? "on" : "off", SDL_GetError());
        return;
    }
    fullscreen_ = on;
}

bool Window::SetVSyncCount(int count) {
    count = count < 0 ? 0 : (count > 2 ? 2 : count);
    if (SDL_GL_SetSwapInterval(count) != 0) return false;
    vSync_ = count;
    return true;
}

void Window::SetTitle(const std::string& title) { SDL_SetWindowTitle(window_, title.c_str()); }

void Window::Resize(int width, int height) {
    if (width > 0 && height > 0) SDL_SetWindowSize(window_, width, height);
}

bool Window::MakeCurrent() { return SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_)) == 0; }

void Window::Swap() { SDL_GL_SwapWindow(window_); }

uint32_t Window::id() const { return SDL_GetWindowID(window_); }

std::string Window::glRenderer() const {
    const GLubyte* s = glGetString(GL_RENDERER);
    return s ? reinterpret_cast<const char*>(s) : "";
}

}  // namespace kd
