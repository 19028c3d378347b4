/*
 * Flips a flag on a click and copies it to the graphic's enabled state. Set skips unchanged
 * values, so Awake and Start apply the initial state themselves.
 */
#include "platform/ui/Toggle.h"

#include "platform/ui/Graphic.h"

namespace kd {

void Toggle::Awake() {
    Selectable::Awake();
    UpdateGraphic();
}

void Toggle::Start() { UpdateGraphic(); }

void Toggle::Set(bool on, bool notify) {
    if (on == isOn_) return;
    isOn_ = on;
    UpdateGraphic();
    if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::UpdateGraphic() {
    if (Graphic* g = graphic.get()) g->SetEnabled(isOn_);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (IsInteractable()) SetIsOn(!isOn_);
}

}  // namespace kd
