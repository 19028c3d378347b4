/*
 * Builds the player's mobile phone out of objects and components, and adds a report section that
 * tells its state. BuildPhone puts the arm rig and the restriction tracker on the player, then
 * makes the vehicle spawner, the toast and the keypad panel, and joins them by their fields. A
 * digit key calls the dial, which holds the table of codes along with the spawner and the toast;
 * the panel holds the player's systems and the hand animator. The tracker is shared by spawner and
 * panel, the toast by dial and panel.
 */
#include "content/kodrava/PhoneBuilder.h"

#include <string>

#include "camera/CameraManager.h"
#include "content/Build.h"
#include "content/kodrava/KodravaBuilders.h"
#include "core/GameManager.h"
#include "phone/CheatRestrictedArea.h"
#include "phone/CheatRestrictionTracker.h"
#include "phone/MobilePhoneDial.h"
#include "phone/MobilePhonePanel.h"
#include "phone/MobilePhoneToast.h"
#include "phone/PhoneHandAnimator.h"
#include "phone/PhoneKeyBridge.h"
#include "phone/VehicleCheatSpawner.h"
#include "platform/anim/HumanoidBody.h"
#include "platform/anim/Rig.h"
#include "platform/anim/TwoBoneIKConstraint.h"
#include "platform/app/Report.h"
#include "platform/ui/Ui.h"
#include "player/InputManager.h"
#include "player/PlayerMovement.h"
#include "player/SwimSystem.h"
#include "vehicles/CarInteraction.h"

