// The auto-rickshaw passenger jobs: every rickshaw's job (its rear bench, the arrow on its canopy,
// the passengers it may carry), the passenger templates with their walk, animator and voice, the
// passenger and drop guidance templates, the mission button and status line of the HUD, and the
// one passenger voice manager.
#include "content/Build.h"
#include "content/KodravaGame.h"
#include "content/kodrava/KodravaBuilders.h"
#include "core/GameManager.h"
#include "jobs/RickshawJobController.h"
#include "jobs/RickshawMissionUI.h"
#include "jobs/RickshawNPC.h"
#include "jobs/RickshawNPCAudio.h"
#include "jobs/RickshawNPCAudioManager.h"
#include "jobs/WorldArrow.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioClip.h"
#include "platform/physics/CharacterController.h"
#include "platform/ui/Button.h"
#include "platform/ui/OnScreenButton.h"
#include "platform/ui/Text.h"
#include "vehicles/CarInteraction.h"

namespace kd::content {
namespace {

// Three looks of the passenger: shirt and trousers.
struct Look {
    const char* name;
    Color shirt;
    Color legs;
};
constexpr Look kLooks[] = {{"Passenger", {0.6f, 0.3f, 0.5f, 1}, {0.25f, 0.25f, 0.3f, 1}},
                           {"Passenger_2", {0.95f, 0.85f, 0.55f, 1}, {0.45f, 0.3f, 0.2f, 1}},
                           {"Passenger_3", {0.2f, 0.55f, 0.6f, 1}, {0.15f, 0.15f, 0.2f, 1}}};

AnimatorControllerPtr PassengerAnimator() {
    using Mode = AnimatorConditionMode;
    auto c = std::make_shared<AnimatorController>("Passenger");
    c->AddBool("IsWalking");
    c->AddBool("IsIdle", true);
    c->AddBool("Sit");
    c->AddTrigger("Die");
    auto& base = c->AddLayer("Base Layer");
    auto& idle = base.AddState("Idle", 1.0f, true);
    auto& walk = base.AddState("Walking", 1.0f, true);
    auto& sit = base.AddState("Sitting", 1.0f, true);
    base.AddState("Dying", 1.5f, false);
    base.defaultState = "Idle";
    idle.AddTransition("Walking").When(Mode::If, "IsWalking").Fixed(0.15f);
    walk.AddTransition("Idle").When(Mode::If, "IsIdle").Fixed(0.15f);
    idle.AddTransition("Sitting").When(Mode::If, "Sit").Fixed(0.2f);
    walk.AddTransition("Sitting").When(Mode::If, "Sit").Fixed(0.2f);
    sit.AddTransition("Idle").When(Mode::IfNot, "Sit").When(Mode::If, "IsIdle").Fixed(0.2f);
    sit.AddTransition("Walking").When(Mode::IfNot, "Sit").When(Mode::If, "IsWalking").Fixed(0.2f);
    base.AddAnyStateTransition("Dying").When(Mode::If, "Die").Fixed(0.2f).ToSelf(false);
    return c;
}

std::vector<AudioClipPtr> Lines(const char* list, const char* lang, int count) {
    std::vector<AudioClipPtr> out;
    for (int i = 1; i <= count; ++i)
        if (AudioClipPtr c = AudioClips::Get(std::string("passenger_") + list + "_" + lang + "_0" + std::to_string(i)))
            out.push_back(c);
    return out;
}

// A passenger: layer "NPC", tagged "NPC", a walking capsule (which guns and blasts hit), "Body" and
// "Head", the walk, the animator and the voice.
GameObject* BuildPassenger(const Look& look) {
    GameObject* root = GameObject::Create(look.name);
    root->SetLayer(LayerMask::NPC);
    root->SetTag("NPC");
    auto* cc = root->AddComponent<CharacterController>();
    cc->SetRadius(0.3f);
    cc->SetHeight(1.8f);
    cc->SetCenter({0, 0.9f, 0});
    Transform* t = root->transform();
    MakeShape(PrimitiveType::Capsule, "Body", {0, 0.8f, 0}, {0.5f, 0.65f, 0.4f}, look.shirt, t);
    MakeShape(PrimitiveType::Box, "Legs", {0, 0.35f, 0}, {0.4f, 0.6f, 0.3f}, look.legs, t);
    MakeShape(PrimitiveType::Sphere, "Head", {0, 1.62f, 0}, {0.26f, 0.28f, 0.26f}, {0.55f, 0.4f, 0.3f, 1}, t);
    auto* animator = root->AddComponent<Animator>();
    animator->runtimeAnimatorController = PassengerAnimator();
    animator->Rebind();  // bound as made, so a pooled passenger's first outing binds nothing
    root->AddComponent<RickshawNPC>();
    auto* voice = root->AddComponent<RickshawNPCAudio>();
    voice->approachDialogues = Lines("greet", "hi", 2);
    voice->approachDialoguesEnglish = Lines("greet", "en", 2);
    voice->enterDialogues = Lines("ride", "hi", 3);
    voice->enterDialoguesEnglish = Lines("ride", "en", 3);
    voice->exitDialogues = Lines("success", "hi", 2);
    voice->exitDialoguesEnglish = Lines("success", "en", 2);
    voice->exitFailDialogues = Lines("fail", "hi", 2);
    voice->exitFailDialoguesEnglish = Lines("fail", "en", 2);
    return root;
}

// The arrow over a waiting passenger: the "Arrow" shape turned to point down, a third of its size.
// Its world arrow keeps it 1.9 m over the passenger (its owner, given by the job) while it walks;
// with no target it leaves the turning to the job's spin.
GameObject* BuildPassengerArrow() {
    GameObject* root = GameObject::Create("PassengerArrow");
    root->AddComponent<WorldArrow>()->localOffset = {0, 1.9f, 0};
    if (GameObject* a = Instantiate(Templates::Get("Arrow"), root->transform())) {
        a->transform()->SetLocalPositionAndRotation({0, 0.5f, 0}, Quaternion::Euler(90, 0, 0));
        a->transform()->SetLocalScale({0.3f, 0.3f, 0.3f});
    }
    return root;
}

// The beam over the drop: a tall, thin, see-through column with nothing to collide with.
GameObject* BuildDropBeam() {
    GameObject* root = GameObject::Create("DropBeam");
    MakeShape(PrimitiveType::Cylinder, "Beam", {0, 15, 0}, {1.2f, 15, 1.2f}, {0.2f, 1, 0.3f, 0.35f}, root->transform());
    return root;
}

}  // namespace

void AddRickshawJob(GameObject* root) {
    Transform* t = root->transform();
    GameObject* seat = GameObject::Create("PassengerSeat", t);
    seat->transform()->SetLocalPosition({0, -0.35f, -0.65f});  // the rear bench, under the canopy
    GameObject* anchor = GameObject::Create("RoofArrowAnchor", t);
    anchor->transform()->SetLocalPosition({0, 1.6f, -0.2f});  // above the canopy
    anchor->transform()->SetLocalScale({0.5f, 0.5f, 0.5f});
    // The roof arrow stands on the anchor from the start (the job takes the anchor's first child):
    // its world arrow holds it there and the job turns, colours and scales it.
    if (GameObject* arrow = Instantiate(Templates::Get("Arrow"), anchor->transform()))
        arrow->AddComponent<WorldArrow>()->owner = anchor->transform();
    auto* job = root->AddComponent<RickshawJobController>();
    job->seatAnchor = seat->transform();
    job->arrowAnchor = anchor->transform();
    job->roofArrowPrefab = Templates::Get("Arrow");
    job->npcArrowPrefab = Templates::Get("PassengerArrow");
    job->dropBeamPrefab = Templates::Get("DropBeam");
    for (const Look& l : kLooks) job->passengerPrefabs.push_back(Templates::Get(l.name));
    job->moneyInClip = AudioClips::Get("money_in");
    job->moneyOutClip = AudioClips::Get("money_out");
    // The city's pickup points, wherever the rickshaw is (a cheat rickshaw too).
    if (GameObject* points = GameObject::Find("RickshawPickupPoints")) job->customPickupRoot = points->transform();
}

void BuildJobs(KodravaContext& ctx) {
    RickshawJobController::paidSinceLoad = RickshawJobController::penaltiesSinceLoad = 0;
    if (!RickshawNPCAudioManager::Instance)
        GameObject::Create("RickshawNPCAudioManager")->AddComponent<RickshawNPCAudioManager>();
    Transform* hud = ctx.hudRoot;
    if (!hud) return;
    const bool touch = ctx.hub && ctx.hub->useMobileInputs;
    GameObject* uiObj = GameObject::Create("RickshawMissionUI", hud);
    Button* button = MakeButton(hud, "AutoMissionButton", touch ? "Auto Mission" : "Auto Mission [J]", {1, 0.5f},
                                {-170, -40}, {280, 110}, nullptr);
    if (touch) button->gameObject()->AddComponent<OnScreenButton>("AutoMission");
    button->gameObject()->SetActive(false);
    Text* status = MakeText(hud, "MissionStatusText", "", {0.5f, 1}, {0, -280}, {900, 70}, 48);
    status->gameObject()->SetActive(false);
    auto* ui = uiObj->AddComponent<RickshawMissionUI>();
    ui->autoMissionButtonGO = button->gameObject();
    ui->missionStatusText = status;
    // The vehicle interaction shows the same button while the player drives a rickshaw whose job is idle.
    if (GameObject* ciObj = GameObject::Find("CarInteraction"))
        if (auto* ci = ciObj->GetComponent<CarInteraction>()) ci->autoMissionButton = button->gameObject();
}

void RegisterJobTemplates() {
    for (const Look& l : kLooks) Templates::Register(l.name, [&l] { return BuildPassenger(l); });
    Templates::Register("PassengerArrow", BuildPassengerArrow);
    Templates::Register("DropBeam", BuildDropBeam);
}

}  // namespace kd::content
