/*
 * Supplies what drawable UI components share: a rectangle, a tinted colour and a rectangular hit
 * test. A Selectable registers itself as the tint source, and its tint is multiplied in each time
 * the colour is asked for, so nothing has to be pushed here when its state changes.
 */
#include "platform/ui/Graphic.h"

#include "platform/scene/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"
#include "platform/ui/UiChanges.h"
#include "platform/ui/UiLookup.h"

namespace kd {

void Graphic::Awake() { RectTransform::Ensure(gameObject()); }

void Graphic::OnEnable() { UiChanges::Note(); }
void Graphic::OnDisable() { UiChanges::Note(); }
void Graphic::OnDestroy() { UiChanges::Note(); }

void Graphic::SetTintSource(Selectable* s) { tintSource_ = s; }

RectTransform* Graphic::rectTransform() const { return ui_detail::FindRect(*gameObject()); }

Canvas* Graphic::canvas() const { return gameObject()->GetComponentInParent<Canvas>(true); }

Color Graphic::drawColor() const {
    if (Selectable* s = tintSource_.get()) return color * s->CurrentTint();
    return color;
}

Color Graphic::drawColor(bool groupInteractable) const {
    Selectable* s = tintSource_.get();
    // Passing the known flag on to TintFor would be wrong for a control on another object, such as
    // a parent, because canvas groups in between may differ.
    if (!s) return color;
    // The groups known here are the control's own only when it sits on this object.
    if (s->gameObject() != gameObject()) return color * s->CurrentTint();
    return color * s->TintFor(groupInteractable);
}

bool Graphic::HitTest(Vector2 screenPoint, const Rect& worldRect) const { return worldRect.Contains(screenPoint); }

bool Graphic::HitTest(Vector2 screenPoint) const {
    RectTransform* rt = rectTransform();
    // Without a rectangle nothing is hit.
    return rt && HitTest(screenPoint, rt->GetWorldRect());
}

}  // namespace kd
