/*
 * Keeps the screen's size and fullscreen flag in one function-local static that each accessor
 * reads or writes.
 */
#include "platform/render/Screen.h"

namespace kd {
namespace {
struct State {
    int width = 1280, height = 720;
    bool fullScreen = false;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

int Screen::width() { return S().width; }
int Screen::height() { return S().height; }
bool Screen::fullScreen() { return S().fullScreen; }
void Screen::SetSize(int width, int height) {
    // Each side is checked alone: SetSize(0, 600) changes only the height.
    if (width > 0) S().width = width;
    if (height > 0) S().height = height;
}
void Screen::SetFullScreen(bool on) { S().fullScreen = on; }
void Screen::Reset() { S() = {}; }

}  // namespace kd
