#pragma once
// The driving HUD's fuel message line: "Low Fuel" for a few seconds when the tank drops below the
// threshold (at most once per entry into a vehicle), "No Fuel" for as long as the tank is empty.
#include "platform/base/Math.h"
#include "platform/scene/Core.h"

namespace kd {

class CarInteraction;
class Text;
class VehicleFuel;

class FuelWarningUI : public Component {
public:
    enum class MsgType { None = 0, LowFuel = 1, NoFuel = 2 };

    Ref<Text> statusText;
    std::string lowFuelMessage = "Low Fuel";
    std::string noFuelMessage = "No Fuel";
    float lowFuelThreshold01 = 0.4f;
    float lowFuelDuration = 3.5f;
    Color warningColor{1, 0.2f, 0.2f, 1};
    bool showLowFuelOncePerVehicleEntry = true;

    MsgType currentMsg = MsgType::None;
    Ref<GameObject> currentVehicle;
    Ref<VehicleFuel> currentFuel;
    bool wasInVehicle = false, enteredThisFrame = false, lowFuelShownThisEntry = false;
    float lastFuel01 = 1;
    Color defaultColor;
    bool hasDefaultColor = false;
    Ref<CarInteraction> ci;

    void Awake() override;
    void Update() override;

    // The line's text while it shows something, else empty.
    std::string ShownText() const;

private:
    void ShowLowFuelTimed();
    void ShowNoFuel();
    void ClearLine();
    void StopLowFuelTimer();
    Sequence LowFuelTimer(float wait);
    SequenceHandle lowFuelRoutine_;
};

}  // namespace kd
