#pragma once
// An old money counter that nothing in the game reads or writes; the wallet is
// GameManager::playerMoney. Its label shows "$" and its own amount.
#include "platform/scene/Core.h"

namespace kd {

class Text;

class PlayerMoney : public Component {
public:
    int playerMoney = 0;
    Ref<Text> playerMoneyText;
    void Start() override { Refresh(); }
    void AddMoney(int amount) {
        playerMoney += amount;
        Refresh();
    }

private:
    void Refresh();
};

}  // namespace kd