namespace kd::content {

namespace {

// The cheat codes (also in the README).
constexpr const char* kCarCode = "7777";
constexpr const char* kRickshawCode = "3333";
constexpr const char* kMotorbikeCode = "5555";

// A top-level object of the scene being built (the scene-wide look-ups see it only once the scene
// runs).
GameObject* Root(Scene& scene, const std::string& name) {
    // The first match wins when two top-level objects have the same name; nested objects are not
    // searched.
    for (GameObject* g : scene.GetRootGameObjects())
        if (g->name() == name) return g;
    return nullptr;
}

// Marks the direct children of "NoCheatAreas" only. A child that already has the component is
// passed over, so a second run adds nothing.
void MarkNoCheatAreas(Scene& scene) {
    GameObject* areas = Root(scene, "NoCheatAreas");
    if (!areas) return;
    for (Transform* child : areas->transform()->children())
        if (!child->GetComponent<CheatRestrictedArea>()) child->gameObject()->AddComponent<CheatRestrictedArea>();
}

// The right hand's rig: a two-bone constraint on the right arm whose target moves between a
// pocket at the right hip and a hold before the chest, and the phone in the hand.
PhoneHandAnimator* BuildHand(GameObject* player) {
    // A player without a humanoid body still gets a rig and an animator, but the constraint's
    // three bones stay unset and the phone model hangs on the moving target instead.
    auto* body = player->GetComponentInChildren<HumanoidBody>();
    GameObject* rigObj = GameObject::Create("PhoneArmRig", player->transform());
    auto* rig = rigObj->AddComponent<Rig>();
    // At zero weight the rig leaves the arm to the ordinary animation until the weight is raised.
    rig->weight = 0;
    GameObject* pocket = GameObject::Create("PhonePocketTarget", player->transform());
    // Positions are local to the player, so the targets turn with it. From pocket to hold the hand
    // goes 0.10 inwards, 0.30 up and 0.36 forward.
    pocket->transform()->SetLocalPosition({0.22f, 0.92f, 0.02f});
    GameObject* hold = GameObject::Create("PhoneHoldTarget", player->transform());
    hold->transform()->SetLocalPosition({0.12f, 1.22f, 0.38f});
    GameObject* hint = GameObject::Create("PhoneElbowHint", player->transform());
    // Out to the right and a little behind, so that the elbow bends away from the body.
    hint->transform()->SetLocalPosition({0.5f, 1.0f, -0.2f});
    // The constraint follows this separate object, which leaves the pocket and hold points fixed
    // as the two ends of the movement.
    GameObject* target = GameObject::Create("PhoneHandTarget", player->transform());
    auto* ik = GameObject::Create("RightArmPhoneIK", rigObj->transform())->AddComponent<TwoBoneIKConstraint>();
    ik->target = target->transform();
    ik->hint = hint->transform();
    // Only the target's position steers the hand; its rotation is not copied.
    ik->targetRotationWeight = 0;
    Transform* handBone = nullptr;
    if (body) {
        ik->root = body->bone(HumanBone::RightUpperArm);
        ik->mid = body->bone(HumanBone::RightLowerArm);
        ik->tip = handBone = body->bone(HumanBone::RightHand);
    }
    GameObject* model = MakeShape(PrimitiveType::Box, "PhoneModel", {0, -0.06f, 0.03f}, {0.075f, 0.15f, 0.012f},
                                  {0.08f, 0.08f, 0.1f, 1}, handBone ? handBone : target->transform());
    model->SetActive(false);
    auto* hand = player->AddComponent<PhoneHandAnimator>();
    hand->phoneRig = rig;
    hand->phone3DModel = model;
    hand->pocketTarget = pocket->transform();
    hand->holdTarget = hold->transform();
    hand->ikTarget = target->transform();
    return hand;
}

// The default size leaves gaps in the keypad: columns are 135 apart for a width of 120, rows 110
// apart for a height of 96. No click handler is set here, so the caller connects the key.
Button* Key(Transform* panel, const std::string& name, const std::string& label, Vector2 pos,
            Vector2 size = {120, 96}) {
    return MakeButton(panel, name, label, {0.5f, 0.5f}, pos, size, nullptr);
}

}  // namespace

// Does nothing without a player that is already in a scene. The "InputManager" and
// "CarInteraction" root objects must exist before this runs, or the panel's references to them
// stay unset.
void BuildPhone(KodravaContext& ctx) {
    GameObject* player = ctx.player;
    if (!player) return;
    if (!player->scene()) return;
    Scene& scene = *player->scene();
    MarkNoCheatAreas(scene);

    auto* tracker = player->AddComponent<CheatRestrictionTracker>();
    PhoneHandAnimator* hand = BuildHand(player);

    GameObject* spawnerObj = GameObject::Create("VehicleCheatSpawner");
    auto* spawner = spawnerObj->AddComponent<VehicleCheatSpawner>();
    spawner->player = player->transform();
    if (ctx.mainCamera) spawner->cameraTransform = ctx.mainCamera->transform();
    spawner->restrictionTracker = tracker;
    // The two masks have no layer in common, so the ground a vehicle is placed on does not also
    // match as an obstacle.
    spawner->groundMask = LayerMask::GetMask({"Ground"});
    spawner->obstacleMask = LayerMask::GetMask({"Default", "Water", "Building", "Car", "NPC", "Player"});
    // The cheat vehicles' origins are at tyre contact: the spawner's 0.05 m lift puts their wheels
    // just clear of the ground.
    // The camera stands about 5 m behind the player: the car comes 5 to 6 m ahead of the player.
    spawner->forwardDistance = 11;

    // The phone canvas draws above the HUD in both modes.
    GameObject* canvas = MakeCanvas("PhoneCanvas", 20);
    Transform* c = canvas->transform();
    // A child of the canvas, not of the panel, so a message does not move or disappear with the
    // phone.
    GameObject* toastObj = MakeRect(c, "PhoneToast", {0.5f, 0}, {0, 170}, {900, 70});
    auto* toast = toastObj->AddComponent<MobilePhoneToast>();
    toast->label = MakeText(toastObj->transform(), "PhoneToastText", "", {0.5f, 0.5f}, {0, 0}, {900, 70}, 34);

    // Children are placed from the panel's centre, so they must stay within 380 up or down: the
    // input field reaches 340, the bottom buttons -330.
    GameObject* root = MakeRect(c, "PhonePanel", {0.8f, 0.5f}, {0, 0}, {460, 760});
    auto* bg = root->AddComponent<Image>();
    bg->color = {0.05f, 0.06f, 0.09f, 0.95f};
    Transform* r = root->transform();
    GameObject* fieldObj = MakeRect(r, "PhoneInput", {0.5f, 0.5f}, {0, 300}, {400, 80});
    fieldObj->AddComponent<Image>()->color = {0.9f, 0.92f, 0.95f, 1};
    auto* field = fieldObj->AddComponent<InputField>();
    field->textComponent = MakeText(fieldObj->transform(), "Text", "", {0.5f, 0.5f}, {0, 0}, {380, 70}, 44,
                                    TextAlign::MiddleCenter, {0.05f, 0.05f, 0.08f, 1});
    field->readOnly = true;

    // Dial and panel must share one object, because the report finds the dial through the panel.
    auto* dial = root->AddComponent<MobilePhoneDial>();
    auto* panel = root->AddComponent<MobilePhonePanel>();
    auto* bridge = canvas->AddComponent<PhoneKeyBridge>();
    // Starts on key 1, with the same centre, and stands out 6 units on each side of it.
    GameObject* highlightObj = MakeRect(r, "PhoneHighlight", {0.5f, 0.5f}, {-135, 170}, {132, 108});
    highlightObj->AddComponent<Image>()->color = {1, 0.8f, 0.2f, 0.45f};
    bridge->highlight = highlightObj->GetComponent<RectTransform>();

    // 1 2 3 / 4 5 6 / 7 8 9 / Clear 0 Call
    const float xs[3] = {-135, 0, 135};
    const float ys[4] = {170, 60, -50, -160};
    // Digit 6, for example, gives i = 5: column 2 and row 1, so it stands at (135, 60).
    for (int d = 1; d <= 9; ++d) {
        int i = d - 1;
        std::string digit = std::to_string(d);
        Button* b = Key(r, "Key" + digit, digit, {xs[i % 3], ys[i / 3]});
        // The digit is captured by value, since the string ends with this pass of the loop.
        b->onClick.Subscribe([dial, digit] { dial->PressKey(digit); });
        bridge->keys[i] = b;
    }
    Button* zero = Key(r, "Key0", "0", {xs[1], ys[3]});
    zero->onClick.Subscribe([dial] { dial->PressKey("0"); });
    // The bridge's slots follow the reading order on screen, not the digits: 0 to 8 hold keys 1 to
    // 9, then come Clear, zero and Call.
    bridge->keys[10] = zero;
    dial->clearButton = bridge->keys[9] = Key(r, "ClearButton", "C", {xs[0], ys[3]});
    dial->callButton = bridge->keys[11] = Key(r, "CallButton", "Call", {xs[2], ys[3]});
    // Close and Cheats go to the dial only and have no slot in the bridge.
    dial->closeButton = Key(r, "CloseButton", "Close", {-100, -290}, {180, 80});
    dial->cheatsButton = Key(r, "CheatsButton", "Cheats", {100, -290}, {180, 80});

    dial->panel = panel;
    dial->inputField = field;
    dial->spawner = spawner;
    dial->toast = toast;
    // Each row holds the code, the vehicle's template and the toast's message. Templates are
    // looked up now, not when a code is dialled.
    dial->spawnCheats = {{kCarCode, Templates::Get("CheatCar"), "Car spawned."},
                         {kRickshawCode, Templates::Get("CheatAutoRickshaw"), "Auto-rickshaw spawned."},
                         {kMotorbikeCode, Templates::Get("CheatMotorbike"), "Motorbike spawned."}};
    // The videos of this game's cheats.
    dial->youtubeCheatsUrl = "https://www.youtube.com/results?search_query=Kodrava+phone+cheats";

    panel->phoneRoot = root->GetComponent<RectTransform>();
    if (GameObject* in = Root(scene, "InputManager")) panel->inputManager = in->GetComponent<InputManager>();
    panel->swimSystem = player->GetComponent<SwimSystem>();
    if (GameObject* ci = Root(scene, "CarInteraction")) panel->carInteraction = ci->GetComponent<CarInteraction>();
    panel->restrictionTracker = tracker;
    panel->toast = toast;
    if (ctx.cameraRig) panel->cameraManager = ctx.cameraRig->GetComponentInChildren<CameraManager>();
    panel->playerMovement = player->GetComponent<PlayerMovement>();
    panel->phoneHandAnimator = hand;
    bridge->panel = panel;
    bridge->dial = dial;
    // Copied from the panel, so this has to come after the panel's own look-up.
    bridge->inputManager = panel->inputManager;

    // In touch mode the HUD has the phone button.
    if (ctx.hub && ctx.hub->useMobileInputs && ctx.hudRoot) {
        Button* b = MakeButton(ctx.hudRoot, "PhoneButton", "Phone", {1, 1}, {-230, -260}, {110, 110}, nullptr);
        b->onClick.Subscribe([panel] { panel->Toggle(); });
        panel->openPhoneButton = b;
    }
}

// The panel is looked up afresh for each report, so no pointer is kept from one scene to the next.
// Without a panel the report gets no "phone" entry.
void RegisterPhoneReport() {
    Report::AddContributor("phone", [](Report::Json& j) {
        auto* panel = FindObjectOfType<MobilePhonePanel>();
        if (!panel) return;
        Report::Json phone;
        phone["open"] = panel->IsOpen();
        phone["panelY"] = panel->phoneRoot ? panel->phoneRoot->anchoredPosition.y : 0.0f;
        PhoneHandAnimator* hand = panel->phoneHandAnimator.get();
        phone["hand"] = hand ? hand->weight() : 0.0f;
        phone["modelShown"] = hand && hand->modelShown();
        phone["toast"] = panel->toast ? panel->toast->Current() : std::string();
        phone["restricted"] = panel->restrictionTracker && panel->restrictionTracker->IsRestricted();
        auto* dial = panel->GetComponent<MobilePhoneDial>();
        phone["typed"] = dial ? dial->current() : std::string();
        phone["freeUsed"] = dial ? dial->freeUsed() : 0;
        phone["waitingAd"] = dial && dial->waitingAd();
        Report::Json spawned = Report::Json::array();
        CarInteraction* ci = CarInteraction::Instance.get();
        if (dial && dial->spawner)
            for (const Ref<GameObject>& v : dial->spawner->spawned()) {
                // Empty references are skipped, so the array can be shorter than the spawner's
                // list.
                if (!v) continue;
                // Compares the objects themselves, not their names, as several spawned vehicles
                // may have the same name.
                auto in = [&](const std::vector<Ref<GameObject>>& list) {
                    for (const auto& c : list)
                        if (c.get() == v.get()) return true;
                    return false;
                };
                Vector3 p = v->transform()->position();
                // Without a CarInteraction instance both list flags are false, which then says
                // nothing about the vehicle itself.
                spawned.push_back({{"name", v->name()},
                                   {"position", {p.x, p.y, p.z}},
                                   {"inAllCars", ci && in(ci->allCars)},
                                   {"inEnterableCars", ci && in(ci->enterableCars)}});
            }
        phone["spawned"] = spawned;
        j["phone"] = phone;
    });
}

}  // namespace kd::content
