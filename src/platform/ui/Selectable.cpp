/*
 * Counts pointer presses and hovers and derives a tint from them on demand. The target graphic is
 * given this object as its tint source, by SetTargetGraphic or, when none is set, by Awake or
 * OnEnable. TintFor stores nothing, so a changed flag or count shows at the next call.
 */
#include "platform/ui/Selectable.h"

#include "platform/scene/GameObject.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Graphic.h"

namespace kd {

bool Selectable::IsInteractable() const {
    if (!interactable_ || !isActiveAndEnabled()) return false;
    return CanvasGroup::Effective(gameObject()).interactable;
}

Graphic* Selectable::targetGraphic() const { return targetGraphic_.get(); }

void Selectable::SetTargetGraphic(Graphic* g) {
    if (Graphic* old = targetGraphic_.get()) old->SetTintSource(nullptr);
    targetGraphic_ = g;
    if (g) g->SetTintSource(this);
}

void Selectable::Awake() {
    if (!targetGraphic_)
        if (Graphic* g = GetComponent<Graphic>()) SetTargetGraphic(g);
}

// A graphic added after the control is picked up when the control is switched on.
void Selectable::OnEnable() {
    if (!targetGraphic_)
        if (Graphic* g = GetComponent<Graphic>()) SetTargetGraphic(g);
}

void Selectable::OnDisable() {
    // A release or exit missed while switched off would otherwise leave the control pressed or
    // hovered later.
    pressCount_ = 0;
    hoverCount_ = 0;
}

Color Selectable::CurrentTint() const {
    if (transition != Transition::ColorTint) return Color::white();
    return TintFor(CanvasGroup::Effective(gameObject()).interactable);
}

Color Selectable::TintFor(bool groupInteractable) const {
    if (transition != Transition::ColorTint) return Color::white();
    // The first match wins: disabled hides pressed, and pressed hides highlighted.
    if (!interactable_ || !isActiveAndEnabled() || !groupInteractable) return colors.disabled;
    if (isPressed()) return colors.pressed;
    if (isHovered()) return colors.highlighted;
    return colors.normal;
}

void Selectable::OnPointerDown(PointerEventData&) { ++pressCount_; }
void Selectable::OnPointerUp(PointerEventData&) {
    // OnDisable may have zeroed the count since the press, so a late release must not take it
    // below zero.
    if (pressCount_ > 0) --pressCount_;
}
void Selectable::OnPointerEnter(PointerEventData&) { ++hoverCount_; }
void Selectable::OnPointerExit(PointerEventData&) {
    if (hoverCount_ > 0) --hoverCount_;
}

}  // namespace kd
