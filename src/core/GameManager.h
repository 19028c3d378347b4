#pragma once
// The hub of the gameplay scene: wallet, kills, gun slots and the gun in hand, the touch control
// groups, the money and weapon displays, and every decision of when the game is saved.
#include "core/ExecutionOrder.h"
#include "core/GroundProbe.h"
#include "core/PlayerData.h"
#include "core/SaveWriter.h"
#include "platform/scene/Core.h"

namespace kd {

class CameraSnap;
class GameInput;
class PhoneScreen;
class Text;

class GameManager : public Component {
public:
    static constexpr int kExecutionOrder = ExecutionOrder::GameManager;

    static GameManager* Instance() { return instance_.get(); }

    Ref<GameObject> Gun1GameObject, Gun2GameObject, Gun3GameObject;
    bool Gun1Owned = false, Gun2Owned = false, Gun3Owned = false;
    bool gun1Active = false, gun2Active = false, gun3Active = false;
    bool lastHasWeapon = false;
    bool lockWeaponsInVehicle = true;
    bool weaponsLockedToFists = false;
    bool weaponsLockedToFistsBySwim = false;
    int playerMoney = 150;
    int currentkills = 0;
    // The peers the game state reads, each found by what it answers (core/PlayerStateView.h,
    // core/GameInput.h) and kept as the component that answers.
    Ref<Component> animatorManager;  // PlayerAnimation
    Ref<Component> inputManager;     // GameInput
    Ref<Transform> playerGameObject;
    bool useMobileInputs = false;
    Ref<Text> playerMoneyText;
    Ref<GameObject> gun1Image, gun2Image, gun3Image, fistImage;
    Ref<GameObject> CarControls, PlayerControls, ShootingControls, ShopControls, JumpButton, SprintButton;
    Ref<Component> mobilePhonePanel;  // the phone (a PhoneScreen)
    Ref<Component> colliderAction;    // ShopState
    Ref<Component> carInteraction;    // DrivingState
    Ref<Component> swimSystem;        // SwimState
    Ref<Component> cameraSnap;        // CameraSnap
    bool autoLoadIfSaveExists = true;
    bool autoSaveEnabled = true;
    int saveSlot = 0;
    float autoSaveIntervalSeconds = 20;
    float autoSaveMinDistance = 6;
    float autoSaveCooldownSeconds = 2.5f;
    bool saveOnPauseOrBackground = true;
    float nextIntervalSaveT = 0, nextAllowedSaveT = 0;
    int lastSavedMoney = 0, lastSavedKills = 0;
    Vector3 lastSavedPos;
    bool wasSwimming = false;
    // What saves and loads snap the player's pose to: the physics service unless replaced.
    const GroundProbe* groundProbe = &physicsGround_;

    void Awake() override;
    void OnDestroy() override;
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

    void OnWeaponPurchased(int gunIndex);
    void OnWeaponDepleted(int gunIndex);
    void OnPlayerEnterVehicle();
    void OnPlayerExitVehicle();
    void EnableCarUI(bool isEnabled);
    // Saves on this frame and returns once the save is on disk (quit, background, purchases).
    void SaveNow();
    // Copies the state and leaves the write to the save writer's thread (the autosave).
    void SaveInBackground();
    // Waits until every background save asked for is on disk.
    void FinishBackgroundSaves() { saveWriter_.Flush(); }
    void LoadPlayer(int slot);
    void GameOver();
    void PlayerDied();
    void SetGun1();
    void SetGun2();
    void SetGun3();
    void ClearToFists() { ActivateOnly(-1); }
    bool HasWeapon() const { return gun1Active || gun2Active || gun3Active; }
    int CurrentIndex() const { return gun1Active ? 0 : gun2Active ? 1 : gun3Active ? 2 : -1; }
    void ApplySwimLock(bool swimming);
    Vector3 GetPlayerPosition() const;
    Quaternion GetPlayerRotation() const;

    void ActivateOnly(int slot);
    void CycleWeaponIncludingFists();

    // The money label's text for an amount: "₹" and the amount.
    static std::string MoneyText(int amount);

private:
    static Ref<GameManager> instance_;
    PhysicsGroundProbe physicsGround_;
    PlayerData saveScratch_;  // the autosave's record, captured in place
    SaveWriter saveWriter_;
    bool Owned(int slot) const { return slot == 0 ? Gun1Owned : slot == 1 ? Gun2Owned : slot == 2 ? Gun3Owned : false; }
    GameObject* GunObject(int slot) const;
    void ForceAimOff();
    void SnapCamera();
    GameInput* Input() const;
    CameraSnap* Camera();
    bool Swimming() const;
    bool InVehicle() const;
    PhoneScreen* Phone() const;
    void RefreshMoneyLabel();
    void UpdateControlGroups(bool phoneOpen);
    void AutoSaveTick();
    void ResetAutosaveBaseline();
    static void SetActiveSafe(GameObject* g, bool active);
};

}  // namespace kd
