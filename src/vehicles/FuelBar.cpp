/*
 * Moves a slider toward the last fuel level it was given. Setup sets the range and jumps to the
 * value, SetFuel moves the target, and Update closes the gap frame by frame.
 */
#include "vehicles/FuelBar.h"

#include "platform/base/Mathf.h"
#include "platform/ui/Slider.h"
#include "vehicles/VehicleFuel.h"

namespace kd {

Ref<FuelBar> FuelBar::Instance;

void FuelBar::Awake() {
    if (Instance && Instance.get() != this) {
        Destroy(gameObject());
        return;
    }
    Instance = this;
    if (!fuelSlider) fuelSlider = GetComponentInChildren<Slider>(true);
    // The bar starts hidden; Setup or Show turns its object on again.
    if (fuelSlider) gameObject()->SetActive(false);
}

void FuelBar::OnDestroy() {
    // A duplicate destroyed by Awake must not clear the reference to the bar that stays.
    if (Instance.get() == this) Instance = nullptr;
}

void FuelBar::Update() {
    Slider* s = fuelSlider.get();
    if (!initialized || !s) return;
    // The easing factor is clamped, not the value: the bar shows units, not a share.
    float k = Mathf::Clamp01(1.0f - Mathf::Exp(-smooth * Time::unscaledDeltaTime()));
    // An exponential step keeps the easing independent of frame rate: with smooth at 0.25, about
    // 22% of the gap closes in one second.
    float v = s->value();
    s->SetValue(v + (target - v) * k);
}

void FuelBar::Setup(float capacity, float current) {
    Slider* s = fuelSlider.get();
    if (!s) return;
    // At least 1, so a capacity of zero still leaves the slider a range.
    maxValue = Mathf::Max(capacity, 1.0f);
    s->SetMinValue(0);
    s->SetMaxValue(maxValue);
    target = Mathf::Clamp(current, 0.0f, maxValue);
    s->SetValue(target);
    initialized = true;
    if (!gameObject()->activeSelf()) gameObject()->SetActive(true);
}

void FuelBar::SetFuel(float current) {
    Slider* s = fuelSlider.get();
    if (!s) return;
    target = Mathf::Clamp(current, 0.0f, maxValue);
    // Before any Setup there is no level to ease from, so the first one is shown at once.
    if (!initialized) {
        s->SetValue(target);
        initialized = true;
    }
}

void FuelBar::Show(bool show) {
    if (!fuelSlider) return;
    if (gameObject()->activeSelf() != show) gameObject()->SetActive(show);
}

bool FuelBar::SetupAndShow(GameObject* vehicle) {
    VehicleFuel* tank = vehicle ? vehicle->GetComponent<VehicleFuel>() : nullptr;
    if (!tank) return false;
    Setup(tank->Capacity(), tank->CurrentFuel());
    Show(true);
    return true;
}

float FuelBar::ShownValue() const { return fuelSlider ? fuelSlider->value() : -1.0f; }

}  // namespace kd
