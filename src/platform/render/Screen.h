#pragma once
// The size of the game's screen in pixels. The window backend sets it every frame from the GL
// drawable; headless runs keep 1280 x 720 unless a test sets another size.
namespace kd {

class Screen {
public:
    static constexpr int kDefaultWidth = 1280;
    static constexpr int kDefaultHeight = 720;

    static int width();
    static int height();
    static bool fullScreen();
    static void SetSize(int width, int height);
    // Asks the window for fullscreen or windowed; the window backend carries it out.
    static void SetFullScreen(bool on);
    static void Reset();
    static void ResetSize() { SetSize(kDefaultWidth, kDefaultHeight); }
};

}  // namespace kd
