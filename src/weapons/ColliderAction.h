#pragma once
// The weapon-shop zone: a trigger volume. Inside it the player is offered the shop view, which
// swaps the player camera for the shop camera; a second request or leaving closes it.
#include <string>

#include "core/ExecutionOrder.h"
#include "core/PlayerStateView.h"
#include "platform/scene/Core.h"

namespace kd {

class GameManager;
class InputManager;
class Text;

class ColliderAction : public Component, public ShopState {
public:
    static constexpr int kExecutionOrder = ExecutionOrder::ColliderAction;
    // Requests closer together than this (game time) are ignored.
    static constexpr float kToggleSpacing = 0.3f;

    Ref<GameManager> gameManager;
    Ref<InputManager> inputManager;
    Ref<GameObject> mainCamera;
    Ref<GameObject> secondaryCamera;
    Ref<Text> buttonText;
    Ref<GameObject> priceText;
    Ref<GameObject> weaponShopButton;
    std::string enterMessage = "Open Weapon Shop";
    std::string exitMessage = "Close Weapon Shop";
    bool playerTriggered = false;
    bool inShop = false;
    bool InShop() const override { return inShop; }
    float lastToggleTime = -1;

    void Start() override;
    void Update() override;
    void OnDisable() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    void ToggleShop();

private:
    bool TouchMode() const;
    void ShowPrompt(bool visible);
    void CloseView(bool leaving);
};

}  // namespace kd
