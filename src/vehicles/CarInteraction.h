#pragma once
// Entering and leaving vehicles: the nearest enterable vehicle, the three-step entry, the exit
// with a search for a free standing spot, the two vehicle lists and the distance culling of far
// vehicles. Everyone else learns whether the player drives from playerInCar and currentCar.
#include <vector>

#include "core/ExecutionOrder.h"
#include "core/PlayerStateView.h"
#include "platform/input/Gamepad.h"
#include "platform/input/KeyCode.h"
#include "platform/scene/Core.h"

namespace kd {

class Collider;
class FuelGauge;
class PlayerFollow;
class Rigidbody;
class TouchField;
class PlayerMovement;

class CarInteraction : public Component, public DrivingState {
public:
    static constexpr int kExecutionOrder = ExecutionOrder::CarInteraction;

    static Ref<CarInteraction> Instance;

    Ref<GameObject> player1;  // the walking player
    Ref<GameObject> player2;  // the seated driver avatar (four-wheelers only)
    Ref<Transform> cameraPivot;
    std::vector<Ref<GameObject>> enterableCars;
    std::vector<Ref<GameObject>> allCars;
    Ref<GameObject> currentCar;
    bool playerInCar = false;
    bool PlayerInVehicle() const override { return playerInCar; }
    float carInteractRange = 5;
    KeyCode carInteractKey = KeyCode::E;
    // The pad's button that enters and leaves, as E does.
    GamepadButton carInteractPadButton = GamepadButton::North;
    Ref<GameObject> CarControls, PlayerControls;
    Ref<GameObject> mobileEnterButton, autoMissionButton, cameraSwitchButton;
    // The look area handed to the vehicle's own camera for orbiting.
    Ref<TouchField> carCameraTouchField;
    // The HUD's fuel bar (a FuelGauge on it), if the scene has one.
    Ref<GameObject> fuelBar;
    // The map's follower, told which vehicle the player drives (found in Start when not set).
    Ref<PlayerFollow> mapFollower;
    bool enableAIOnExit = false;
    int exitObstacleMask = -1;
    float exitGroundSnapMaxDown = 2;
    float exitGroundSnapUp = 0.6f;
    float exitExtraClearance = 0.05f;
    float exitMinUpOffset = 0.03f;
    float exitSampleRadiusMin = 0.9f;
    float exitSampleRadiusMax = 1.7f;
    int exitCircleSamples = 12;
    bool cancelExitIfNoSpace = false;
    float disableCarDistance = 250;
    float enableCarDistance = 220;
    float cullCheckInterval = 0.5f;
    bool makeRigidbodyKinematicWhenDisabled = true;
    float _cullTimer = 0;
    std::vector<GameObject*> cullSeen_;  // the distance check's scratch, kept for its storage
    Ref<PlayerMovement> player1Movement;
    Ref<Rigidbody> player1Rigidbody;
    Ref<Collider> player1Collider;

    void Awake() override;
    void OnDestroy() override;
    void Start() override;
    void Update() override;

    void AddCarToList(GameObject* car);
    void RemoveCarFromList(GameObject* car);
    // Takes a wrecked or sunk vehicle out of both lists for good.
    void LeaveLists(GameObject* car);
    void ExitCar();
    void OnCameraSwitchButtonPressed();
    GameObject* GetNearestEnterableCar() const;
    void SyncAudioListenerToActiveCamera();
    void ResetPlayerPhysics();
    void SafeDisableAI(GameObject* car);
    void RemoveNpcDriver(GameObject* car);

    // The free standing spot nearest the exit point, with the car's yaw; false (and the base
    // point) when every candidate is occupied.
    bool TryFindSafeExitPose(Transform* car, Transform* exitPoint, Transform* exitLeft, Transform* exitRight,
                             Transform* exitRear, Vector3& position, Quaternion& rotation) const;
    // Free when a capsule at those feet meets nothing on exitObstacleMask but the player himself:
    // the vehicle's own body blocks like a wall, so the spot always lies clear of it.
    bool IsCapsuleFree(Vector3 feet, float r, float h) const;
    void TryGetPlayerCapsule(float& radius, float& height) const;

    void HandleUI();
    void HandleInput();
    void TickDistanceCulling();
    void DisableCarForDistance(GameObject* car);
    void EnableCarForDistance(GameObject* car);

private:
    FuelGauge* FuelBar() const;
    void HideFuelBar();
    Sequence Co_EnterCar(Ref<GameObject> car);
    bool StillIn(const Ref<GameObject>& car) const { return playerInCar && car && currentCar.get() == car.get(); }
    bool IsEnterable(GameObject* car) const;
    static void SetActiveSafe(GameObject* g, bool on);
};

}  // namespace kd
