// The gameplay scene "Kodrava", made by its builders (see kodrava/KodravaBuilders.h).
#include "ads/InterstitialTimer.h"
#include "content/Build.h"
#include "platform/app/Application.h"
#include "content/kodrava/KodravaBuilders.h"
#include "core/GameManager.h"

namespace kd::content {
namespace {

constexpr Vector2 kCenter{0.5f, 0.5f};

GameObject* Group(Transform* parent, const std::string& name) { return MakePanel(parent, name); }

void BuildHud(KodravaContext& ctx) {
    GameManager* hub = ctx.hub;
    Transform* root = ctx.hudRoot;
    MakeImage(root, "MoneyBack", {1, 1}, {-190, -60}, {320, 80}, {0, 0, 0, 0.45f});
    hub->playerMoneyText = MakeText(root, "MoneyText", "\u20B9150", {1, 1}, {-190, -60}, {300, 80}, 50,
                                    TextAlign::MiddleCenter, {0.5f, 1, 0.5f, 1});
    auto icon = [&](const char* name, Color c, float x) {
        Image* img = MakeImage(root, name, {1, 1}, {x, -150}, {90, 90}, c);
        return img->gameObject();
    };
    hub->fistImage = icon("FistImage", {0.9f, 0.75f, 0.6f, 0.9f}, -100);
    hub->gun1Image = icon("Gun1Image", {0.5f, 0.5f, 0.55f, 0.9f}, -100);
    hub->gun2Image = icon("Gun2Image", {0.35f, 0.4f, 0.3f, 0.9f}, -100);
    hub->gun3Image = icon("Gun3Image", {0.25f, 0.25f, 0.3f, 0.9f}, -100);

    // The control groups. Their on-screen buttons exist only in touch mode; in desktop mode the
    // groups are empty and the keyboard, mouse and gamepad drive.
    bool touch = hub->useMobileInputs;
    GameObject* player = Group(root, "PlayerControls");
    hub->PlayerControls = player;
    if (touch) {
        Button* jump = MakeButton(player->transform(), "JumpButton", "Jump", {1, 0}, {-160, 160}, {150, 150}, nullptr);
        jump->gameObject()->AddComponent<OnScreenButton>()->buttonName = "Jump";
        hub->JumpButton = jump->gameObject();
        Button* sprint = MakeButton(player->transform(), "SprintButton", "Run", {1, 0}, {-330, 110}, {130, 130}, nullptr);
        sprint->gameObject()->AddComponent<OnScreenButton>()->buttonName = "Sprint";
        hub->SprintButton = sprint->gameObject();
    }
    GameObject* car = Group(root, "CarControls");
    hub->CarControls = car;
    GameObject* shooting = Group(root, "ShootingControls");
    hub->ShootingControls = shooting;
    if (touch) {
        auto pad = [&](const char* name, const char* label, const char* button, Vector2 pos, float size) {
            Button* b = MakeButton(shooting->transform(), name, label, {1, 0}, pos, {size, size}, nullptr);
            b->gameObject()->AddComponent<OnScreenButton>()->buttonName = button;
        };
        pad("Fire", "Fire", "Fire", {-160, 340}, 150);
        pad("Reload", "R", "Reload", {-330, 300}, 110);
        MakeImage(shooting->transform(), "CrossHair", kCenter, {0, 0}, {24, 24}, {1, 1, 1, 0.8f});
        pad("Scope", "Aim", "Scope", {-480, 200}, 120);
    }
    GameObject* shop = Group(root, "ShopControls");
    hub->ShopControls = shop;
    for (GameObject* g : {car, shooting, shop}) g->SetActive(false);
}

void BuildKodrava(Scene&) {
    KodravaContext ctx;
    GameObject* hubObj = GameObject::Create("GameManager");
    ctx.hub = hubObj->AddComponent<GameManager>();
    ctx.hub->useMobileInputs = Application::touchMode();
    ctx.hudRoot = MakeCanvas("HUD", 10)->transform();

    BuildCity(ctx);
    BuildPlayer(ctx);
    BuildWeapons(ctx);
    BuildHud(ctx);
    BuildOverlays(ctx);
    BuildVehicles(ctx);

    GameObject::Create("InterstitialTimer")->AddComponent<InterstitialTimer>();
}

}  // namespace

KD_REGISTER_SCENE("Kodrava", BuildKodrava);
}  // namespace kd::content
