// The gameplay scene "Kodrava", made by its builders (see kodrava/KodravaBuilders.h).
#include "ads/InterstitialTimer.h"
#include "content/AdsService.h"
#include "content/Build.h"
#include "content/KodravaGame.h"
#include "content/SoakRoundStart.h"
#include "content/kodrava/KodravaBuilders.h"
#include "content/kodrava/PhoneBuilder.h"
#include "core/GameManager.h"
#include "core/MobileFrameRate.h"
#include "platform/app/Application.h"
#include "player/InputManager.h"

namespace kd::content {
namespace {

constexpr Vector2 kCenter{0.5f, 0.5f};

GameObject* Group(Transform* parent, const std::string& name) { return MakePanel(parent, name); }

// A piece of an icon's picture: a plain rectangle that lets taps through to the icon.
void Piece(Transform* icon, Vector2 pos, Vector2 size, Color c) {
    MakeImage(icon, "Piece", kCenter, pos, size, c)->raycastTarget = false;
}

// The weapon icons: a dark tile with the fist or the gun drawn on it from rectangles.
GameObject* WeaponIcon(Transform* root, const char* name, int kind) {
    Image* tile = MakeImage(root, name, {1, 1}, {-100, -150}, {90, 90}, {0, 0, 0, 0.45f});
    Transform* t = tile->transform();
    const Color skin{0.9f, 0.72f, 0.55f, 1}, dark{0.55f, 0.4f, 0.3f, 1};
    const Color metal{0.78f, 0.8f, 0.85f, 1}, wood{0.6f, 0.42f, 0.25f, 1};
    switch (kind) {
        case 0:  // a fist seen from the front: knuckles over the folded fingers, thumb across
            for (int i = 0; i < 4; ++i) Piece(t, {-18.0f + 12.0f * i, 14}, {11, 14}, skin);
            Piece(t, {0, -4}, {48, 24}, skin);
            Piece(t, {-4, -8}, {30, 8}, dark);
            Piece(t, {0, -28}, {28, 16}, skin);
            break;
        case 1:  // a pistol: slide, grip and trigger guard
            Piece(t, {6, 12}, {60, 14}, metal);
            Piece(t, {-14, -10}, {16, 32}, metal);
            Piece(t, {0, -2}, {12, 6}, metal);
            break;
        default: {  // a rifle: barrel, stock, magazine and grip; the second one carries a scope
            Piece(t, {6, 8}, {72, 10}, metal);
            Piece(t, {-31, 2}, {20, 18}, wood);
            Piece(t, {10, -10}, {10, 22}, metal);
            Piece(t, {-10, -8}, {8, 16}, metal);
            if (kind == 3) Piece(t, {4, 20}, {30, 8}, metal);
            break;
        }
    }
    return tile->gameObject();
}

// An on-screen stick: a round-ish pad with a handle that follows the finger.
Joystick* MakeJoystick(Transform* parent, const char* name, Vector2 anchor, Vector2 pos, float size) {
    Image* pad = MakeImage(parent, name, anchor, pos, {size, size}, {1, 1, 1, 0.18f});
    Image* handle = MakeImage(pad->transform(), "Handle", kCenter, {0, 0}, {size * 0.4f, size * 0.4f}, {1, 1, 1, 0.5f});
    handle->raycastTarget = false;
    auto* stick = pad->gameObject()->AddComponent<Joystick>();
    stick->handle = handle->gameObject()->GetComponent<RectTransform>();
    stick->deadZone = 0.05f;
    return stick;
}

void BuildHud(KodravaContext& ctx) {
    GameManager* hub = ctx.hub;
    Transform* root = ctx.hudRoot;
    MakeImage(root, "MoneyBack", {1, 1}, {-190, -60}, {320, 80}, {0, 0, 0, 0.45f});
    hub->playerMoneyText = MakeText(root, "MoneyText", "\u20B9150", {1, 1}, {-190, -60}, {300, 80}, 50,
                                    TextAlign::MiddleCenter, {0.5f, 1, 0.5f, 1});
    hub->fistImage = WeaponIcon(root, "FistImage", 0);
    hub->gun1Image = WeaponIcon(root, "Gun1Image", 1);
    hub->gun2Image = WeaponIcon(root, "Gun2Image", 2);
    hub->gun3Image = WeaponIcon(root, "Gun3Image", 3);

    // The control groups. Their on-screen controls exist only in touch mode; in desktop mode the
    // keyboard, mouse and gamepad drive, and the shooting group holds only the aim mark.
    bool touch = hub->useMobileInputs;
    GameObject* player = Group(root, "PlayerControls");
    hub->PlayerControls = player;
    if (touch) {
        // The sticks (positions of the corner nearest the anchor): movement bottom-left, centred
        // 300 px in from the corner; looking bottom-right, inside the look drag area, left of
        // the jump and sprint buttons.
        Joystick* move = MakeJoystick(player->transform(), "MovementJoystick", {0, 0}, {140, 140}, 320);
        Joystick* look = MakeJoystick(player->transform(), "CameraJoystick", {1, 0}, {-560, 200}, 240);
        // The input layer the player part made reads them.
        if (Scene* scene = ctx.player ? ctx.player->scene() : nullptr)
            for (GameObject* g : scene->GetRootGameObjects())
                if (InputManager* input = g->GetComponent<InputManager>()) {
                    input->movementJoystick = move;
                    input->cameraJoystick = look;
                }
        Button* jump = MakeButton(player->transform(), "JumpButton", "Jump", {1, 0}, {-160, 160}, {150, 150}, nullptr);
        jump->gameObject()->AddComponent<OnScreenButton>()->buttonName = "Jump";
        hub->JumpButton = jump->gameObject();
        Button* sprint =
            MakeButton(player->transform(), "SprintButton", "Run", {1, 0}, {-330, 110}, {130, 130}, nullptr);
        sprint->gameObject()->AddComponent<OnScreenButton>()->buttonName = "Sprint";
        hub->SprintButton = sprint->gameObject();
        // The weapon change, beside the weapon icon; it stays while driving, as the change does.
        Button* change = MakeButton(root, "RifleChange", "Gun", {1, 1}, {-210, -150}, {100, 90}, nullptr);
        change->gameObject()->AddComponent<OnScreenButton>("RifleChange");
    }
    GameObject* car = Group(root, "CarControls");
    hub->CarControls = car;
    GameObject* shooting = Group(root, "ShootingControls");
    hub->ShootingControls = shooting;
    auto pad = [&](const char* name, const char* label, const char* button, Vector2 pos, float size) {
        Button* b = MakeButton(shooting->transform(), name, label, {1, 0}, pos, {size, size}, nullptr);
        b->gameObject()->AddComponent<OnScreenButton>()->buttonName = button;
    };
    if (touch) {
        pad("Fire", "Fire", "Fire", {-160, 340}, 150);
        pad("Reload", "R", "Reload", {-330, 300}, 110);
    }
    // The aim mark: a small cross at the centre, shown while aiming.
    Image* cross = MakeImage(shooting->transform(), "CrossHair", kCenter, {0, 0}, {36, 36}, Color::clear());
    cross->raycastTarget = false;
    Piece(cross->transform(), {0, 0}, {36, 4}, {1, 1, 1, 0.85f});
    Piece(cross->transform(), {0, 0}, {4, 36}, {1, 1, 1, 0.85f});
    if (touch) pad("Scope", "Aim", "Scope", {-480, 200}, 120);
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
    BuildMetro(ctx);
    BuildTraffic(ctx);
    BuildPedestrians(ctx);
    BuildJobs(ctx);
    BuildPolice(ctx);
    BuildPhone(ctx);

    GameObject::Create("InterstitialTimer")->AddComponent<InterstitialTimer>();
    // The soak's rounds start where the first one did (a button only its script presses).
    GameObject::Create("SoakRoundStart")->AddComponent<SoakRoundStart>();
    // The frame rate is asked for here too: the city can be the first scene (--scene Kodrava).
    GameObject::Create("FrameRate")->AddComponent<MobileFrameRate>();
    // Started straight in the city (no front end), the game makes its ads service here.
    EnsureAdsService();
}

}  // namespace

void RegisterKodravaScene() { SceneManager::Register("Kodrava", BuildKodrava); }
}  // namespace kd::content
