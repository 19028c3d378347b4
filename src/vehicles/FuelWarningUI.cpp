/*
 * Chooses the fuel message for the driven vehicle. Update first notices a change of vehicle, then
 * checks for an empty tank, which takes precedence over a low one. The low message is ended by the
 * LowFuelTimer sequence; that timer must be stopped before another message takes the line, or it
 * would wake later and could clear it. currentMsg records what is shown, so Update knows what to
 * remove when the fuel level changes.
 */
#include "vehicles/FuelWarningUI.h"

#include "platform/base/Mathf.h"
#include "platform/ui/Text.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/VehicleFuel.h"

namespace kd {

void FuelWarningUI::Awake() {
    if (Text* t = statusText.get()) {
        defaultColor = t->color;
        hasDefaultColor = true;
    }
    ci = CarInteraction::Instance;
}

void FuelWarningUI::Update() {
    if (!ci) ci = CarInteraction::Instance;
    CarInteraction* interaction = ci.get();
    GameObject* car = interaction && interaction->playerInCar ? interaction->currentCar.get() : nullptr;
    if (car) {
        // True on getting in and also on swapping vehicles without a frame on foot between them.
        if (!wasInVehicle || currentVehicle.get() != car) {
            currentVehicle = car;
            currentFuel = car->GetComponent<VehicleFuel>();
            enteredThisFrame = true;
            lowFuelShownThisEntry = false;
            // Without a tank the level counts as full, so no drop is seen.
            lastFuel01 = currentFuel ? currentFuel->Fuel01() : 1.0f;
            StopLowFuelTimer();
            ClearLine();
        }
        wasInVehicle = true;
        VehicleFuel* tank = currentFuel.get();
        if (!statusText) {
        } else if (!tank || !tank->useFuel) {
            ClearLine();
        } else if (tank->currentFuel <= VehicleFuel::kTolerance) {
            ShowNoFuel();
        } else {
            if (currentMsg == MsgType::NoFuel) ClearLine();
            float f = tank->Fuel01();
            if (f >= lowFuelThreshold01) {
                if (currentMsg == MsgType::LowFuel) {
                    StopLowFuelTimer();
                    ClearLine();
                }
            } else {
                // Only the step across the threshold triggers the message: at 0.4, going from 0.41
                // to 0.39 does, going on to 0.38 does not. Entry is a case of its own, because
                // lastFuel01 already holds the new vehicle's level and a tank at 0.3 would show no
                // crossing.
                bool crossed = enteredThisFrame || lastFuel01 >= lowFuelThreshold01;
                if (crossed && !(showLowFuelOncePerVehicleEntry && lowFuelShownThisEntry)) ShowLowFuelTimed();
            }
            lastFuel01 = f;
        }
        // The entry counts for this frame's check only.
        enteredThisFrame = false;
        return;
    }
    // Runs once, on the first frame after the player has left the vehicle.
    if (wasInVehicle) {
        StopLowFuelTimer();
        ClearLine();
        currentVehicle = nullptr;
        currentFuel = nullptr;
        wasInVehicle = enteredThisFrame = lowFuelShownThisEntry = false;
        lastFuel01 = 1;
    }
}

void FuelWarningUI::ShowNoFuel() {
    StopLowFuelTimer();
    Text* t = statusText.get();
    if (!t) return;
    t->SetEnabled(true);
    t->color = warningColor;
    t->text = noFuelMessage;
    currentMsg = MsgType::NoFuel;
}

void FuelWarningUI::ShowLowFuelTimed() {
    Text* t = statusText.get();
    if (!t || currentMsg == MsgType::NoFuel) return;
    StopLowFuelTimer();
    t->SetEnabled(true);
    t->color = warningColor;
    t->text = lowFuelMessage;
    currentMsg = MsgType::LowFuel;
    lowFuelShownThisEntry = true;
    // The wait lasts at least 0.1 s, even if lowFuelDuration is zero or negative.
    lowFuelRoutine_ = StartSequence(LowFuelTimer(Mathf::Max(0.1f, lowFuelDuration)));
}

Sequence FuelWarningUI::LowFuelTimer(float wait) {
    co_await WaitRealSeconds(wait);
    // Dropped before anything else, because ShowNoFuel below stops the timer it finds here, and
    // that would be the sequence now running.
    lowFuelRoutine_ = {};
    CarInteraction* interaction = ci.get();
    VehicleFuel* tank = currentFuel.get();
    bool driving = interaction && interaction->playerInCar && interaction->currentCar;
    if (driving && tank && tank->useFuel && tank->currentFuel <= VehicleFuel::kTolerance) {
        ShowNoFuel();
        co_return;
    }
    Text* t = statusText.get();
    bool stillLow = tank && tank->Fuel01() < lowFuelThreshold01;
    // Another text has taken the line while fuel is still low, so it is left alone. If the
    // low-fuel text is still there, it is cleared although the tank stays low.
    if (stillLow && t && t->text != lowFuelMessage) co_return;
    ClearLine();
}

void FuelWarningUI::StopLowFuelTimer() {
    if (lowFuelRoutine_) StopSequence(lowFuelRoutine_);
    lowFuelRoutine_ = {};
}

void FuelWarningUI::ClearLine() {
    currentMsg = MsgType::None;
    Text* t = statusText.get();
    if (!t) return;
    t->text.clear();
    if (hasDefaultColor) t->color = defaultColor;
    t->SetEnabled(false);
}

std::string FuelWarningUI::ShownText() const {
    Text* t = statusText.get();
    return t && t->enabled() ? t->text : std::string();
}

}  // namespace kd
