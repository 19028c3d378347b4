#pragma once
// Base of everything the UI draws. A graphic needs a RectTransform on its object (added when
// missing) and a canvas above it to be drawn or hit.
#include "platform/base/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"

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

    // What the walk over the canvases knows when it reaches this graphic.
    struct DrawContext {
        RectTransform::Frame frame;  // this graphic's rectangle and scale
        int sortingOrder = 0;        // of its canvas layer
        CanvasGroup::State group;    // the canvas groups' combined state here
    };

    // The colour drawn: color times the tint of a selectable that uses this graphic.
    Color drawColor() const;
    // The same, with the canvas groups' interactable flag at this graphic already known.
    Color drawColor(bool groupInteractable) const;
    // Called by a Selectable that tints this graphic.
    void SetTintSource(Selectable* s);

    // Whether a screen point hits this graphic, whose rectangle is given (inside it by default).
    virtual bool HitTest(Vector2 screenPoint, const Rect& worldRect) const;
    bool HitTest(Vector2 screenPoint) const;
    // Appends the commands that draw this graphic.
    virtual void AddDrawCommands(UiDrawList& list, const DrawContext& ctx) const = 0;

    void Awake() override;
    // Counted as changes of the UI (UiChanges); a graphic that overrides these calls them.
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    Ref<Selectable> tintSource_;
};

}  // namespace kd
