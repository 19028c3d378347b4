#pragma once
// The gun shop's browsing, as the player's input drives it: the shop (weapons folder) implements
// it and hands itself to the InputManager; without a shop the browse keys do nothing.

namespace kd {

class ShopBrowser {
public:
    virtual ~ShopBrowser() = default;
    virtual void NextPosition() = 0;
    virtual void PreviousPosition() = 0;
    virtual void BuyItem() = 0;
};

}  // namespace kd
