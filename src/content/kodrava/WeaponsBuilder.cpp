// The player's three guns (a pistol and two rifles) and the weapon shop near the player's start.
#include <cmath>

#include "content/Build.h"
#include "content/KodravaGame.h"
#include "content/city/CityLayout.h"
#include "content/kodrava/KodravaBuilders.h"
#include "core/GameManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/ParticleSystem.h"
#include "weapons/CameraPositionManager.h"
#include "weapons/ColliderAction.h"
#include "weapons/ShootingController.h"

namespace kd::content {
namespace {

// A short sound made in code: a decaying noise burst (shot) or a few clicks (reload).
AudioClipPtr MakeBurst(const std::string& name, float seconds, float decay, uint32_t seed) {
    // The buffer is mono 16-bit at 22050 samples a second, so the 0.18 s shot that BuildGun asks
    // for comes to about 3969 samples.
    const int rate = 22050;
    int n = static_cast<int>(seconds * rate);
    std::vector<int16_t> s(static_cast<size_t>(n));
    // A linear congruential generator drives the noise. The unsigned arithmetic wraps by
    // definition, so a given seed yields the same sound in each run.
    uint32_t x = seed;
    for (int i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        // The high 16 bits are used because the low bits of such a generator repeat quickly.
        // Taking 32768 from 0..65535 and dividing gives noise from -1 to just under 1.
        float noise = static_cast<float>(static_cast<int>(x >> 16) - 32768) / 32768.0f;
        // The exponent is decay times elapsed seconds. At 0.18 s a decay of 30 leaves about 0.5%
        // of the loudness and 22 leaves about 2%, so the burst has nearly died out where the
        // buffer ends.
        float env = std::exp(-decay * static_cast<float>(i) / rate);
        // The factor 28000 keeps the loudest sample inside the int16 range of 32767. A factor
        // above that could overflow the cast.
        s[static_cast<size_t>(i)] = static_cast<int16_t>(noise * env * 28000.0f);
    }
    return AudioClip::FromSamples(name, rate, 1, std::move(s));
}

// Lays three short buzzing clicks over silence: near the start, at 45% of the length and 0.05 s
// before the 90% mark. For the pistol's 1.12 s clip they begin at about 0.05, 0.50 and 0.96 s.
AudioClipPtr MakeClicks(const std::string& name, float seconds) {
    const int rate = 22050;
    int n = static_cast<int>(seconds * rate);
    std::vector<int16_t> s(static_cast<size_t>(n), 0);
    for (float at : {0.05f, 0.45f * seconds, 0.9f * seconds - 0.05f})
        for (int i = 0; i < 300; ++i) {
            // Clicks are written over the buffer, not mixed, so where two overlap in a very short
            // clip the later one wins. The range check below drops samples outside the buffer; the
            // third start turns negative once seconds falls under about 0.056.
            int k = static_cast<int>(at * rate) + i;
            if (k >= 0 && k < n)
                s[static_cast<size_t>(k)] = static_cast<int16_t>((i % 20 < 10 ? 1 : -1) * (300 - i) * 60);
        }
    return AudioClip::FromSamples(name, rate, 1, std::move(s));
}

// Builds one short puff of particles: 0.08 s at 150 a second is about 12 of them, and the last is
// gone some 0.43 s after the start.
GameObject* MakeImpact(const char* name, Color color) {
    GameObject* g = GameObject::Create(name);
    auto* p = g->AddComponent<ParticleSystem>();
    p->loop = false;
    p->duration = 0.08f;
    p->rateOverTime = 150;
    p->startLifetime = 0.35f;
    p->startSpeed = 2.5f;
    p->startSize = 0.08f;
    p->startColor = color;
    p->shapeAngle = 40;
    p->gravityModifier = 0.6f;
    return g;
}
// These wrappers take no arguments so that RegisterWeaponTemplates can hand them over as plain
// functions.
GameObject* MakeWorldImpact() { return MakeImpact("ImpactWorldFX", {0.75f, 0.7f, 0.6f, 1}); }
GameObject* MakeHumanImpact() { return MakeImpact("ImpactHumanFX", {0.6f, 0.05f, 0.05f, 1}); }

// One row of tuning values per gun. BuildGun copies most of them straight into the
// ShootingController; length also shapes the model and places the muzzle, and reloadTime also sets
// the length of the reload sound.
struct GunData {
    const char* name;
    float length;
    ShootingController::FireMode mode;
    float fireRate;
    int damage;
    int magazine, reserve;
    float reloadTime;
};

// The row index is the gun's slot, used for gunIndex, for the hub's gun references and for the
// shop's items and prices. Reordering rows means reordering those too.
constexpr GunData kGuns[3] = {
    {"Pistol", 0.25f, ShootingController::FireMode::SemiAuto, 4, 34, 12, 72, 1.4f},
    {"Rifle", 0.7f, ShootingController::FireMode::FullAuto, 10, 25, 30, 120, 2.0f},
    {"Rifle2", 0.8f, ShootingController::FireMode::FullAuto, 6, 40, 20, 80, 2.4f},
};

// Assembles one gun under the player and returns it switched off. The ammoLabel is shared by the
// three guns and is null when there is no HUD.
GameObject* BuildGun(KodravaContext& ctx, int slot, Text* ammoLabel) {
    const GunData& data = kGuns[slot];
    GameObject* gun = GameObject::Create(data.name, ctx.player->transform());
    // Held in front of the chest, within reach of both hands.
    gun->transform()->SetLocalPosition({0.15f, 1.2f, 0.35f});
    MakeShape(PrimitiveType::Box, "Model", {0, 0, 0}, {0.08f, 0.12f, data.length}, {0.15f, 0.15f, 0.17f, 1},
              gun->transform());
    GameObject* muzzle = GameObject::Create("FirePoint", gun->transform());
    // The model is centred on the gun, so half its length reaches the front face and 0.03 more
    // puts the fire point just clear of it: z is 0.155 for the pistol and 0.38 for the first
    // rifle.
    muzzle->transform()->SetLocalPosition({0, 0.02f, data.length * 0.5f + 0.03f});
    GameObject* flashObj = GameObject::Create("MuzzleFlash", gun->transform());
    auto* flash = flashObj->AddComponent<ParticleSystem>();
    // The flash must not play when the gun is created or switched on; it is handed to the
    // ShootingController below. Its 0.05 s at 200 a second gives about 10 particles.
    flash->playOnAwake = false;
    flash->duration = 0.05f;
    flash->rateOverTime = 200;
    flash->startLifetime = 0.05f;
    flash->startSpeed = 1.5f;
    flash->startSize = 0.12f;
    flash->startColor = {1, 0.8f, 0.35f, 1};
    flash->additive = true;
    GameObject* lightObj = GameObject::Create("MuzzleLight", muzzle->transform());
    auto* light = lightObj->AddComponent<Light>();
    light->type = LightType::Point;
    light->color = {1, 0.75f, 0.4f, 1};
    light->range = 6;

    auto* sc = gun->AddComponent<ShootingController>();
    sc->gunIndex = slot;
    sc->firePoint = muzzle->transform();
    sc->muzzleFlash = flash;
    sc->muzzleLight = light;
    // Both effects are fetched by the names RegisterWeaponTemplates uses, so registration has to
    // come before the guns are built and the strings must match.
    sc->impactWorldFX = Templates::Get("ImpactWorldFX");
    sc->impactHumanFX = Templates::Get("ImpactHumanFX");
    sc->fireMode = data.mode;
    sc->fireRate = data.fireRate;
    sc->giveDamageOf = data.damage;
    sc->useAmmoSystem = true;
    sc->magazineCapacity = data.magazine;
    sc->maxAmmo = data.reserve;
    sc->reloadTime = data.reloadTime;
    sc->ammoText = ammoLabel;
    // The left hand on the shared target (made with the player's rigs, at the gun's own place):
    // round the pistol's grip, on a rifle's fore-end.
    sc->leftHandTarget = ctx.player->transform()->Find("LeftHandTarget");
    sc->leftHandHint = ctx.player->transform()->Find("LeftHandHint");
    sc->leftHandTargetPosOffset = slot == 0 ? Vector3{-0.03f, -0.02f, -0.08f} : Vector3{-0.03f, -0.02f, 0.05f};
    // Seeds 7, 8 and 9 give each gun its own noise. The rifles' smaller decay leaves a longer tail
    // than the pistol's.
    sc->shotClip = MakeBurst(std::string(data.name) + "Shot", 0.18f, slot == 0 ? 30.0f : 22.0f, 7u + slot);
    // At 80% of the reload time the sound ends before the reload does: 1.12 s of 1.4 s for the
    // pistol.
    sc->reloadClip = MakeClicks(std::string(data.name) + "Reload", data.reloadTime * 0.8f);
    gun->SetActive(false);
    return gun;
}

void BuildShop(KodravaContext& ctx) {
    // The city's shop plot when there is one (the zone in front of the shop's building, which
    // lies towards +z), else a small shop 15 m ahead of the start.
    Vector3 at = ctx.playerStart + Vector3{0, -0.06f, 15};
    Vector3 zoneSize{7, 3, 7};
    // A zone with no width counts as no plot, and the defaults above stay in force.
    if (ctx.city && ctx.city->weaponShopZone.size.x > 0) {
        const CityBox& z = ctx.city->weaponShopZone;
        // The shop's origin sits at the bottom of the zone, because the heights below are measured
        // up from the ground.
        at = {z.center.x, z.min().y, z.center.z};
        zoneSize = z.size;
    }
    GameObject* shop = GameObject::Create("WeaponShopArea");
    shop->transform()->SetPosition(at);
    // With the default depth of 7 this is 2.9. The counter is 0.8 deep, so it spans 2.5 to 3.3 and
    // stays inside the zone's edge at 3.5.
    float front = zoneSize.z * 0.5f - 0.6f;  // the counter stands just inside the zone's far side
    if (!ctx.city) {
        MakeShape(PrimitiveType::Box, "ShopFloor", {0, 0.02f, 0}, {zoneSize.x, 0.04f, zoneSize.z},
                  {0.55f, 0.45f, 0.3f, 1}, shop->transform());
        MakeShape(PrimitiveType::Box, "Sign", {0, 3.2f, front + 0.7f}, {4, 0.8f, 0.1f}, {0.8f, 0.15f, 0.1f, 1},
                  shop->transform());
    }
    MakeShape(PrimitiveType::Box, "Counter", {0, 0.5f, front}, {5, 1, 0.8f}, {0.35f, 0.22f, 0.12f, 1},
              shop->transform());
    auto* zoneBox = shop->AddComponent<BoxCollider>();
    zoneBox->SetIsTrigger(true);
    // Raising the centre by half the height stands the trigger on the ground, from 0 to 3 with the
    // default size.
    zoneBox->SetCenter({0, zoneSize.y * 0.5f, 0});
    zoneBox->SetSize(zoneSize);
    // The trigger fills the whole zone, so it goes on the layer meant to be skipped by raycasts.
    shop->SetLayer(LayerMask::IgnoreRaycast);
    auto* zone = shop->AddComponent<ColliderAction>();
    zone->mainCamera = ctx.mainCamera;

    // The guns on display, one spot in front of each.
    GameObject* camObj = GameObject::Create("ShopCamera");
    auto* cam = camObj->AddComponent<Camera>();
    cam->fieldOfView = 40;
    cam->depth = 1;
    auto* browser = camObj->AddComponent<CameraPositionManager>();
    // Prices run parallel to kGuns: 100 for the pistol, 600 and 1200 for the rifles.
    const int prices[3] = {100, 600, 1200};
    for (int i = 0; i < 3; ++i) {
        // Centres the row on the counter, at x = -1.6, 0 and 1.6. The displays lie side-on, with
        // the gun's length along x, and rest just above the counter top at height 1.
        float x = (i - 1) * 1.6f;
        MakeShape(PrimitiveType::Box, std::string("Display") + kGuns[i].name, {x, 1.08f, front},
                  {kGuns[i].length, 0.12f, 0.08f}, {0.15f, 0.15f, 0.17f, 1}, shop->transform());
        GameObject* spot = GameObject::Create(std::string("ShopSpot") + std::to_string(i), shop->transform());
        spot->transform()->SetLocalPosition({x, 1.5f, front - 1.3f});
        // The direction is the display's place minus the spot's: 1.08 - 1.5 = -0.42 down and 1.3
        // forward. Change it together with either position, or the view will miss the gun.
        spot->transform()->SetLocalRotation(Quaternion::LookRotation(Vector3{0, -0.42f, 1.3f}.normalized()));
        // Positions and items are filled in the same order, so entry i of one belongs to entry i
        // of the other.
        browser->cameraPositions.push_back(spot->transform());
        browser->items.push_back({i, prices[i]});
    }
    zone->secondaryCamera = camObj;

    if (Transform* hud = ctx.hudRoot) {
        Text* prompt = MakeText(hud, "ShopPrompt", "Open Weapon Shop", {0.5f, 0}, {0, 230}, {700, 70}, 44);
        Text* price = MakeText(hud, "ShopPrice", "", {0.5f, 1}, {0, -140}, {700, 80}, 56, TextAlign::MiddleCenter,
                               {1, 0.9f, 0.4f, 1});
        zone->buttonText = prompt;
        // The price label goes to both components: the zone gets its GameObject, the browser the
        // Text.
        zone->priceText = price->gameObject();
        browser->priceText = price;
        if (ctx.hub->useMobileInputs) {  // on-screen buttons exist only in touch mode
            Button* b = MakeButton(hud, "WeaponShopButton", "Shop", {0.5f, 0}, {0, 330}, {220, 100}, nullptr);
            b->gameObject()->AddComponent<OnScreenButton>("WeaponShop");
            zone->weaponShopButton = b->gameObject();
        }
    }
}

}  // namespace

// Has to run before BuildWeapons, which looks both effects up by name.
void RegisterWeaponTemplates() {
    Templates::Register("ImpactWorldFX", MakeWorldImpact);
    Templates::Register("ImpactHumanFX", MakeHumanImpact);
}

void BuildWeapons(KodravaContext& ctx) {
    Text* ammo = nullptr;
    if (ctx.hudRoot)
        ammo = MakeText(ctx.hudRoot, "AmmoText", "", {1, 1}, {-190, -230}, {300, 60}, 40, TextAlign::MiddleCenter);
    // Pointers to the hub's own references let the loop fill them in slot order, matching kGuns.
    Ref<GameObject>* slots[3] = {&ctx.hub->Gun1GameObject, &ctx.hub->Gun2GameObject, &ctx.hub->Gun3GameObject};
    for (int i = 0; i < 3; ++i) *slots[i] = BuildGun(ctx, i, ammo);
    BuildShop(ctx);
}

}  // namespace kd::content
