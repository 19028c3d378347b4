#pragma once
// Base of the UI controls: the interactable flag (combined with the canvas groups above) and an
// optional colour tint of a target graphic while highlighted, pressed or disabled.
#include "platform/base/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"
#include "platform/ui/PointerEvents.h"

namespace kd {

class Graphic;

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
public:
    enum class Transition { None, ColorTint };
    struct ColorBlock {
        Color normal = Color::white();
        Color highlighted{0.96f, 0.96f, 0.96f, 1.0f};
        Color pressed{0.78f, 0.78f, 0.78f, 1.0f};
        Color disabled{0.78f, 0.78f, 0.78f, 0.5f};
    };

    Transition transition = Transition::ColorTint;
    ColorBlock colors;

    bool interactable() const { return interactable_; }
    void SetInteractable(bool on) { interactable_ = on; }
    // Own flag, enabled on an active object, and every canvas group above allows interaction.
    bool IsInteractable() const;

    // The graphic tinted by the transition (the Graphic on this object unless set).
    Graphic* targetGraphic() const;
    void SetTargetGraphic(Graphic* g);

    bool isPressed() const { return pressCount_ > 0; }
    bool isHovered() const { return hoverCount_ > 0; }
    Color CurrentTint() const;
    // The tint when the canvas groups' interactable flag is already known.
    Color TintFor(bool groupInteractable) const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;

private:
    bool interactable_ = true;
    int pressCount_ = 0;
    int hoverCount_ = 0;
    Ref<Graphic> targetGraphic_;
};

}  // namespace kd
