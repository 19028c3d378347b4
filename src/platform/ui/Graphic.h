#pragma once
// Base of everything the UI draws. A graphic needs a RectTransform on its object (added when
// missing) and a canvas above it to be drawn or hit.
#include "platform/base/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace kd {

class Canvas;
class RectTransform;
class Selectable;
struct UiDrawList;

class Graphic : public Component {
public:
    Color color = Color::white();
    // Takes pointer hits (and blocks them from what lies below).
    bool raycastTarget = true;

    RectTransform* rectTransform() const;
    // The nearest canvas at or above this object, or nullptr.
    Canvas* canvas() const;

    // The colour drawn: color times the tint of a selectable that uses this graphic.
    Color drawColor() const;
    // Called by a Selectable that tints this graphic.
    void SetTintSource(Selectable* s);

    // Whether a screen point hits this graphic (inside its rectangle).
    virtual bool HitTest(Vector2 screenPoint) const;
    // Appends the commands that draw this graphic. alpha is the canvas groups' combined alpha.
    virtual void AddDrawCommands(UiDrawList& list, int sortingOrder, float alpha) const = 0;

    void Awake() override;

private:
    Ref<Selectable> tintSource_;
};

}  // namespace kd
