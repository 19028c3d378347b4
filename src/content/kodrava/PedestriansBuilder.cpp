// The city's people and its sounds of place: the pedestrian and beach pedestrian templates (body,
// walker and voice over a navigation agent that keeps off the carriageway), their ragdoll and
// cash, the spawner with its two pools, the standing bystanders of the bystander groups, the
// street's voice slot, the zone ambience with the player's tracker, and the birds.
#include <memory>
#include <string>
#include <vector>

#include "city/AmbientZoneManager.h"
#include "city/AmbientZoneTracker.h"
#include "city/AmbientZoneTrigger.h"
#include "city/Birds.h"
#include "city/BirdsManager.h"
#include "city/KillReporter.h"
#include "city/MoneyPickup.h"
#include "city/NPCAudio.h"
#include "city/NPCAudioManager.h"
#include "city/NPCNavigator.h"
#include "city/NPCSpawner.h"
#include "city/NPCStable.h"
#include "city/NPCWaypointNavigator.h"
#include "city/RagdollHurtOnSpawn.h"
#include "city/TrafficSpawner.h"
#include "content/Build.h"
#include "content/KodravaGame.h"
#include "content/kodrava/KodravaBuilders.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/anim/HumanoidBody.h"
#include "platform/audio/AudioSource.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Physics.h"
#include "platform/physics/SphereCollider.h"
#include "police/WantedLevel.h"

