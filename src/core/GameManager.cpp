/*
 * Drives the gameplay scene frame by frame: Update reads the swim, phone, vehicle, shop and input
 * peers, shows the matching controls and icons, handles a weapon change and then considers an
 * autosave. Peers are kept as plain components and cast back to their interface at each use, so a
 * missing one reads as null and its part is skipped. ActivateOnly puts one gun or the fists in
 * hand and keeps gun objects, flags and animator in step. Direct saves and loads flush the
 * background writer first, so an older autosave cannot land after them.
 */
#include "core/GameManager.h"

#include "core/GameEvents.h"
#include "core/GameInput.h"
#include "core/PhoneScreen.h"
#include "core/PlayerStateView.h"
#include "core/SaveSystem.h"
#include "platform/input/VirtualInput.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace kd {
namespace {
// Casts across from the stored component to the interface it also implements; an empty reference
// gives null, which callers must check.
template <typename T>
T* Peer(const Ref<Component>& r) {
    return dynamic_cast<T*>(r.get());
}
// The first component of the scene that answers as T, as the component to keep.
template <typename T>
Component* FindPeer() {
    return dynamic_cast<Component*>(FindObjectOfType<T>());
}
}  // namespace

Ref<GameManager> GameManager::instance_;

std::string GameManager::MoneyText(int amount) { return "\u20B9" + std::to_string(amount); }

void GameManager::Awake() {
    // A second game state removes its whole object and leaves the first one registered.
    if (instance_ && instance_.get() != this) {
        Destroy(gameObject());
        return;
    }
    instance_ = this;
}

void GameManager::OnDestroy() {
    // What the writer still holds reaches the disk before the game state goes.
    saveWriter_.Flush();
    // A duplicate being destroyed must not clear the reference to the surviving instance.
    if (instance_.get() == this) instance_ = nullptr;
}

// Null is accepted, and an object already in the wanted state is left alone, because Update calls
// this for the same objects every frame.
void GameManager::SetActiveSafe(GameObject* g, bool active) {
    if (g && g->activeSelf() != active) g->SetActive(active);
}

GameObject* GameManager::GunObject(int slot) const {
    switch (slot) {
        case 0:
            return Gun1GameObject.get();
        case 1:
            return Gun2GameObject.get();
        case 2:
            return Gun3GameObject.get();
        default:
            return nullptr;
    }
}

// Without a player object the position of this component's own object stands in, so saves and the
// autosave distance still have a value.
Vector3 GameManager::GetPlayerPosition() const {
    return playerGameObject ? playerGameObject->position() : transform()->position();
}

Quaternion GameManager::GetPlayerRotation() const {
    return playerGameObject ? playerGameObject->rotation() : transform()->rotation();
}

GameInput* GameManager::Input() const { return Peer<GameInput>(inputManager); }

// Looks the input up again if it is not there yet, since this can be called before Start has found
// it.
void GameManager::ForceAimOff() {
    if (!inputManager) inputManager = FindPeer<GameInput>();
    if (GameInput* in = Input()) in->ForceAimOff();
}

CameraSnap* GameManager::Camera() {
    if (!cameraSnap) cameraSnap = FindPeer<CameraSnap>();
    return Peer<CameraSnap>(cameraSnap);
}

PhoneScreen* GameManager::Phone() const { return dynamic_cast<PhoneScreen*>(mobilePhonePanel.get()); }

void GameManager::SnapCamera() {
    if (CameraSnap* cam = Camera()) cam->SnapToNormal();
}

bool GameManager::Swimming() const {
    SwimState* swim = Peer<SwimState>(swimSystem);
    return swim && swim->IsSwimming();
}

bool GameManager::InVehicle() const {
    DrivingState* driving = Peer<DrivingState>(carInteraction);
    return driving && driving->PlayerInVehicle();
}

// Update calls this every frame, so code that changes playerMoney directly needs no call of its
// own.
void GameManager::RefreshMoneyLabel() {
    if (Text* t = playerMoneyText.get()) t->text = MoneyText(playerMoney);
}

void GameManager::Start() {
    animatorManager = FindPeer<PlayerAnimation>();
    inputManager = FindPeer<GameInput>();
    colliderAction = FindPeer<ShopState>();
    carInteraction = FindPeer<DrivingState>();
    swimSystem = FindPeer<SwimState>();

    // The load comes before the label and the autosave baseline are set, so the loaded money and
    // position do not count as changes to be saved.
    if (autoLoadIfSaveExists && SaveSystem::HasSave(saveSlot)) LoadPlayer(saveSlot);
    if (CameraSnap* cam = Camera()) {
        cam->SnapToNormal();
        cam->ResetFollowVelocity();
    }
    // Play starts with fists, whichever guns are owned.
    ActivateOnly(-1);
    lastHasWeapon = false;
    RefreshMoneyLabel();
    ResetAutosaveBaseline();
    // No autosave runs in the first second of the scene.
    nextAllowedSaveT = Time::unscaledTime() + 1.0f;

    wasSwimming = Swimming();
    if (wasSwimming) ApplySwimLock(true);
}

