/*
 * Tracks whether the player is in the shop zone and whether the shop view is open, and switches
 * cameras, prompt, price and touch button to match. Entering offers the prompt, Update turns a
 * touch or interact request into ToggleShop, and leaving or being disabled closes the view. The
 * shop camera reads both flags to decide when to move and sell.
 */
#include "weapons/ColliderAction.h"

#include "core/GameManager.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Text.h"
#include "player/InputManager.h"

namespace kd {
namespace {
// Accepts null and skips a SetActive that would change nothing, which lets Update call it every
// frame.
void SetActiveSafe(GameObject* g, bool active) {
    if (g && g->activeSelf() != active) g->SetActive(active);
}
}  // namespace

bool ColliderAction::TouchMode() const { return gameManager && gameManager->useMobileInputs; }

void ColliderAction::ShowPrompt(bool visible) {
    if (Text* t = buttonText.get()) SetActiveSafe(t->gameObject(), visible);
}

void ColliderAction::Start() {
    SetActiveSafe(secondaryCamera.get(), false);
    ShowPrompt(false);
    SetActiveSafe(priceText.get(), false);
    SetActiveSafe(weaponShopButton.get(), false);
    if (!gameManager) gameManager = FindObjectOfType<GameManager>();
    if (!inputManager) inputManager = FindObjectOfType<InputManager>();
}

void ColliderAction::OnTriggerEnter(Collider& other) {
    if (!other.CompareTag("Player")) return;
    playerTriggered = true;
    if (Text* t = buttonText.get()) t->text = enterMessage;
    ShowPrompt(true);
    if (TouchMode()) SetActiveSafe(weaponShopButton.get(), true);
}

void ColliderAction::OnTriggerExit(Collider& other) {
    if (!other.CompareTag("Player")) return;
    CloseView(true);
}

void ColliderAction::OnDisable() { CloseView(false); }

// Disabling keeps playerTriggered, so Update offers the prompt again if the component is
// re-enabled with the flag still set.
void ColliderAction::CloseView(bool leaving) {
    if (leaving) playerTriggered = false;
    inShop = false;
    SetActiveSafe(mainCamera.get(), true);
    SetActiveSafe(secondaryCamera.get(), false);
    SetActiveSafe(priceText.get(), false);
    ShowPrompt(false);
    SetActiveSafe(weaponShopButton.get(), false);
}

void ColliderAction::Update() {
    if (!playerTriggered) return;
    bool touch = TouchMode();
    if (touch) SetActiveSafe(weaponShopButton.get(), true);
    if (Text* t = buttonText.get()) t->text = inShop ? exitMessage : enterMessage;
    ShowPrompt(true);

    InputManager* in = inputManager.get();
    bool request = touch ? VirtualInput::GetButtonDown("WeaponShop") : (in && in->interactInput);
    if (!request) return;
    float now = Time::time();
    // After a toggle at 10.0 s, a request at 10.2 s is dropped and one at 10.4 s passes. The
    // starting value of -1 lets a request through even at time zero.
    if (now - lastToggleTime <= kToggleSpacing) return;
    lastToggleTime = now;
    // Uses up the press, since a flag left set would toggle the view again once the spacing has
    // passed.
    if (in) in->interactInput = false;
    ToggleShop();
}

void ColliderAction::ToggleShop() {
    inShop = !inShop;
    SetActiveSafe(mainCamera.get(), !inShop);
    SetActiveSafe(secondaryCamera.get(), inShop);
    SetActiveSafe(priceText.get(), inShop);
    if (TouchMode()) SetActiveSafe(weaponShopButton.get(), playerTriggered);
    if (Text* t = buttonText.get()) t->text = inShop ? exitMessage : enterMessage;
    ShowPrompt(true);
}

}  // namespace kd
