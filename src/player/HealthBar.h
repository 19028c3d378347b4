#pragma once
// The player's health bar: a slider that eases towards the health on unscaled time, so it keeps
// moving while the game is paused.
#include "platform/scene/Core.h"

namespace kd {

class Slider;

class HealthBar : public Component {
public:
    Ref<Slider> healthbarSlider;  // taken from the children (inactive ones too) when not set
    float smooth = 0.25f;         // per second
    float target = 0;
    bool initialized = false;

    void Awake() override;
    void Update() override;

    // Range 0 to max(health, 1); value and target jump to the health.
    void GiveFullHealth(float health);
    // The bar eases towards the health; the first call sets the value at once.
    void SetHealth(float health);

private:
    float Clamped(float health) const;
};

}  // namespace kd