// Records what the next autosave is compared with and restarts the interval, which is never
// shorter than 2 seconds whatever the setting.
void GameManager::ResetAutosaveBaseline() {
    lastSavedMoney = playerMoney;
    lastSavedKills = currentkills;
    lastSavedPos = GetPlayerPosition();
    nextIntervalSaveT = Time::unscaledTime() + Mathf::Max(autoSaveIntervalSeconds, 2.0f);
}

void GameManager::LoadPlayer(int slot) {
    // A background save still under way must be on disk before the slot is read, or the load would
    // return older state.
    saveWriter_.Flush();
    auto record = SaveSystem::LoadPlayer(slot);
    // With no readable record the current state stays untouched.
    if (!record) return;
    record->ApplyTo(*this);
    if (CameraSnap* cam = Camera()) {
        cam->SnapToNormal();
        cam->ResetFollowVelocity();
    }
    RefreshMoneyLabel();
}

void GameManager::SaveNow() {
    // An autosave still being written lands first, so this newer one is the one kept.
    saveWriter_.Flush();
    SaveSystem::SavePlayer(this, saveSlot);
}

// The state is captured here on the calling thread; the writer gets the finished record and does
// not have to read the live scene.
void GameManager::SaveInBackground() {
    saveScratch_.Capture(*this);
    saveWriter_.Post(saveScratch_, saveSlot);
}

void GameManager::Update() {
    // 1. Swim lock.
    bool swimming = Swimming();
    // Acts only on the frame where swimming starts or ends. Both ways end with fists, so a gun
    // held before the swim is not drawn again by itself.
    if (swimming != wasSwimming) {
        wasSwimming = swimming;
        weaponsLockedToFistsBySwim = swimming;
        ForceAimOff();
        ActivateOnly(-1);
    }
    // 2. Phone (looked for while there is none; the engine remembers a failed look-up until a
    // component arrives, so this scans nothing in a steady frame).
    if (!mobilePhonePanel) mobilePhonePanel = FindPeer<PhoneScreen>();
    PhoneScreen* phone = Phone();
    bool phoneOpen = phone && phone->IsOpen();
    // 3. Control groups.
    UpdateControlGroups(phoneOpen);
    // 4. Weapon icons.
    SetActiveSafe(gun1Image.get(), gun1Active && !gun2Active && !gun3Active);
    // Each gun icon needs its own flag alone; the fist icon needs all three flags clear.
    SetActiveSafe(gun2Image.get(), gun2Active && !gun1Active && !gun3Active);
    SetActiveSafe(gun3Image.get(), gun3Active && !gun1Active && !gun2Active);
    SetActiveSafe(fistImage.get(), !HasWeapon());
    // 5. Money label.
    RefreshMoneyLabel();
    // 6. Weapon change.
    bool inVehicle = InVehicle();
    // Any one of the three locks refuses the change. The vehicle is also tested directly, so the
    // rule holds whether or not the enter notice has set weaponsLockedToFists.
    bool allowed = !weaponsLockedToFists && !weaponsLockedToFistsBySwim && !(inVehicle && lockWeaponsInVehicle);
    GameInput* in = Input();
    bool pressed = in && in->ChangeWeaponRequested();
    bool touchPress = useMobileInputs && VirtualInput::GetButtonDown("RifleChange");
    if (phoneOpen) {
        if (HasWeapon()) ActivateOnly(-1);
        pressed = touchPress = false;
    }
    // Cleared even when the change is refused, so a press made in a vehicle or with the phone open
    // does not switch weapons later.
    if (in) in->ClearChangeWeaponRequest();
    if ((pressed || touchPress) && allowed) CycleWeaponIncludingFists();
    // 7. Autosave.
    AutoSaveTick();
}

// Picks one layout per frame. On touch the order of the tests matters: water wins over everything,
// then unarmed, vehicle or shop, and only what is left gets the shooting controls.
void GameManager::UpdateControlGroups(bool phoneOpen) {
    bool inVehicle = InVehicle();
    ShopState* shop = Peer<ShopState>(colliderAction);
    bool inShop = shop && shop->InShop();
    SwimState* swim = Peer<SwimState>(swimSystem);
    // Wider than the swim lock: standing in water without swimming already hides the shooting,
    // jump and sprint buttons.
    bool inWater = swim && (swim->IsSwimming() || swim->IsInWater());
    bool armed = HasWeapon();
    GameInput* in = Input();
    bool aiming = in && in->AimRequested();

    if (!useMobileInputs) {
        SetActiveSafe(PlayerControls.get(), true);
        SetActiveSafe(CarControls.get(), false);
        SetActiveSafe(ShopControls.get(), false);
        // On desktop the shooting group holds only the aim mark, shown while aiming on foot.
        SetActiveSafe(ShootingControls.get(), armed && aiming && !inVehicle && !inShop && !inWater);
        return;
    }
    // Finds a button by its name under the shooting group; a missing one gives null, which
    // SetActiveSafe ignores.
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
        // True only on the first frame after the gun is gone, so aim and camera are reset once and
        // not on every unarmed frame.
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
        // Scope stays visible while not aiming, unlike Fire, Reload and CrossHair; jump and sprint
        // show only while not aiming.
        SetActiveSafe(child("Scope"), true);
        SetActiveSafe(JumpButton.get(), !aiming);
        SetActiveSafe(SprintButton.get(), !aiming);
    }
    // Runs after the layout above and overrides it: an open phone hides jump and sprint and puts
    // the gun away.
    if (phoneOpen) {
        SetActiveSafe(JumpButton.get(), false);
        SetActiveSafe(SprintButton.get(), false);
        if (armed) {
            ActivateOnly(-1);
            // Stored below as lastHasWeapon, so the next frame does not treat the holstering as a
            // fresh loss of the gun.
            armed = false;
        }
    }
    if (PhoneScreen* phone = Phone())
        if (Button* b = phone->OpenPhoneButton())
            b->SetInteractable(!phoneOpen && !(lastColumn ? false : inVehicle) && !inWater && !aiming);
    lastHasWeapon = armed;
}

