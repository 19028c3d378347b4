#pragma once
// The weapon shop's camera: glides between display spots, one per item, shows the price of the
// item on display (or "Owned") and buys it for money.
#include <vector>

#include "platform/scene/Core.h"
#include "player/ShopBrowser.h"

namespace kd {

class GameManager;
class ColliderAction;
class Text;

class CameraPositionManager : public Component, public ShopBrowser {
public:
    struct ShopItem {
        int gunIndex = 0;  // the gun slot it sells: 0, 1 or 2
        int price = 0;     // rupees
    };

    std::vector<Ref<Transform>> cameraPositions;
    std::vector<ShopItem> items;  // entry i is sold at spot i
    Vector3 localPositionOffset;
    float pitchOffset = 0, yawOffset = 0;
    float moveSmoothTime = 0.18f;
    float rotationLerpSpeed = 9;
    Ref<Text> priceText;

    Ref<GameManager> gameManager;
    Ref<ColliderAction> colliderAction;
    int currentPosIndex = 0;
    Vector3 vel;
    Quaternion targetRot;
    Vector3 targetPos;
    int lastIndex = -1;

    void Awake() override;
    void Start() override;
    void Update() override;

    void NextPosition() override;
    void PreviousPosition() override;
    void BuyItem() override;
    bool IsOwned(int gunIndex) const;
    // The label for the item on display: "Owned" or "Price: ₹{price}".
    std::string PriceLabel() const;

private:
    void ComputeTarget(bool snap);
    void RefreshPrice();
    void FindPeers();
    int SpotCount() const { return static_cast<int>(cameraPositions.size()); }
};

}  // namespace kd
