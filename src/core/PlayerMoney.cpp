/*
 * Writes the amount after a dollar sign when a label is set.
 */
#include "core/PlayerMoney.h"

#include "platform/ui/Text.h"

namespace kd {

void PlayerMoney::Refresh() {
    if (Text* t = playerMoneyText.get()) t->text = "$" + std::to_string(playerMoney);
}

}  // namespace kd