// The cooldown is checked first, then any one reason is enough. With the default 2.5 second
// cooldown, money earned 1 second after an autosave is written at 2.5 seconds; with no change at
// all, the 20 second interval saves anyway.
void GameManager::AutoSaveTick() {
    float now = Time::unscaledTime();
    if (!autoSaveEnabled || now < nextAllowedSaveT) return;
    bool due = now >= nextIntervalSaveT || playerMoney != lastSavedMoney || currentkills != lastSavedKills ||
               Vector3::Distance(GetPlayerPosition(), lastSavedPos) >= autoSaveMinDistance;
    if (!due) return;
    SaveInBackground();
    ResetAutosaveBaseline();
    nextAllowedSaveT = now + Mathf::Max(autoSaveCooldownSeconds, 0.25f);
}

// Slots 0 to 2 are the guns and -1 is fists. Slots 1 and 2 share the rifle pose. Going to fists
// also ends aiming and returns the camera to normal.
void GameManager::ActivateOnly(int slot) {
    for (int s = 0; s < 3; ++s) SetActiveSafe(GunObject(s), s == slot);
    gun1Active = slot == 0;
    gun2Active = slot == 1;
    gun3Active = slot == 2;
    if (PlayerAnimation* a = Peer<PlayerAnimation>(animatorManager)) {
        a->SetBool("pistolActive", slot == 0);
        a->SetBool("rifleActive", slot == 1 || slot == 2);
    }
    if (slot == -1) {
        ForceAimOff();
        SnapCamera();
    }
}

// Steps through fists and the owned guns, wrapping at the end. With guns 1 and 3 owned the list is
// -1, 0, 2: from 0 it goes to 2, and from 2 back to -1. A gun in hand that is not owned is not in
// the list, so the next choice is fists.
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
    // An index outside 0 to 2 changes no gun, but the save below still runs, as it does in
    // OnWeaponDepleted.
    if (gunIndex >= 0 && gunIndex <= 2) {
        (gunIndex == 0 ? Gun1Owned : gunIndex == 1 ? Gun2Owned : Gun3Owned) = true;
        // The search includes inactive objects, because a gun that is not in hand is switched off.
        if (GameObject* g = GunObject(gunIndex))
            if (auto* gun = g->GetComponentInChildren<GunAmmo>(true)) gun->RefillFullAmmo();
    }
    SaveNow();
}

void GameManager::OnWeaponDepleted(int gunIndex) {
    if (gunIndex >= 0 && gunIndex <= 2) {
        // Must be read before the active flags are cleared below, which would make CurrentIndex
        // forget this gun.
        bool wasInHand = CurrentIndex() == gunIndex;
        (gunIndex == 0 ? Gun1Owned : gunIndex == 1 ? Gun2Owned : Gun3Owned) = false;
        SetActiveSafe(GunObject(gunIndex), false);
        (gunIndex == 0 ? gun1Active : gunIndex == 1 ? gun2Active : gun3Active) = false;
        if (wasInHand) {
            ActivateOnly(-1);
            // Tries the other two slots in turn, starting after the empty one: for gunIndex 1 that
            // is 2, then 0. If neither is owned, the fists set above remain.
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

// Lifts the lock but leaves the player with fists; the gun has to be chosen again.
void GameManager::OnPlayerExitVehicle() {
    if (!lockWeaponsInVehicle) return;
    weaponsLockedToFists = false;
    ActivateOnly(-1);
}

void GameManager::EnableCarUI(bool isEnabled) { SetActiveSafe(CarControls.get(), isEnabled); }

// The save must be on disk before the reload, since the new scene's Start may load that same slot.
void GameManager::GameOver() {
    SaveNow();
    SceneManager::LoadScene(SceneManager::GetActiveScene().name());
}

// Subscribers are told first, before the save and the scene reload.
void GameManager::PlayerDied() {
    GameEvents::PlayerDied.Invoke();
    GameOver();
}

void GameManager::OnApplicationPause(bool paused) {
    // Only going into the background saves; coming back does not.
    if (paused && saveOnPauseOrBackground) SaveNow();
}

void GameManager::OnApplicationQuit() { SaveNow(); }

}  // namespace kd
