// The gameplay scene "Kodrava": the ground, the player with the game state and its HUD.
// The city fills it in as the streets, traffic and the rest are built.
#include "ads/InterstitialTimer.h"
#include "camera/CameraManager.h"
#include "content/Build.h"
#include "core/GameManager.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/RenderSettings.h"
#include "player/InputManager.h"

namespace kd::content {
namespace {

constexpr Vector2 kCenter{0.5f, 0.5f};

GameObject* Group(Transform* parent, const std::string& name) { return MakePanel(parent, name); }

void BuildHud(GameManager* hub) {
    GameObject* canvas = MakeCanvas("HUD", 10);
    Transform* root = canvas->transform();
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

    // Touch control groups (shown only in touch mode).
    GameObject* player = Group(root, "PlayerControls");
    hub->PlayerControls = player;
    hub->JumpButton = MakeButton(player->transform(), "JumpButton", "Jump", {1, 0}, {-160, 160}, {150, 150}, nullptr)
                          ->gameObject();
    hub->SprintButton =
        MakeButton(player->transform(), "SprintButton", "Run", {1, 0}, {-330, 110}, {130, 130}, nullptr)->gameObject();
    GameObject* car = Group(root, "CarControls");
    hub->CarControls = car;
    GameObject* shooting = Group(root, "ShootingControls");
    hub->ShootingControls = shooting;
    MakeButton(shooting->transform(), "Fire", "Fire", {1, 0}, {-160, 340}, {150, 150}, nullptr);
    MakeButton(shooting->transform(), "Reload", "R", {1, 0}, {-330, 300}, {110, 110}, nullptr);
    MakeImage(shooting->transform(), "CrossHair", kCenter, {0, 0}, {24, 24}, {1, 1, 1, 0.8f});
    MakeButton(shooting->transform(), "Scope", "Aim", {1, 0}, {-480, 200}, {120, 120}, nullptr);
    GameObject* shop = Group(root, "ShopControls");
    hub->ShopControls = shop;
    for (GameObject* g : {car, shooting, shop}) g->SetActive(false);
}

void BuildKodrava(Scene&) {
    RenderSettings::fog = true;
    RenderSettings::fogColor = {0.75f, 0.8f, 0.85f, 1};
    RenderSettings::fogStartDistance = 120;
    RenderSettings::fogEndDistance = 600;

    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->SetRotation(Quaternion::Euler(50, -30, 0));
    sun->AddComponent<Light>();

    GameObject* ground = MakeShape(PrimitiveType::Plane, "Ground", {0, 0, 0}, {100, 1, 100}, {0.42f, 0.5f, 0.33f, 1});
    ground->SetLayer(LayerMask::Ground);

    GameObject* player = GameObject::Create("Player");
    player->SetTag("Player");
    player->SetLayer(LayerMask::Player);
    player->transform()->SetPosition({0, 0.06f, 0});
    MakeShape(PrimitiveType::Capsule, "Body", {0, 0.9f, 0}, {0.6f, 0.9f, 0.6f}, {0.85f, 0.45f, 0.2f, 1},
              player->transform())
        ->SetLayer(LayerMask::Player);

    GameObject* input = GameObject::Create("InputManager");
    input->AddComponent<InputManager>();

    GameObject* camRig = GameObject::Create("CameraManager");
    camRig->AddComponent<CameraManager>();
    GameObject* camObj = GameObject::Create("Main Camera", camRig->transform());
    camObj->SetTag("MainCamera");
    camObj->transform()->SetLocalPosition({0, 3, -6});
    camObj->transform()->SetLocalRotation(Quaternion::Euler(15, 0, 0));
    camObj->AddComponent<Camera>()->farClipPlane = 700;

    GameObject* hubObj = GameObject::Create("GameManager");
    auto* hub = hubObj->AddComponent<GameManager>();
    hub->playerGameObject = player->transform();
    const char* gunNames[3] = {"Pistol", "Rifle", "Rifle2"};
    Ref<GameObject>* slots[3] = {&hub->Gun1GameObject, &hub->Gun2GameObject, &hub->Gun3GameObject};
    for (int i = 0; i < 3; ++i) {
        GameObject* gun = MakeShape(PrimitiveType::Box, gunNames[i], {0.35f, 1.1f, 0.4f},
                                    {0.08f, 0.12f, i == 0 ? 0.25f : 0.7f}, {0.15f, 0.15f, 0.17f, 1},
                                    player->transform());
        gun->SetActive(false);
        *slots[i] = gun;
    }
    BuildHud(hub);

    GameObject::Create("InterstitialTimer")->AddComponent<InterstitialTimer>();
}

}  // namespace

KD_REGISTER_SCENE("Kodrava", BuildKodrava);
}  // namespace kd::content
