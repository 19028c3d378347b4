/*
 * Sells fuel to the vehicle the player drives, for money or for a rewarded ad. Trigger events
 * remember which vehicle entered; Update compares it with the driven one, decides which buttons
 * show and hands a press to the matching refuel method. Those methods change the tank, the
 * player's money and the HUD bar. Pause changes arrive through a subscription held while the
 * component is enabled.
 */
#include "vehicles/FuelStation.h"

#include "ads/AdsManager.h"
#include "core/GameManager.h"
#include "core/PauseMenu.h"
#include "platform/input/VirtualInput.h"
#include "platform/net/Network.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Text.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/FuelBar.h"
#include "vehicles/VehicleFuel.h"

namespace kd {

void FuelStation::OnEnable() {
    // Without this check a repeated enable would overwrite pauseToken_ and leave the first
    // subscription with no way to remove it.
    if (subscribed_) return;
    Ref<FuelStation> self(this);
    pauseToken_ = PauseMenu::PauseStateChanged.Subscribe([self](bool paused) {
        if (FuelStation* s = self.get()) s->OnPauseChanged(paused);
    });
    subscribed_ = true;
}

void FuelStation::OnDisable() {
    if (!subscribed_) return;
    PauseMenu::PauseStateChanged.Unsubscribe(pauseToken_);
    subscribed_ = false;
}

void FuelStation::Start() {
    if (!carInteraction) carInteraction = CarInteraction::Instance;
    if (!gameManager) gameManager = GameManager::Instance();
    HideButtons();
    ClearStatus();
}

void FuelStation::OnPauseChanged(bool paused) {
    isPaused = paused;
    if (paused) {
        HideButtons();
        ClearStatus();
    }
}

GameObject* FuelStation::DrivenVehicle() const {
    // A reference that was not set, or whose object is gone, falls back on the global instance.
    CarInteraction* ci = carInteraction ? carInteraction.get() : CarInteraction::Instance.get();
    return ci && ci->playerInCar ? ci->currentCar.get() : nullptr;
}

VehicleFuel* FuelStation::DrivenTank() const {
    GameObject* car = DrivenVehicle();
    return car ? car->GetComponent<VehicleFuel>() : nullptr;
}

void FuelStation::OnTriggerEnter(Collider& other) {
    Rigidbody* rb = other.attachedRigidbody();
    GameObject* car = DrivenVehicle();
    if (!rb || !car || rb->gameObject() != car) return;
    vehicleInside_ = car;
    playerVehicleInside = true;
}

void FuelStation::OnTriggerExit(Collider& other) {
    Rigidbody* rb = other.attachedRigidbody();
    // Compared with the remembered vehicle, not the driven one, so the memory is cleared even if
    // the player has already got out.
    if (!rb || !vehicleInside_ || rb->gameObject() != vehicleInside_.get()) return;
    vehicleInside_ = nullptr;
    playerVehicleInside = false;
    HideButtons();
    ClearStatus();
}

void FuelStation::Update() {
    // Returning here also keeps a button press during the pause from buying fuel.
    if (isPaused) {
        HideButtons();
        return;
    }
    GameObject* car = DrivenVehicle();
    // Worked out anew here because getting out or changing vehicles raises no trigger event.
    playerVehicleInside = car && vehicleInside_.get() == car;
    VehicleFuel* tank = car ? car->GetComponent<VehicleFuel>() : nullptr;
    bool uses = tank && tank->useFuel;
    bool money = false, ad = false;
    if (playerVehicleInside && uses) {
        if (!tank->IsFull()) {
            GameManager* gm = gameManager.get();
            money = gm && gm->playerMoney > 0;
            ad = tank->CanAdRefuel();
        }
    } else {
        // Away from the pump only the ad is offered, and only once the tank is down to kTolerance.
        // uses must stand before the tank's fields in the chain, as it also proves that tank is
        // not null.
        ad = offerAdAnywhere && uses && tank->currentFuel <= VehicleFuel::kTolerance && tank->allowAdRefuel &&
             !tank->IsFull();
    }
    SetShown(fuelFillButton.get(), money);
    SetShown(adFuelButton.get(), ad);
    if (!uses) return;
    // A press counts only while its offer stands, so the same key does nothing elsewhere.
    if (money && VirtualInput::GetButtonDown("FuelFill")) TryRefuelMoney(tank);
    // TryRefuelByAd checks the tank again, since the purchase just above may have filled it in
    // this same frame.
    if (ad && VirtualInput::GetButtonDown("FuelFillAd")) TryRefuelByAd(tank);
}

void FuelStation::TryRefuelMoney(VehicleFuel* tank) {
    GameManager* gm = gameManager.get();
    if (!gm || !tank || !tank->useFuel || tank->IsFull()) return;
    int m = gm->playerMoney;
    if (m <= 0) return;
    int cost = 0;
    float added = tank->RefuelFromMoney(m, pricePerUnit, cost);
    // Money and HUD change only when fuel went in and a cost came back; the player pays that cost,
    // not the whole sum offered.
    if (added <= 0 || cost == 0) return;
    gm->playerMoney -= cost;
    if (Text* label = gm->playerMoneyText.get()) label->text = GameManager::MoneyText(gm->playerMoney);
    if (FuelBar* bar = FuelBar::Instance.get()) bar->SetFuel(tank->currentFuel);
    if (tank->IsFull()) SetShown(adFuelButton.get(), false);
}

void FuelStation::TryRefuelByAd(VehicleFuel* tank) {
    if (!tank || !tank->useFuel || !tank->allowAdRefuel || tank->IsFull()) return;
    Ref<VehicleFuel> captured(tank);
    // Grants the reward at once, without needing a connection or a loaded ad.
    if (tank->bypassAdsForTesting) {
        ApplyAdRefuelReward(captured);
        return;
    }
    AdsManager* ads = AdsManager::Instance();
    if (!ads) return;
    // Reachability is asked first, so an offline player reads about the connection and not about
    // an ad that is not ready.
    if (!Network::IsReachable()) {
        ShowStatus(internetOffMessage);
        return;
    }
    if (!ads->IsRewardedFuelReady()) {
        ShowStatus(adNotReadyMessage);
        return;
    }
    // The reward goes to the tank of the press, held weakly: a vehicle destroyed during the ad
    // gets nothing, and neither does a station that is gone.
    Ref<FuelStation> self(this);
    ads->ShowRewardedFuel([self, captured] {
        if (FuelStation* s = self.get()) s->ApplyAdRefuelReward(captured);
    });
}

void FuelStation::ApplyAdRefuelReward(const Ref<VehicleFuel>& ref) {
    // The ad ends some time after the press, so the tank is examined afresh: it may be gone by
    // now.
    VehicleFuel* tank = ref.get();
    if (!tank || !tank->useFuel) return;
    // A tank that filled up in the meantime is left as it is, but the bar and buttons are still
    // refreshed.
    if (tank->allowAdRefuel && !tank->IsFull()) tank->currentFuel = tank->capacity;
    if (FuelBar* bar = FuelBar::Instance.get()) bar->SetFuel(tank->currentFuel);
    SetShown(adFuelButton.get(), false);
    GameManager* gm = gameManager.get();
    SetShown(fuelFillButton.get(), gm && gm->playerMoney > 0 && !tank->IsFull());
    ClearStatus();
}

void FuelStation::ShowStatus(const std::string& message) {
    status_.Show(*this, statusText.get(), message, statusTextDuration);
}

void FuelStation::HideButtons() {
    SetShown(fuelFillButton.get(), false);
    SetShown(adFuelButton.get(), false);
}

void FuelStation::ClearStatus() { status_.Clear(*this, statusText.get()); }

void FuelStation::SetShown(GameObject* g, bool on) {
    // Update asks for this each frame, so SetActive is called only on a real change.
    if (g && g->activeSelf() != on) g->SetActive(on);
}

bool FuelStation::MoneyButtonShown() const { return fuelFillButton && fuelFillButton->activeSelf(); }
bool FuelStation::AdButtonShown() const { return adFuelButton && adFuelButton->activeSelf(); }
std::string FuelStation::StatusShown() const {
    Text* t = statusText.get();
    return t && t->enabled() ? t->text : std::string();
}

}  // namespace kd