namespace kd::content {
namespace {

// The wanted level counts the city's kills: the bodies find this by type and it passes each kill on.
class WantedKillBridge : public Component, public KillReporter {
public:
    void Awake() override { wanted_ = FindObjectOfType<WantedLevel>(true); }
    void RegisterKill() override {
        if (WantedLevel* w = wanted_.get()) w->RegisterKill();
    }

private:
    Ref<WantedLevel> wanted_;
};

std::vector<AudioClipPtr> Clips(const std::string& prefix, int count) {
    std::vector<AudioClipPtr> out;
    for (int i = 1; i <= count; ++i) {
        const std::string n = prefix + (i < 10 ? "0" : "") + std::to_string(i);
        if (AudioClipPtr c = AudioClips::Get(n)) out.push_back(c);
    }
    return out;
}

// Idle, walking, running and dying, switched by the body's cross-fades; the bools follow the mode.
AnimatorControllerPtr PedestrianController() {
    static AnimatorControllerPtr made = [] {
        auto c = std::make_shared<AnimatorController>("Pedestrian");
        c->AddBool("IsWalking");
        c->AddBool("IsRunning");
        c->AddBool("IsIdle", true);
        c->AddTrigger("Die");
        c->AddFloat("Speed");
        auto& base = c->AddLayer("Base Layer");
        base.AddState("Idle", 2.0f, true);
        base.AddState("Walking", 1.1f, true);
        base.AddState("Running", 0.7f, true);
        base.AddState("Dying", 1.5f, false);
        base.defaultState = "Idle";
        return c;
    }();
    return made;
}

// The posed body: bones built in the template, so the ragdoll finds every part by the same name.
HumanoidBody* PosedBody(GameObject* root, Color shirt, Color trousers) {
    GameObject* bodyObj = GameObject::Create("Body", root->transform());
    bodyObj->SetLayer(root->layer());
    auto* body = bodyObj->AddComponent<HumanoidBody>();
    body->shirtColor = shirt;
    body->trouserColor = trousers;
    body->speedParameter = "Speed";
    body->bone(HumanBone::Hips);
    return body;
}

// A root object of the scene being built, by name (the scene-wide look-ups see it only once it is up).
GameObject* Root(const KodravaContext& ctx, const char* name) {
    Scene* scene = ctx.player ? ctx.player->scene() : nullptr;
    if (!scene) return nullptr;
    for (GameObject* g : scene->GetRootGameObjects())
        if (g->name() == name) return g;
    return nullptr;
}

constexpr int kNoRoad = ~(1 << NavArea::Road);

GameObject* MakePedestrian(const char* name, Color shirt, Color trousers) {
    GameObject* root = GameObject::Create(name);
    root->SetLayer(LayerMask::NPC);
    root->SetTag("NPC");  // the metro gates let people tagged "NPC" through
    auto* hitbox = root->AddComponent<CapsuleCollider>();
    hitbox->SetRadius(0.3f);
    hitbox->SetHeight(1.8f);
    hitbox->SetCenter({0, 0.9f, 0});
    auto* cc = root->AddComponent<CharacterController>();
    cc->SetRadius(0.3f);
    cc->SetHeight(1.8f);
    cc->SetCenter({0, 0.92f, 0});
    cc->SetStepOffset(0.3f);
    auto* agent = root->AddComponent<NavMeshAgent>();
    agent->SetRadius(0.3f);
    agent->SetHeight(1.8f);
    agent->SetAreaMask(kNoRoad);
    agent->SetUpdatePosition(false);
    agent->SetUpdateRotation(false);
    auto* animator = root->AddComponent<Animator>();
    animator->runtimeAnimatorController = PedestrianController();
    animator->Rebind();  // bound as made, so a pooled walker's first outing binds nothing
    PosedBody(root, shirt, trousers);
    auto* voice = root->AddComponent<AudioSource>();
    voice->playOnAwake = false;

    auto* body = root->AddComponent<NPCNavigator>();
    body->money10Prefab = Templates::Get("Money10");
    body->money100Prefab = Templates::Get("Money100");
    body->ragdollPrefab = Templates::Get("PedestrianRagdoll");
    root->AddComponent<NPCWaypointNavigator>();
    auto* audio = root->AddComponent<NPCAudio>();
    audio->audioSource = voice;
    audio->casualDialogues = Clips("ped_casual_hi_", 4);
    audio->casualDialoguesEnglish = Clips("ped_casual_en_", 4);
    audio->panicShouts = Clips("ped_panic_", 4);
    audio->deathHurtClips = Clips("ped_death_", 2);
    audio->ragdollHurtClips = Clips("ped_ragdoll_", 2);
    return root;
}

GameObject* MakeBystander(const std::string& name, Color shirt) {
    GameObject* root = GameObject::Create(name);
    root->SetLayer(LayerMask::NPC);
    root->SetTag("NPC");
    auto* c = root->AddComponent<CapsuleCollider>();
    c->SetRadius(0.3f);
    c->SetHeight(1.8f);
    c->SetCenter({0, 0.9f, 0});
    auto* animator = root->AddComponent<Animator>();
    animator->runtimeAnimatorController = PedestrianController();
    animator->Rebind();  // bound as made, so a pooled walker's first outing binds nothing
    PosedBody(root, shirt, {0.25f, 0.22f, 0.2f, 1});
    auto* s = root->AddComponent<AudioSource>();
    s->playOnAwake = false;
    s->spatialBlend = 1;
    s->maxDistance = 15;
    auto* b = root->AddComponent<NPCStable>();
    b->audioSource = s;
    b->ragdollPrefab = Templates::Get("PedestrianRagdoll");
    b->money10Prefab = Templates::Get("Money10");
    b->money100Prefab = Templates::Get("Money100");
    if (AudioClipPtr hit = AudioClips::Get("ped_hit")) b->hitClips.push_back(hit);
    b->deathClips = Clips("ped_death_", 2);
    return root;
}

GameObject* MakeNote(const char* name, Color color) {
    GameObject* g = GameObject::Create(name);
    auto* s = g->AddComponent<SphereCollider>();
    s->SetRadius(0.6f);
    s->SetIsTrigger(true);
    MakeShape(PrimitiveType::Box, "Visual", {0, 0.05f, 0}, {0.3f, 0.02f, 0.15f}, color, g->transform());
    g->AddComponent<MoneyPickup>();
    return g;
}

// The ambience loops, each a non-positional source under the manager.
AudioSource* Loop(GameObject* manager, const char* clip) {
    GameObject* g = GameObject::Create(clip, manager->transform());
    auto* s = g->AddComponent<AudioSource>();
    s->clip = AudioClips::Get(clip);
    s->playOnAwake = false;
    s->loop = true;
    s->spatialBlend = 0;
    return s;
}

AmbientZoneManager::ZoneType ZoneByName(const std::string& n) {
    using Z = AmbientZoneManager::ZoneType;
    if (n == "Beach") return Z::Beach;
    if (n == "City") return Z::City;
    if (n == "Mountain") return Z::Mountain;
    if (n == "FoodCourt") return Z::FoodCourt;
    if (n == "Public") return Z::Public;
    return Z::None;
}

void BuildAmbience(KodravaContext& ctx) {
    // The zones are for the player: people walking inside them would pay a penetration test of
    // their capsule against every zone box each physics step for trigger contacts nobody hears.
    Physics::IgnoreLayerCollision(LayerMask::NPC, LayerMask::Zone);
    GameObject* g = GameObject::Create("AmbientZoneManager");
    auto* m = g->AddComponent<AmbientZoneManager>();
    m->beachSource = Loop(g, "ambience_beach");
    m->citySource = Loop(g, "ambience_city");
    m->mountainSource = Loop(g, "ambience_mountain");
    m->foodCourtSource = Loop(g, "ambience_foodcourt");
    m->publicSource = Loop(g, "ambience_public");
    m->windSource = Loop(g, "wind");
    if (ctx.player) m->tracker = ctx.player->AddComponent<AmbientZoneTracker>();
    // The city zone holds the others, which win by weight.
    if (GameObject* zones = Root(ctx, "Zones"))
        for (Transform* z : zones->transform()->children()) {
            const auto type = ZoneByName(z->gameObject()->name());
            if (type == AmbientZoneManager::ZoneType::None) continue;
            auto* t = z->gameObject()->AddComponent<AmbientZoneTrigger>();
            t->zone = type;
            t->priorityWeight = type == AmbientZoneManager::ZoneType::City ? 40 : 60;
            t->manager = m;
        }
}

void BuildBirds(KodravaContext& ctx) {
    GameObject* g = GameObject::Create("BirdsManager");
    auto* manager = g->AddComponent<BirdsManager>();
    if (ctx.player) manager->target = ctx.player->transform();
    GameObject* flocks = Root(ctx, "BirdFlocks");
    if (!flocks) return;
    for (Transform* f : flocks->transform()->children())
        for (int k = 0; k < 3; ++k) {
            GameObject* b =
                MakeShape(PrimitiveType::Box, "Bird", f->position(), {0.5f, 0.08f, 0.25f}, {0.15f, 0.15f, 0.18f, 1}, f);
            auto* bird = b->AddComponent<Birds>();
            bird->center = f->position();
            bird->radius = 18.0f + 6.0f * k;
            bird->speed = 12.0f + 3.0f * k;
            bird->clockwise = k % 2 == 0;
            manager->birds.emplace_back(bird);
        }
}

void BuildBystanders(const KodravaContext& ctx, NPCSpawner* spawner) {
    GameObject* groups = Root(ctx, "BystanderGroups");
    if (!groups) return;
    const Color shirts[] = {{0.8f, 0.2f, 0.2f, 1}, {0.2f, 0.5f, 0.3f, 1}, {0.9f, 0.8f, 0.3f, 1}};
    const Vector3 offsets[] = {{0, 0, 0}, {1.6f, 0, 0.9f}, {-1.4f, 0, 1.1f}};
    int n = 0;
    for (Transform* group : groups->transform()->children()) {
        spawner->staticNpcParents.emplace_back(group);
        for (int k = 0; k < 3; ++k) {
            GameObject* b = MakeBystander("Bystander_" + std::to_string(++n), shirts[k]);
            b->transform()->SetParent(group, false);
            b->transform()->SetLocalPosition(offsets[k]);
            b->transform()->SetLocalRotation(Quaternion::Euler(0, 120.0f * k, 0));
        }
    }
}

}  // namespace

void RegisterPedestrianTemplates() {
    Templates::Register("Pedestrian", [] {
        return MakePedestrian("Pedestrian", {0.3f, 0.45f, 0.7f, 1}, {0.2f, 0.22f, 0.3f, 1});
    });
    Templates::Register("BeachPedestrian", [] {
        return MakePedestrian("BeachPedestrian", {0.9f, 0.6f, 0.3f, 1}, {0.85f, 0.8f, 0.7f, 1});
    });
    // The ragdoll: the same posed body, bone for bone; its limbs come free when it is made.
    Templates::Register("PedestrianRagdoll", [] {
        GameObject* g = GameObject::Create("PedestrianRagdoll");
        g->SetLayer(LayerMask::NPC);
        PosedBody(g, {0.3f, 0.45f, 0.7f, 1}, {0.2f, 0.22f, 0.3f, 1});
        auto* s = g->AddComponent<AudioSource>();
        s->playOnAwake = false;
        g->AddComponent<RagdollHurtOnSpawn>()->source = s;
        return g;
    });
    Templates::Register("Money10", [] { return MakeNote("Money10", {0.3f, 0.7f, 0.35f, 1}); });
    Templates::Register("Money100", [] { return MakeNote("Money100", {0.35f, 0.45f, 0.85f, 1}); });
}

void BuildPedestrians(KodravaContext& ctx) {
    MoneyPickup::droppedSinceLoad = MoneyPickup::takenSinceLoad = 0;
    NPCNavigator::deathsSinceLoad = NPCNavigator::ragdollsSinceLoad = 0;
    NPCStable::deathsSinceLoad = 0;
    NPCAudio::linesSinceLoad = NPCAudio::shoutsSinceLoad = NPCAudio::criesSinceLoad = 0;
    NPCAudio::lastClipSinceLoad.clear();
    RagdollHurtOnSpawn::criesSinceLoad = 0;

    GameObject::Create("KillCount")->AddComponent<WantedKillBridge>();
    GameObject::Create("NPCAudioManager")->AddComponent<NPCAudioManager>();

    GameObject* g = GameObject::Create("NPCSpawner");
    auto* spawner = g->AddComponent<NPCSpawner>();
    if (GameObject* t = Root(ctx, "TrafficSpawner")) spawner->trafficSpawner = t->GetComponent<TrafficSpawner>();
    if (ctx.player) spawner->playerTransform = ctx.player->transform();
    spawner->cityNpcPrefabs.push_back({"Pedestrian", Templates::Get("Pedestrian"), 24});
    spawner->beachNpcPrefabs.push_back({"BeachPedestrian", Templates::Get("BeachPedestrian"), 12});
    if (GameObject* beach = Root(ctx, "BeachPoints")) spawner->beachSpawnPointsParent = beach->transform();
    // Only the bystanders themselves are switched by distance, not each of their parts.
    spawner->includeInactiveStaticChildren = false;
    BuildBystanders(ctx, spawner);
    BuildAmbience(ctx);
    BuildBirds(ctx);
}

}  // namespace kd::content
