/*
 * Moves the shop camera between display spots and sells the item that shares the current spot's
 * index. A change of index recomputes the target pose and the price label, and Update then eases
 * the camera towards that pose while the shop view is open. Purchases work on the game manager's
 * money and ownership flags and need the player inside the shop zone.
 */
#include "weapons/CameraPositionManager.h"

#include "core/GameManager.h"
#include "platform/input/VirtualInput.h"
#include "platform/ui/Text.h"
#include "player/InputManager.h"
#include "weapons/ColliderAction.h"

namespace kd {

void CameraPositionManager::Awake() {
    // The input layer looks for the shop camera when it wakes, which may be before this object
    // exists; it is told here instead.
    if (InputManager* in = FindObjectOfType<InputManager>(true); in && !in->cameraPositionManager)
        in->cameraPositionManager = this;
}

void CameraPositionManager::FindPeers() {
    if (!gameManager) gameManager = FindObjectOfType<GameManager>(true);
    if (!colliderAction) colliderAction = FindObjectOfType<ColliderAction>(true);
}

void CameraPositionManager::Start() {
    FindPeers();
    ComputeTarget(true);
    RefreshPrice();
}

// Turns the current index into a target pose. With snap the camera jumps there and its smoothing
// velocity is cleared, so no earlier motion carries on.
void CameraPositionManager::ComputeTarget(bool snap) {
    int n = SpotCount();
    if (n > 0) {
        currentPosIndex = Mathf::Clamp(currentPosIndex, 0, n - 1);
        if (Transform* spot = cameraPositions[static_cast<size_t>(currentPosIndex)].get()) {
            targetPos = spot->TransformPoint(localPositionOffset);
            targetRot = spot->rotation() * Quaternion::Euler(pitchOffset, yawOffset, 0);
            if (snap) {
                transform()->SetPositionAndRotation(targetPos, targetRot);
                vel = Vector3{};
            }
        }
    }
    // Recorded even when there are no spots, otherwise Update would see a change and recompute
    // every frame.
    lastIndex = currentPosIndex;
}

void CameraPositionManager::Update() {
    if (gameManager && gameManager->useMobileInputs) {
        if (VirtualInput::GetButtonDown("N")) NextPosition();
        if (VirtualInput::GetButtonDown("P")) PreviousPosition();
        if (VirtualInput::GetButtonDown("B")) BuyItem();
    }
    // NextPosition and PreviousPosition already record the index, so this catches one that was set
    // directly.
    if (currentPosIndex != lastIndex) {
        ComputeTarget(false);
        RefreshPrice();
    }
    if (!colliderAction || !colliderAction->inShop) return;
    float dt = Time::deltaTime();
    Transform* t = transform();
    t->SetPosition(Vector3::SmoothDamp(t->position(), targetPos, vel, Mathf::Max(0.01f, moveSmoothTime), dt));
    // At speed 9 a 0.02 s frame covers 0.18 of the remaining turn; the clamp keeps a long frame
    // from asking for more than all of it.
    t->SetRotation(
        Quaternion::Slerp(t->rotation(), targetRot, Mathf::Clamp01(dt * Mathf::Max(0.01f, rotationLerpSpeed))));
}

void CameraPositionManager::NextPosition() {
    int n = SpotCount();
    if (n == 0) return;
    currentPosIndex = (currentPosIndex + 1) % n;
    ComputeTarget(false);
    RefreshPrice();
}

void CameraPositionManager::PreviousPosition() {
    int n = SpotCount();
    if (n == 0) return;
    // Wraps backwards: with 4 spots, index 0 gives 3. The second modulo brings a negative index
    // into range too, -6 giving 1.
    currentPosIndex = ((n + currentPosIndex - 1) % n + n) % n;
    ComputeTarget(false);
    RefreshPrice();
}

bool CameraPositionManager::IsOwned(int g) const {
    GameManager* hub = gameManager.get();
    if (!hub) return false;
    switch (g) {
        case 0:
            return hub->Gun1Owned;
        case 1:
            return hub->Gun2Owned;
        case 2:
            return hub->Gun3Owned;
        default:
            return false;
    }
}

// The index is clamped to the item list, so spots beyond the last item show the last item's label.
std::string CameraPositionManager::PriceLabel() const {
    if (items.empty()) return {};
    const ShopItem& item =
        items[static_cast<size_t>(Mathf::Clamp(currentPosIndex, 0, static_cast<int>(items.size()) - 1))];
    if (IsOwned(item.gunIndex)) return "Owned";
    return "Price: \u20B9" + std::to_string(item.price);
}

void CameraPositionManager::RefreshPrice() {
    if (Text* t = priceText.get(); t && !items.empty()) t->text = PriceLabel();
}

void CameraPositionManager::BuyItem() {
    FindPeers();
    GameManager* hub = gameManager.get();
    ColliderAction* zone = colliderAction.get();
    if (!hub || !zone || !zone->playerTriggered || items.empty()) return;
    const ShopItem& item =
        items[static_cast<size_t>(Mathf::Clamp(currentPosIndex, 0, static_cast<int>(items.size()) - 1))];
    // Only the three gun slots can be sold: an item for any other slot takes no money.
    bool sellable = item.gunIndex >= 0 && item.gunIndex <= 2;
    // Having exactly the price is enough. The money is taken before the purchase call, which
    // therefore runs with the reduced balance.
    if (sellable && !IsOwned(item.gunIndex) && hub->playerMoney >= item.price) {
        hub->playerMoney -= item.price;
        hub->OnWeaponPurchased(item.gunIndex);
    }
    RefreshPrice();
}

}  // namespace kd
