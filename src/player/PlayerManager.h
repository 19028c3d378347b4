#pragma once
// Routes the player's frame and physics steps: the input layer every frame and the movement every
// physics step while the player is on foot.
#include "core/ExecutionOrder.h"
#include "platform/scene/Core.h"

namespace kd {

class Animator;
class InputManager;
class PlayerMovement;

class PlayerManager : public Component {
public:
    static constexpr int kExecutionOrder = ExecutionOrder::PlayerManager;

    Ref<InputManager> inputManager;
    Ref<Component> cameraManager;  // the player camera (a PlayerCameraControl)
    Ref<PlayerMovement> playerMovement;
    Ref<Animator> animator;
    // The body is held by an animation or by death: no walking or turning while set.
    bool isInteracting = false;
    bool isInVehicle = false;
    Ref<Transform> currentVehicle;

    void Awake() override;
    void Update() override;
    void FixedUpdate() override;

    void EnterVehicle(Transform* vehicle);
    void ExitVehicle();
};

}  // namespace kd
