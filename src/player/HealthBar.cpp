/*
 * Moves a slider towards a stored target. SetHealth and GiveFullHealth set the target, and Update
 * closes part of the gap on each call once a first value was given.
 */
#include "player/HealthBar.h"

#include "platform/ui/Slider.h"

namespace kd {

void HealthBar::Awake() {
    if (!healthbarSlider) healthbarSlider = GetComponentInChildren<Slider>(true);
}

float HealthBar::Clamped(float health) const {
    Slider* s = healthbarSlider.get();
    return s ? Mathf::Clamp(health, s->minValue(), s->maxValue()) : Mathf::Max(health, 0.0f);
}

void HealthBar::GiveFullHealth(float health) {
    Slider* s = healthbarSlider.get();
    if (!s) return;
    s->SetMinValue(0);
    // At least 1, so zero health still leaves a range to draw.
    s->SetMaxValue(Mathf::Max(health, 1.0f));
    target = Clamped(health);
    s->SetValue(target);
    initialized = true;
}

void HealthBar::SetHealth(float health) {
    Slider* s = healthbarSlider.get();
    if (!s) return;
    target = Clamped(health);
    if (!initialized) {
        s->SetValue(target);
        initialized = true;
    }
}

void HealthBar::Update() {
    Slider* s = healthbarSlider.get();
    if (!initialized || !s) return;
    // The exponential makes the easing independent of frame rate. With smooth 0.25, one second
    // closes about 22% of the gap.
    float k = Mathf::Clamp01(1.0f - Mathf::Exp(-smooth * Time::unscaledDeltaTime()));
    s->SetValue(s->value() + (target - s->value()) * k);
}

}  // namespace kd
