#pragma once
// The HUD's fuel bar: shows the driven vehicle's tank, jumping to it on entry and easing toward
// it afterwards on real time (so it keeps moving in a paused menu's frames as the HUD does).
// One per scene; a second one removes itself.
#include "platform/scene/Core.h"
#include "vehicles/FuelGauge.h"

namespace kd {

class Slider;

class FuelBar : public Component, public FuelGauge {
public:
    static Ref<FuelBar> Instance;

    Ref<Slider> fuelSlider;
    float smooth = 0.25f;
    float target = 0;
    float maxValue = 100;
    bool initialized = false;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    void Setup(float capacity, float current);
    void SetFuel(float current);
    void Show(bool show);

    bool SetupAndShow(GameObject* vehicle) override;
    void Hide() override { Show(false); }

    // The value on show, or -1 without a slider.
    float ShownValue() const;
};

}  // namespace kd
