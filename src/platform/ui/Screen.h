#pragma once
// The size of the game's screen in pixels, set by the application when the window opens or
// resizes (headless runs keep the default). Screen coordinates put the origin at the bottom-left
// corner with y up, as the input service and the renderer's overlay do.
namespace kd {

class Screen {
public:
    static constexpr int kDefaultWidth = 1280;
    static constexpr int kDefaultHeight = 720;

    static int width();
    static int height();
    // Sizes below one pixel are taken as one pixel.
    static void SetSize(int width, int height);
    static void ResetSize() { SetSize(kDefaultWidth, kDefaultHeight); }
};

}  // namespace kd
