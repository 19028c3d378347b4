#pragma once
// The phone's keypad: the player types a cheat code and calls it; a known code places its
// vehicle ahead of the player. Five cheats a cycle are free; after that each cheat costs one
// rewarded ad, which also starts a new cycle. The count of free uses is kept in the stored
// settings, so it runs on across restarts.
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/scene/Core.h"

namespace kd {

class Button;
class InputField;
class MobilePhonePanel;
class MobilePhoneToast;
class VehicleCheatSpawner;

class MobilePhoneDial : public Component {
public:
    struct SpawnCheat {
        std::string code;
        Template vehicleTemplate;
        std::string successMessage;
    };

    Ref<MobilePhonePanel> panel;
    Ref<InputField> inputField;
    Ref<VehicleCheatSpawner> spawner;
    Ref<MobilePhoneToast> toast;
    Ref<Button> callButton, clearButton, closeButton, cheatsButton;
    std::string youtubeCheatsUrl = "https://www.youtube.com/results?search_query=kodrava+cheat+codes";
    std::string msgWrongCode = "Wrong code.";
    std::string msgSpawnedDefault = "Vehicle spawned.";
    std::string msgRestrictedDefault = "Cheats are not allowed here. Go outside.";
    std::string msgSpawnBlocked = "Spawn blocked.";
    std::string msgAdNotReady = "Ad not ready, try again.";
    std::string msgInternetOff = "Please turn on internet.";
    std::string msgNeedAd = "Watch an ad to use more cheats.";
    std::string msgAdSkipped = "Ad not completed.";
    int maxLength = 12;
    std::vector<SpawnCheat> spawnCheats;
    bool enableAdGate = true;
    int freeCheatsBeforeAd = 5;
    bool persist = true;
    std::string prefsKeyBase = "PhoneDialCheatGate";
    bool bypassAdsForTesting = false;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

    void PressKey(const std::string& key);
    void Call();
    void Clear();
    void Close();
    void OpenCheatsLink();

    const std::string& current() const { return current_; }
    int freeUsed() const { return freeUsed_; }
    bool waitingAd() const { return waitingAd_; }
    // Every free use per cycle, read as at least one.
    int FreeUses() const { return freeCheatsBeforeAd < 1 ? 1 : freeCheatsBeforeAd; }

private:
    bool PanelClosed() const;
    void Message(const std::string& m);
    void ShowText();
    void StoreCount();
    void Place(const SpawnCheat& cheat, bool rewarded);
    void OnReward();
    void OnNoReward();
    void OnPhoneClosed();

    std::string current_;
    std::unordered_map<std::string, SpawnCheat> cheatMap_;  // keyed by the lower-case code
    int freeUsed_ = 0;
    bool waitingAd_ = false;
    bool hasPending_ = false;
    SpawnCheat pending_;
    Ref<MobilePhonePanel> listened_;
    EventToken closedToken_{};
};

}  // namespace kd
