#include "platform/ui/Graphic.h"

#include "platform/scene/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Selectable.h"

namespace kd {

void Graphic::Awake() { RectTransform::Ensure(gameObject()); }

void Graphic::SetTintSource(Selectable* s) { tintSource_ = s; }

RectTransform* Graphic::rectTransform() const { return GetComponent<RectTransform>(); }

Canvas* Graphic::canvas() const { return gameObject()->GetComponentInParent<Canvas>(true); }

Color Graphic::drawColor() const {
    if (Selectable* s = tintSource_.get()) return color * s->CurrentTint();
    return color;
}

bool Graphic::HitTest(Vector2 screenPoint) const {
    RectTransform* rt = rectTransform();
    return rt && rt->ContainsScreenPoint(screenPoint);
}

}  // namespace kd
