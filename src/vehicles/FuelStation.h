#pragma once
// A fuel station's trigger: while the driven vehicle is inside it sells fuel for money and offers
// a full tank for a rewarded ad; an empty tank is offered the ad anywhere in the city. Each
// station drives its own two buttons and status line; all are hidden while the game is paused.
#include <string>

#include "core/TimedStatusLine.h"
#include "platform/scene/Core.h"
#include "platform/scene/Event.h"

namespace kd {

class CarInteraction;
class Collider;
class GameManager;
class Text;
class VehicleFuel;

class FuelStation : public Component {
public:
    float pricePerUnit = 1;
    Ref<GameObject> fuelFillButton;
    Ref<GameObject> adFuelButton;
    Ref<Text> statusText;
    float statusTextDuration = 2.5f;
    std::string internetOffMessage = "Please turn on internet";
    std::string adNotReadyMessage = "Ad not ready, try again";
    Ref<CarInteraction> carInteraction;
    Ref<GameManager> gameManager;
    // This station makes the open-world ad offer for an empty tank. Every station's buttons
    // answer the same virtual buttons, so a scene with several gives the offer to one of them
    // (else one press would ask for as many ads).
    bool offerAdAnywhere = true;
    bool playerVehicleInside = false;
    bool isPaused = false;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    void OnPauseChanged(bool paused);
    void TryRefuelMoney(VehicleFuel* tank);
    void TryRefuelByAd(VehicleFuel* tank);
    void ApplyAdRefuelReward(const Ref<VehicleFuel>& tank);
    void ShowStatus(const std::string& message);

    // For the report: whether each button shows and the status line's text.
    bool MoneyButtonShown() const;
    bool AdButtonShown() const;
    std::string StatusShown() const;

private:
    GameObject* DrivenVehicle() const;
    VehicleFuel* DrivenTank() const;
    void HideButtons();
    void ClearStatus();
    static void SetShown(GameObject* g, bool on);
    TimedStatusLine status_;
    EventToken pauseToken_ = 0;
    bool subscribed_ = false;
    // The driven vehicle whose body entered the trigger; the flag holds only while it is still
    // the one driven, so a car taken elsewhere never counts as at the pump.
    Ref<GameObject> vehicleInside_;
};

}  // namespace kd
