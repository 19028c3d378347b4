// The player on foot, the input layer and the player camera.
#include "camera/CameraManager.h"
#include "camera/DynamicFarClipByHeight.h"
#include "camera/TouchField.h"
#include "content/Build.h"
#include "content/PlayerAnimatorController.h"
#include "content/kodrava/KodravaBuilders.h"
#include "core/GameManager.h"
#include "platform/anim/Animator.h"
#include "platform/anim/HumanoidBody.h"
#include "platform/anim/MultiAimConstraint.h"
#include "platform/anim/Rig.h"
#include "platform/anim/TwoBoneIKConstraint.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Camera.h"
#include "player/AnimatorManager.h"
#include "player/HealthBar.h"
#include "player/HealthPickup.h"
#include "player/InputManager.h"
#include "player/PlayerAudioController.h"
#include "player/PlayerManager.h"
#include "player/PlayerMovement.h"
#include "player/Playertalk.h"
#include "player/ResetBool.h"
#include "player/ResetisJumping.h"
#include "player/SwimSystem.h"
#include "vehicles/Cinetouch.h"

namespace kd::content {
namespace {

// The body's capsule reaches this far below the player's origin, so the ground probe (a sphere
// 0.33 in radius, 0.18 above the origin) starts clear of the floor the player stands on.
constexpr float kFootGap = 0.2f;
constexpr float kBodyHeight = 1.8f;

AnimatorControllerPtr PlayerController() {
    PlayerAnimatorBehaviours b;
    b.resetBool = [](const std::string& name, bool status) { return std::make_unique<ResetBool>(name, status); };
    b.resetIsJumping = [] { return std::make_unique<ResetisJumping>(); };
    return MakePlayerAnimatorController(b);
}

// The city marks where health lies ("HealthPickups"); each mark becomes a pickup the player can touch.
void ArmHealthPickups(Scene* scene) {
    if (!scene) return;
    for (GameObject* root : scene->GetRootGameObjects()) {
        if (root->name() != "HealthPickups") continue;
        for (Transform* mark : root->transform()->children()) {
            auto* trigger = mark->gameObject()->AddComponent<SphereCollider>();
            trigger->SetIsTrigger(true);
            trigger->SetRadius(0.8f);
            trigger->SetCenter({0, 0.6f, 0});
            mark->gameObject()->AddComponent<HealthPickup>()->pickupSound = AudioClips::Get("health_pickup");
        }
    }
}

// The body's sounds and the idle talk: two sources for the steps and one-shots, one for the voice,
// and a head rig that turns the head towards a target in front of the face.
AudioSource* MakePlayerSource(GameObject* player, bool loop) {
    auto* s = player->AddComponent<AudioSource>();
    s->playOnAwake = false;
    s->loop = loop;
    s->spatialBlend = 0;
    return s;
}

std::vector<AudioClipPtr> Clips(std::initializer_list<const char*> names) {
    std::vector<AudioClipPtr> out;
    for (const char* n : names)
        if (AudioClipPtr c = AudioClips::Get(n)) out.push_back(c);
    return out;
}

void BuildPlayerVoice(GameObject* player) {
    auto* sounds = player->AddComponent<PlayerAudioController>();
    sounds->loopSource = MakePlayerSource(player, true);
    sounds->oneShotSource = MakePlayerSource(player, false);
    sounds->moveLoop = AudioClips::Get("footstep_concrete");
    sounds->sprintLoop = AudioClips::Get("footstep_sprint");
    sounds->jumpOneShot = AudioClips::Get("jump_takeoff");
    sounds->landOneShot = AudioClips::Get("land_thud");
    sounds->hitOneShot = AudioClips::Get("player_hit");
    sounds->deathHurtClips = Clips({"player_hurt_01", "player_hurt_02", "player_hurt_03"});
    sounds->deathFallingClip = AudioClips::Get("player_fall_01");

    GameObject* rigObj = GameObject::Create("HeadTalkRig", player->transform());
    auto* rig = rigObj->AddComponent<Rig>();
    rig->weight = 0;
    GameObject* target = GameObject::Create("HeadTalkTarget", player->transform());
    target->transform()->SetLocalPosition({0, 1.45f, 0.4f});
    auto* aim = GameObject::Create("HeadTalkAim", rigObj->transform())->AddComponent<MultiAimConstraint>();
    aim->sourceObjects.push_back({target->transform(), 1});
    if (auto* body = player->GetComponentInChildren<HumanoidBody>())
        aim->constrainedObject = body->bone(HumanBone::Head);
    auto* talk = player->AddComponent<Playertalk>();
    talk->voiceSource = MakePlayerSource(player, false);
    talk->headTalkRig = rig;
    talk->headLookTarget = target->transform();
    talk->dialogueClips = Clips({"player_idle_hi_01", "player_idle_hi_02", "player_idle_hi_03", "player_idle_hi_04"});
    talk->englishDialogueClips =
        Clips({"player_idle_en_01", "player_idle_en_02", "player_idle_en_03", "player_idle_en_04"});
}

// The constraints of the four aim rigs: the left hand on the gun's fore-end (the guns move the
// shared target and hint to their own grip), the right arm, the head and the spine turned towards
// the camera's aim point.
void BuildAimRigs(GameObject* player, Rig* const rigs[4], Transform* aimPoint) {
    auto* body = player->GetComponentInChildren<HumanoidBody>();
    if (!body) return;
    GameObject* target = GameObject::Create("LeftHandTarget", player->transform());
    target->transform()->SetLocalPosition({0.12f, 1.15f, 0.45f});
    GameObject* hint = GameObject::Create("LeftHandHint", player->transform());
    hint->transform()->SetLocalPosition({-0.45f, 0.9f, 0.1f});
    auto* grab = GameObject::Create("LeftHandIK", rigs[0]->transform())->AddComponent<TwoBoneIKConstraint>();
    grab->root = body->bone(HumanBone::LeftUpperArm);
    grab->mid = body->bone(HumanBone::LeftLowerArm);
    grab->tip = body->bone(HumanBone::LeftHand);
    grab->target = target->transform();
    grab->hint = hint->transform();
    grab->targetRotationWeight = 0;
    struct Aim {
        int rig;
        const char* name;
        HumanBone bone;
        Vector3 axis;
        float weight, limit;
    };
    // The arm's length runs down its bone; the head and spine face along +z.
    const Aim aims[] = {{1, "RightArmAim", HumanBone::RightUpperArm, Vector3::down(), 1, 120},
                        {2, "HeadAim", HumanBone::Head, Vector3::forward(), 1, 70},
                        {3, "SpineAim", HumanBone::Spine, Vector3::forward(), 0.5f, 40}};
    for (const Aim& a : aims) {
        auto* c = GameObject::Create(a.name, rigs[a.rig]->transform())->AddComponent<MultiAimConstraint>();
        c->constrainedObject = body->bone(a.bone);
        c->aimAxis = a.axis;
        c->weight = a.weight;
        c->minLimit = -a.limit;
        c->maxLimit = a.limit;
        if (aimPoint) c->sourceObjects.push_back({aimPoint, 1});
    }
}

}  // namespace

void BuildPlayer(KodravaContext& ctx) {
    int solid =
        (1 << LayerMask::Default) | (1 << LayerMask::Ground) | (1 << LayerMask::Building) | (1 << LayerMask::Car);

    // HUD: the health bar and the wasted label.
    GameObject* healthRoot = MakeRect(ctx.hudRoot, "HealthBar", {0, 1}, {230, -50}, {380, 34});
    Slider* slider = MakeSlider(healthRoot->transform(), "HealthSlider", {0.5f, 0.5f}, {0, 0}, {380, 34}, 0, 100, 100);
    slider->SetInteractable(false);
    HealthBar* bar = healthRoot->AddComponent<HealthBar>();
    bar->healthbarSlider = slider;
    Text* wasted = MakeText(ctx.hudRoot, "WastedText", "WASTED", {0.5f, 0.5f}, {0, 80}, {900, 200}, 140,
                            TextAlign::MiddleCenter, {0.85f, 0.1f, 0.1f, 1});
    wasted->gameObject()->SetActive(false);
    // The look drag area: the right half of the screen, below every control drawn later.
    GameObject* look =
        MakeImage(ctx.hudRoot, "TouchField", {0.75f, 0.5f}, {0, 0}, {960, 1080}, Color::clear())->gameObject();
    TouchField* touchField = look->AddComponent<TouchField>();

    // The player.
    GameObject* player = GameObject::Create("Player");
    player->SetTag("Player");
    player->SetLayer(LayerMask::Player);
    player->transform()->SetPositionAndRotation(ctx.playerStart + Vector3::up() * kFootGap, ctx.playerStartRotation);
    // The body seen on screen: limbs posed from the animator.
    GameObject* bodyObj = GameObject::Create("Body", player->transform());
    bodyObj->SetLayer(LayerMask::Player);
    bodyObj->transform()->SetLocalPosition({0, -kFootGap, 0});
    bodyObj->AddComponent<HumanoidBody>()->height = kBodyHeight;
    auto* rb = player->AddComponent<Rigidbody>();
    rb->SetMass(70);
    rb->SetConstraints(kFreezeRotation);
    rb->SetCollisionDetectionMode(CollisionDetectionMode::Continuous);
    auto* capsule = player->AddComponent<CapsuleCollider>();
    capsule->SetRadius(0.3f);
    capsule->SetHeight(kBodyHeight);
    capsule->SetCenter({0, kBodyHeight / 2 - kFootGap, 0});
    player->AddComponent<Animator>()->runtimeAnimatorController = PlayerController();
    player->AddComponent<AnimatorManager>();
    auto* movement = player->AddComponent<PlayerMovement>();
    movement->groundLayer = solid;
    movement->wastedText = wasted->gameObject();
    movement->healthbar = bar;
    player->AddComponent<PlayerManager>();
    // Swimming: depth over the solid ground decides between wading and swimming.
    auto* swim = player->AddComponent<SwimSystem>();
    swim->groundLayer = (1 << LayerMask::Default) | (1 << LayerMask::Ground) | (1 << LayerMask::Building);
    // The water loops play from their own child, apart from the body's other sounds on the player.
    GameObject* swimAudio = GameObject::Create("SwimAudio", player->transform());
    swim->waterIdleSource = swimAudio->AddComponent<AudioSource>();
    swim->swimMoveSource = swimAudio->AddComponent<AudioSource>();
    swim->waterIdleLoop = AudioClips::Get("ambience_beach");
    swim->swimMoveLoop = AudioClips::Get("swim_stroke");
    Rig* rigs[4];
    const char* rigNames[4] = {"LeftHandGrabRig", "RightHandAimRig", "HeadAimRig", "SpineAimRig"};
    for (int i = 0; i < 4; ++i) {
        rigs[i] = GameObject::Create(rigNames[i], player->transform())->AddComponent<Rig>();
        rigs[i]->weight = 0;
    }
    BuildPlayerVoice(player);
    ArmHealthPickups(player->scene());
    ctx.player = player;
    ctx.hub->playerGameObject = player->transform();

    // The input layer sits on its own object, which stays on while the player drives or lies dead.
    GameObject::Create("InputManager")->AddComponent<InputManager>();

    // The camera rig: the pivot follows the player, the camera hangs behind it.
    GameObject* pivot = GameObject::Create("PlayerCameraPivot");
    GameObject* camObj = GameObject::Create("Main Camera", pivot->transform());
    camObj->SetTag("MainCamera");
    // The far plane (and the fog with it) reaches further the higher the camera rises.
    camObj->AddComponent<Camera>()->farClipPlane = 280;
    camObj->AddComponent<DynamicFarClipByHeight>();
    auto* cam = camObj->AddComponent<CameraManager>();
    cam->cameraPivot = pivot->transform();
    cam->aimTarget = GameObject::Create("AimTarget_Hit")->transform();
    cam->rigAimTarget = GameObject::Create("AimTarget_Rig")->transform();
    cam->touchField = touchField;
    // Degrees per pixel of drag: across the look area (half a 1280-pixel screen) turns the view
    // by about 100 degrees; aiming turns at a steadier rate.
    cam->orbitSpeedTouch = 0.15f;
    cam->aimTouchYaw = cam->aimTouchPitch = 0.1f;
    cam->collisionMask = (1 << LayerMask::Default) | (1 << LayerMask::Ground) | (1 << LayerMask::Building);
    cam->groundMask = (1 << LayerMask::Ground) | (1 << LayerMask::Building);
    cam->leftHandGrabRig = rigs[0];
    cam->rightHandAimRig = rigs[1];
    cam->headAimRig = rigs[2];
    cam->spineAimRig = rigs[3];
    auto* bridge = camObj->AddComponent<Cinetouch>();
    bridge->playerCamera = camObj->GetComponent<Camera>();
    bridge->touchField = touchField;
    BuildAimRigs(player, rigs, cam->rigAimTarget.get());
    ctx.cameraRig = pivot;
    ctx.mainCamera = camObj;
}

}  // namespace kd::content
