/*
 * Turns pointer clicks and direct presses into onClick while interactable.
 */
#include "platform/ui/Button.h"

namespace kd {

void Button::Press() {
    if (IsInteractable()) onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData&) { Press(); }

}  // namespace kd
