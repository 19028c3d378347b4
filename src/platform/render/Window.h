#pragma once
// The game window: SDL2 with an OpenGL 3.3 core context. The application's window backend
// (platform/app/WindowBackend.h) pumps its events into the input service; the window itself
// only tracks its size, fullscreen and swap interval. Works
// with SDL's offscreen video driver (SDL_VIDEODRIVER=offscreen), which needs no display, and
// falls back to it when no display can be opened.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Vector.h"

struct SDL_Window;

namespace kd {

struct WindowOptions {
    std::string title = "Kodrava";
    int width = 1280;
    int height = 720;
    bool resizable = true;
    bool fullscreen = false;
    bool hidden = false;
    int vSyncCount = 1;  // 0 off, 1 every refresh, 2 every second refresh
};

class Window {
public:
    // Opens the window and makes its GL context current; nullptr with a reason when it cannot.
    static std::unique_ptr<Window> Open(const WindowOptions& options, std::string* error = nullptr);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The size of the GL drawable in pixels.
    Vector2Int drawableSize() const;
    int width() const { return drawableSize().x; }
    int height() const { return drawableSize().y; }

    bool fullscreen() const { return fullscreen_; }
    void SetFullscreen(bool on);
    void ToggleFullscreen() { SetFullscreen(!fullscreen_); }
    // Swap interval; false when the driver refuses it (the old setting stays).
    bool SetVSyncCount(int count);
    int vSyncCount() const { return vSync_; }
    void SetTitle(const std::string& title);
    void Resize(int width, int height);

    bool MakeCurrent();
    void Swap();

    SDL_Window* handle() const { return window_; }
    uint32_t id() const;
    // The GL renderer string of the context ("llvmpipe ..." under software rendering).
    std::string glRenderer() const;

private:
    Window() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool fullscreen_ = false;
    int vSync_ = 0;
};

}  // namespace kd
