// The pause menu, the full-screen map and the other overlays.
#include "content/Build.h"
#include "content/city/CityLayout.h"
#include "content/kodrava/KodravaBuilders.h"
#include "core/GameManager.h"
#include "core/MapTap.h"
#include "core/MapUI.h"
#include "core/PauseMenu.h"
#include "core/PlayerFollow.h"
#include "platform/render/Camera.h"

namespace kd::content {
namespace {

constexpr Vector2 kCenter{0.5f, 0.5f};

void BuildPauseMenu(KodravaContext& ctx, Transform* canvas) {
    GameObject* holder = GameObject::Create("PauseMenu");
    PauseMenu* menu = holder->AddComponent<PauseMenu>();
    Ref<PauseMenu> ref = menu;

    GameObject* panel = MakePanel(canvas, "PausePanel", {0, 0, 0, 0.7f});
    MakeText(panel->transform(), "PauseTitle", "Paused", kCenter, {0, 260}, {800, 120}, 90);
    auto button = [&](const char* name, const char* label, float y, void (PauseMenu::*fn)()) {
        MakeButton(panel->transform(), name, label, kCenter, {0, y}, {520, 110}, [ref, fn] {
            if (PauseMenu* m = ref.get()) (m->*fn)();
        });
    };
    button("ResumeButton", "Resume", 80, &PauseMenu::Resume);
    button("RestartButton", "Restart", -60, &PauseMenu::RestartGame);
    button("MainMenuButton", "Main Menu", -200, &PauseMenu::MainMenu);
    panel->SetActive(false);
    menu->pauseMenuUI = panel;
    if (ctx.hudRoot) {
        menu->otherUI = ctx.hudRoot->gameObject();
        // The touch pause button; desktop play pauses with Escape.
        if (ctx.hub && ctx.hub->useMobileInputs) {
            // Left of the money label (positions are of the top-right corner).
            Button* pause = MakeButton(ctx.hudRoot, "PauseButton", "II", {1, 1}, {-540, -40}, {90, 90}, nullptr);
            pause->gameObject()->AddComponent<OnScreenButton>("Pause");
        }
    }
}

// The minimap's picture: the whole city seen from above (north up), its water and its roads,
// drawn from rectangles inside the map button. Straight roads along an axis are one rectangle;
// others are dotted along their line.
void DrawCityMiniature(Transform* mini, const CityLayout& city, float pixels) {
    if (city.size <= 0) return;
    const float k = pixels / city.size;
    auto toMap = [&](Vector3 p) { return Vector2{p.x * k, p.z * k}; };
    auto piece = [&](Vector2 at, Vector2 size, Color c) {
        MakeImage(mini, "MapPiece", kCenter, at, size, c)->raycastTarget = false;
    };
    for (const CityWater& w : city.water) {
        Vector2 a = toMap(w.min), b = toMap(w.max);
        piece((a + b) * 0.5f, {Mathf::Abs(b.x - a.x), Mathf::Abs(b.y - a.y)}, {0.2f, 0.45f, 0.8f, 0.9f});
    }
    const Color road{0.85f, 0.85f, 0.8f, 0.9f};
    const float thick = 3;
    for (const CityRoad& r : city.roads)
        for (size_t i = 1; i < r.points.size(); ++i) {
            Vector2 a = toMap(r.points[i - 1]), b = toMap(r.points[i]);
            Vector2 d = b - a;
            if (Mathf::Abs(d.x) < 1 || Mathf::Abs(d.y) < 1) {
                piece((a + b) * 0.5f, {Mathf::Max(Mathf::Abs(d.x), thick), Mathf::Max(Mathf::Abs(d.y), thick)}, road);
                continue;
            }
            int dots = Mathf::Max(1, static_cast<int>(d.magnitude() / (thick * 1.5f)));
            for (int j = 0; j <= dots; ++j) piece(a + d * (static_cast<float>(j) / dots), {thick, thick}, road);
        }
}

void BuildMap(KodravaContext& ctx, Transform* canvas) {
    // The camera that draws the city from above, kept over the player or the driven vehicle.
    GameObject* camObj = GameObject::Create("MapCamera");
    camObj->transform()->SetPositionAndRotation(ctx.playerStart + Vector3{0, 220, 0}, Quaternion::Euler(90, 0, 0));
    auto* cam = camObj->AddComponent<Camera>();
    cam->fieldOfView = 50;
    cam->nearClipPlane = 1;
    cam->farClipPlane = 600;
    cam->depth = 10;  // over the player camera; the map panel's frame is drawn over it
    auto* follow = camObj->AddComponent<PlayerFollow>();
    if (ctx.player) follow->playerTransform = ctx.player->transform();
    follow->onFootOffset = {0, 220, 0};
    follow->inVehicleOffset = {0, 220, 0};

    GameObject* mapObj = MakePanel(canvas, "MapUI");
    MapUI* map = mapObj->AddComponent<MapUI>();
    Ref<MapUI> ref = map;
    GameObject* full = MakePanel(mapObj->transform(), "FullMap");
    full->AddComponent<Canvas>();
    // A frame around the view and a catcher that takes taps on the map.
    MakeImage(full->transform(), "FullMapView", kCenter, {0, 0}, {1920, 1080}, {1, 1, 1, 0.02f});
    MakeImage(full->transform(), "FrameTop", {0.5f, 1}, {0, -40}, {1920, 80}, {0.05f, 0.07f, 0.1f, 0.9f});
    MakeText(full->transform(), "MapTitle", "Map", {0.5f, 1}, {0, -40}, {600, 80}, 54);
    MakeImage(full->transform(), "PlayerMarker", kCenter, {0, 0}, {26, 26}, {1, 0.3f, 0.1f, 1});
    MakeButton(full->transform(), "CloseMapButton", "X", {1, 1}, {-60, -40}, {90, 70}, [ref] {
        if (MapUI* m = ref.get()) m->Close();
    });
    map->fullMapRoot = full;
    map->fullMapCamera = camObj;
    if (ctx.hudRoot) {
        map->uiToHide.push_back(ctx.hudRoot->gameObject());
        Image* mini = MakeImage(ctx.hudRoot, "MiniMap", {0, 1}, {130, -130}, {200, 200}, {0.2f, 0.3f, 0.25f, 0.85f});
        if (ctx.city) DrawCityMiniature(mini->transform(), *ctx.city, 200);
        MakeImage(mini->transform(), "MiniMapLabelBack", {0.5f, 0}, {0, 0}, {200, 40}, {0, 0, 0, 0.5f})->raycastTarget =
            false;
        MakeText(mini->transform(), "MiniMapLabel", "MAP", {0.5f, 0}, {0, 0}, {200, 40}, 30);
        mini->gameObject()->AddComponent<MapTap>()->mapUI = map;
    }
}

// The touch buttons of the weapon shop's view (previous, buy, next), in the hub's shop group,
// which the HUD makes before the overlays.
void BuildShopButtons(KodravaContext& ctx) {
    GameObject* group = ctx.hub ? ctx.hub->ShopControls.get() : nullptr;
    if (!group || !ctx.hub->useMobileInputs) return;
    struct B {
        const char* name;
        const char* label;
        const char* button;
        float x;
    } buttons[] = {{"ShopPrevious", "<", "P", -300}, {"ShopBuy", "Buy", "B", 0}, {"ShopNext", ">", "N", 300}};
    for (const B& b : buttons)
        MakeButton(group->transform(), b.name, b.label, {0.5f, 0}, {b.x, 120}, {200, 110}, nullptr)
            ->gameObject()
            ->AddComponent<OnScreenButton>(b.button);
}

}  // namespace

void BuildOverlays(KodravaContext& ctx) {
    GameObject* canvas = MakeCanvas("Overlays", 50);
    BuildMap(ctx, canvas->transform());
    BuildPauseMenu(ctx, canvas->transform());
    BuildShopButtons(ctx);
}

}  // namespace kd::content
