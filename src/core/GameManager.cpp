#include "core/GameManager.h"

#include "camera/CameraManager.h"
#include "core/SaveSystem.h"
#include "phone/MobilePhonePanel.h"
#include "platform/input/VirtualInput.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "player/AnimatorManager.h"
#include "player/ColliderAction.h"
#include "player/InputManager.h"
#include "player/ShootingController.h"
#include "player/SwimSystem.h"
#include "police/WantedLevel.h"
#include "vehicles/CarInteraction.h"

namespace kd {

Ref<GameManager> GameManager::instance_;

std::string GameManager::MoneyText(int amount) { return "\u20B9" + std::to_string(amount); }

void GameManager::Awake() {
    if (instance_ && instance_.get() != this) {
        Destroy(gameObject());
        return;
    }
    instance_ = this;
}

void GameManager::OnDestroy() {
    if (instance_.get() == this) instance_ = nullptr;
}

void GameManager::SetActiveSafe(GameObject* g, bool active) {
    if (g && g->activeSelf() != active) g->SetActive(active);
}

GameObject* GameManager::GunObject(int slot) const {
    switch (slot) {
        case 0: return Gun1GameObject.get();
        case 1: return Gun2GameObject.get();
        case 2: return Gun3GameObject.get();
        default: return nullptr;
    }
}

Vector3 GameManager::GetPlayerPosition() const {
    return playerGameObject ? playerGameObject->position() : transform()->position();
}

Quaternion GameManager::GetPlayerRotation() const {
    return playerGameObject ? playerGameObject->rotation() : transform()->rotation();
}

void GameManager::ForceAimOff() {
    if (!inputManager) inputManager = FindObjectOfType<InputManager>();
    if (inputManager) inputManager->ForceAimOff();
}

void GameManager::SnapCamera() {
    if (CameraManager* cam = CameraManager::Instance.get()) cam->SnapToNormal();
}

void GameManager::RefreshMoneyLabel() {
    if (Text* t = playerMoneyText.get()) t->text = MoneyText(playerMoney);
}

void GameManager::Start() {
    animatorManager = FindObjectOfType<AnimatorManager>();
    inputManager = FindObjectOfType<InputManager>();
    colliderAction = FindObjectOfType<ColliderAction>();
    carInteraction = FindObjectOfType<CarInteraction>();
    wantedLevelScript = FindObjectOfType<WantedLevel>();
    swimSystem = FindObjectOfType<SwimSystem>();

    if (autoLoadIfSaveExists && SaveSystem::HasSave(saveSlot)) LoadPlayer(saveSlot);
    if (CameraManager* cam = CameraManager::Instance.get()) {
        cam->SnapToNormal();
        cam->ResetFollowVelocity();
    }
    ActivateOnly(-1);
    lastHasWeapon = false;
    RefreshMoneyLabel();
    ResetAutosaveBaseline();
    nextAllowedSaveT = Time::unscaledTime() + 1.0f;

    wasSwimming = swimSystem && swimSystem->isSwimming;
    if (wasSwimming) ApplySwimLock(true);
}

void GameManager::ResetAutosaveBaseline() {
    lastSavedMoney = playerMoney;
    lastSavedKills = currentkills;
    lastSavedPos = GetPlayerPosition();
    nextIntervalSaveT = Time::unscaledTime() + Mathf::Max(autoSaveIntervalSeconds, 2.0f);
}

void GameManager::LoadPlayer(int slot) {
    PlayerData::snapIgnoreRoot = playerGameObject.get();
    auto record = SaveSystem::LoadPlayer(slot);
    if (!record) return;
    record->ApplyTo(*this);
    if (CameraManager* cam = CameraManager::Instance.get()) {
        cam->SnapToNormal();
        cam->ResetFollowVelocity();
    }
    RefreshMoneyLabel();
}

void GameManager::SaveNow() {
    PlayerData::snapIgnoreRoot = playerGameObject.get();
    SaveSystem::SavePlayer(this, saveSlot);
}

void GameManager::Update() {
    // 1. Swim lock.
    bool swimming = swimSystem && swimSystem->isSwimming;
    if (swimming != wasSwimming) {
        wasSwimming = swimming;
        weaponsLockedToFistsBySwim = swimming;
        ForceAimOff();
        ActivateOnly(-1);
    }
    // 2. Phone.
    if (!mobilePhonePanel) mobilePhonePanel = FindObjectOfType<MobilePhonePanel>();
    bool phoneOpen = mobilePhonePanel && mobilePhonePanel->isOpen;
    // 3. Control groups.
    UpdateControlGroups(phoneOpen);
    // 4. Weapon icons.
    SetActiveSafe(gun1Image.get(), gun1Active && !gun2Active && !gun3Active);
    SetActiveSafe(gun2Image.get(), gun2Active && !gun1Active && !gun3Active);
    SetActiveSafe(gun3Image.get(), gun3Active && !gun1Active && !gun2Active);
    SetActiveSafe(fistImage.get(), !HasWeapon());
    // 5. Money label.
    RefreshMoneyLabel();
    // 6. Weapon change.
    bool inVehicle = carInteraction && carInteraction->playerInCar;
    bool allowed = !weaponsLockedToFists && !weaponsLockedToFistsBySwim && !(inVehicle && lockWeaponsInVehicle);
    bool pressed = inputManager && inputManager->changeRifleInput;
    bool touchPress = useMobileInputs && VirtualInput::GetButtonDown("RifleChange");
    if (phoneOpen) {
        if (HasWeapon()) ActivateOnly(-1);
        pressed = touchPress = false;
    }
    if (inputManager) inputManager->changeRifleInput = false;
    if ((pressed || touchPress) && allowed) CycleWeaponIncludingFists();
    // 7. Autosave.
    AutoSaveTick();
}

void GameManager::UpdateControlGroups(bool phoneOpen) {
    bool inVehicle = carInteraction && carInteraction->playerInCar;
    bool inShop = colliderAction && colliderAction->inShop;
    bool inWater = swimSystem && (swimSystem->isSwimming || swimSystem->isInWater);
    bool armed = HasWeapon();
    bool aiming = inputManager && inputManager->scopeInput;

    if (!useMobileInputs) {
        SetActiveSafe(PlayerControls.get(), true);
        SetActiveSafe(CarControls.get(), false);
        SetActiveSafe(ShopControls.get(), false);
        // On desktop the shooting group holds only the aim mark, shown while aiming on foot.
        SetActiveSafe(ShootingControls.get(), armed && aiming && !inVehicle && !inShop && !inWater);
        return;
    }
    auto child = [&](const char* name) -> GameObject* {
        if (!ShootingControls) return nullptr;
        Transform* t = ShootingControls->transform()->Find(name);
        return t ? t->gameObject() : nullptr;
    };
    bool lastColumn = false;
    if (inWater) {
        SetActiveSafe(PlayerControls.get(), !inVehicle);
        SetActiveSafe(CarControls.get(), inVehicle && !inShop);
        SetActiveSafe(ShopControls.get(), inShop && !inVehicle);
        SetActiveSafe(ShootingControls.get(), false);
        SetActiveSafe(JumpButton.get(), false);
        SetActiveSafe(SprintButton.get(), false);
    } else if (!armed || inVehicle || inShop) {
        SetActiveSafe(PlayerControls.get(), !inVehicle);
        SetActiveSafe(CarControls.get(), inVehicle && !inShop);
        SetActiveSafe(ShopControls.get(), inShop && !inVehicle);
        SetActiveSafe(ShootingControls.get(), false);
        SetActiveSafe(JumpButton.get(), true);
        SetActiveSafe(SprintButton.get(), true);
        if (!armed && lastHasWeapon) {
            ForceAimOff();
            SnapCamera();
        }
    } else {
        lastColumn = true;
        SetActiveSafe(PlayerControls.get(), true);
        SetActiveSafe(CarControls.get(), false);
        SetActiveSafe(ShopControls.get(), false);
        SetActiveSafe(ShootingControls.get(), true);
        SetActiveSafe(child("Fire"), aiming);
        SetActiveSafe(child("Reload"), aiming);
        SetActiveSafe(child("CrossHair"), aiming);
        SetActiveSafe(child("Scope"), true);
        SetActiveSafe(JumpButton.get(), !aiming);
        SetActiveSafe(SprintButton.get(), !aiming);
    }
    if (phoneOpen) {
        SetActiveSafe(JumpButton.get(), false);
        SetActiveSafe(SprintButton.get(), false);
        if (armed) {
            ActivateOnly(-1);
            armed = false;
        }
    }
    if (mobilePhonePanel)
        if (Button* b = mobilePhonePanel->openPhoneButton.get())
            b->SetInteractable(!phoneOpen && !(lastColumn ? false : inVehicle) && !inWater && !aiming);
    lastHasWeapon = armed;
}

void GameManager::AutoSaveTick() {
    float now = Time::unscaledTime();
    if (!autoSaveEnabled || now < nextAllowedSaveT) return;
    bool due = now >= nextIntervalSaveT || playerMoney != lastSavedMoney || currentkills != lastSavedKills ||
               Vector3::Distance(GetPlayerPosition(), lastSavedPos) >= autoSaveMinDistance;
    if (!due) return;
    SaveNow();
    ResetAutosaveBaseline();
    nextAllowedSaveT = now + Mathf::Max(autoSaveCooldownSeconds, 0.25f);
}

void GameManager::ActivateOnly(int slot) {
    for (int s = 0; s < 3; ++s) SetActiveSafe(GunObject(s), s == slot);
    gun1Active = slot == 0;
    gun2Active = slot == 1;
    gun3Active = slot == 2;
    if (AnimatorManager* a = animatorManager.get()) {
        a->SetBool("pistolActive", slot == 0);
        a->SetBool("rifleActive", slot == 1 || slot == 2);
    }
    if (slot == -1) {
        ForceAimOff();
        SnapCamera();
    }
}

void GameManager::CycleWeaponIncludingFists() {
    std::vector<int> list{-1};
    for (int s = 0; s < 3; ++s)
        if (Owned(s)) list.push_back(s);
    int current = CurrentIndex();
    int next = -1;
    auto it = std::find(list.begin(), list.end(), current);
    if (it == list.end())
        next = list.front();
    else
        next = *(std::next(it) == list.end() ? list.begin() : std::next(it));
    ActivateOnly(next >= 0 && Owned(next) ? next : -1);
}

void GameManager::SetGun1() { ActivateOnly(Gun1Owned ? 0 : -1); }
void GameManager::SetGun2() { ActivateOnly(Gun2Owned ? 1 : -1); }
void GameManager::SetGun3() { ActivateOnly(Gun3Owned ? 2 : -1); }

void GameManager::ApplySwimLock(bool swimming) {
    weaponsLockedToFistsBySwim = swimming;
    ForceAimOff();
    ActivateOnly(-1);
}

void GameManager::OnWeaponPurchased(int gunIndex) {
    if (gunIndex >= 0 && gunIndex <= 2) {
        (gunIndex == 0 ? Gun1Owned : gunIndex == 1 ? Gun2Owned : Gun3Owned) = true;
        if (GameObject* g = GunObject(gunIndex))
            if (auto* sc = g->GetComponentInChildren<ShootingController>(true)) sc->RefillFullAmmo();
    }
    SaveNow();
}

void GameManager::OnWeaponDepleted(int gunIndex) {
    if (gunIndex >= 0 && gunIndex <= 2) {
        bool wasInHand = CurrentIndex() == gunIndex;
        (gunIndex == 0 ? Gun1Owned : gunIndex == 1 ? Gun2Owned : Gun3Owned) = false;
        SetActiveSafe(GunObject(gunIndex), false);
        (gunIndex == 0 ? gun1Active : gunIndex == 1 ? gun2Active : gun3Active) = false;
        if (wasInHand) {
            ActivateOnly(-1);
            for (int k : {(gunIndex + 1) % 3, (gunIndex + 2) % 3})
                if (Owned(k)) {
                    ActivateOnly(k);
                    break;
                }
        }
    }
    SaveNow();
}

void GameManager::OnPlayerEnterVehicle() {
    if (!lockWeaponsInVehicle) return;
    weaponsLockedToFists = true;
    ActivateOnly(-1);
}

void GameManager::OnPlayerExitVehicle() {
    if (!lockWeaponsInVehicle) return;
    weaponsLockedToFists = false;
    ActivateOnly(-1);
}

void GameManager::EnableCarUI(bool isEnabled) { SetActiveSafe(CarControls.get(), isEnabled); }

void GameManager::GameOver() {
    SaveNow();
    SceneManager::LoadScene(SceneManager::GetActiveScene().name());
}

void GameManager::PlayerDied() {
    if (WantedLevel* w = wantedLevelScript.get()) {
        w->isPlayerDead = true;
        w->ResetWantedLevel();
    }
    GameOver();
}

void GameManager::OnApplicationPause(bool paused) {
    if (paused && saveOnPauseOrBackground) SaveNow();
}

void GameManager::OnApplicationQuit() { SaveNow(); }

}  // namespace kd
