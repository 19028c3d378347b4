/*
 * Holds the wanted cursor mode and visibility in one shared state and counts real changes to it.
 */
#include "platform/input/Cursor.h"

namespace kd {
namespace {
struct CursorState {
    CursorLockMode lock = CursorLockMode::None;
    bool visible = true;
    unsigned revision = 0;
};
CursorState& C() {
    static CursorState c;
    return c;
}
}  // namespace

CursorLockMode Cursor::lockState() { return C().lock; }
void Cursor::SetLockState(CursorLockMode mode) {
    // Repeating the current mode leaves revision alone, so calling this every frame costs the
    // reader nothing.
    if (C().lock == mode) return;
    C().lock = mode;
    ++C().revision;
}
bool Cursor::visible() { return C().visible; }
void Cursor::SetVisible(bool visible) {
    if (C().visible == visible) return;
    C().visible = visible;
    ++C().revision;
}
unsigned Cursor::revision() { return C().revision; }
// Goes through the setters, so revision rises by 0, 1 or 2 and does not restart.
void Cursor::Reset() {
    SetLockState(CursorLockMode::None);
    SetVisible(true);
}

}  // namespace kd
