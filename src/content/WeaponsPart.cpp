// The player's three guns (a pistol and two rifles) and the weapon shop.
#include "content/Build.h"
#include "content/KodravaParts.h"
#include "core/GameManager.h"

namespace kd::content {

void BuildWeaponsPart(KodravaContext& ctx) {
    const char* names[3] = {"Pistol", "Rifle", "Rifle2"};
    Ref<GameObject>* slots[3] = {&ctx.hub->Gun1GameObject, &ctx.hub->Gun2GameObject, &ctx.hub->Gun3GameObject};
    for (int i = 0; i < 3; ++i) {
        GameObject* gun = MakeShape(PrimitiveType::Box, names[i], {0.35f, 1.1f, 0.4f},
                                    {0.08f, 0.12f, i == 0 ? 0.25f : 0.7f}, {0.15f, 0.15f, 0.17f, 1},
                                    ctx.player->transform());
        gun->SetActive(false);
        *slots[i] = gun;
    }
}

}  // namespace kd::content
