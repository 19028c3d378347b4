// The city's police: the wanted level with its five stars under the money, the dispatcher with
// its spawn points (the city's own and lane points added until every road, footpath and beach
// point has three in the dispatch band), and the templates "PoliceCar" and "Officer".
#include <memory>
#include <string>
#include <vector>

#include "city/NPCAudioManager.h"
#include "city/NavCarObstacle.h"
#include "content/Build.h"
#include "content/KodravaGame.h"
#include "content/city/CityLayout.h"
#include "content/kodrava/KodravaBuilders.h"
#include "core/GameManager.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavMeshObstacle.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Image.h"
#include "police/AICombat.h"
#include "police/PoliceAudio.h"
#include "police/PoliceCar.h"
#include "police/PoliceManager.h"
#include "police/PoliceOfficer.h"
#include "police/SpawnPoint.h"
#include "police/WantedKillProbe.h"
#include "police/WantedLevel.h"
#include "vehicles/ColorRandomizer.h"
#include "vehicles/VehicleCameraProfile.h"
#include "vehicles/VortenaCarController.h"

namespace kd::content {
namespace {

// BuildLaneCar has already raised the car's children, box and mass centre by this much, so parts
// and boxes added here must add it themselves to line up with the body.
constexpr float kContactLift = kLaneCarContactLift;
constexpr float kBandMin = 120, kBandMax = 250;
constexpr int kPointsInBand = 3;

// Numbers run from 1 and are padded to two digits, so "police_exit_hi_" with 3 asks for
// police_exit_hi_01 to police_exit_hi_03. A clip that is not found is skipped, so the list can be
// shorter than count, or empty.
std::vector<AudioClipPtr> Clips(const char* prefix, int count) {
    std::vector<AudioClipPtr> out;
    for (int i = 1; i <= count; ++i) {
        const std::string name = std::string(prefix) + (i < 10 ? "0" : "") + std::to_string(i);
        if (AudioClipPtr c = AudioClips::Get(name)) out.push_back(c);
    }
    return out;
}

// Dresses a lane car as a police car. Gives null when BuildLaneCar has no "Car" template to start
// from.
GameObject* BuildPoliceCar() {
    GameObject* root = BuildLaneCar("PoliceCar");  // the controller wakes when the car converts
    if (!root) return nullptr;
    Transform* t = root->transform();
    // Police white with a blue stripe, never a random paint.
    if (auto* paint = root->GetComponent<ColorRandomizer>()) DestroyImmediate(paint);
    if (Transform* body = t->Find("Body"))
        if (auto* r = body->GetComponent<MeshRenderer>())
            if (MaterialPtr m = r->material()) m->SetColor("_Color", {0.95f, 0.95f, 0.95f, 1});
    // The stripe is made after BuildLaneCar lifted the children, hence the lift in its own height.
    MakeShape(PrimitiveType::Box, "Stripe", {0, kContactLift + 0.1f, 0}, {1.82f, 0.14f, 4.0f}, {0.1f, 0.2f, 0.7f, 1},
              t);
    // The light hangs from this object at its origin, and the siren's AudioSource joins it below,
    // so moving it moves light and sound together.
    GameObject* siren = GameObject::Create("SirenSource", t);
    siren->transform()->SetLocalPosition({0, kContactLift + 1.0f, -0.2f});
    MakeShape(PrimitiveType::Box, "SirenLight", {0, 0, 0}, {1.0f, 0.15f, 0.3f}, {0.2f, 0.3f, 1, 1}, siren->transform());
    if (auto* profile = root->GetComponent<VehicleCameraProfile>()) profile->vehicleId = "police";

    // The same box as the traffic car's. It cuts the nav mesh only while the car stands still, so
    // a moving car does not keep recutting it.
    auto* obstacle = root->AddComponent<NavMeshObstacle>();
    obstacle->SetShape(NavMeshObstacleShape::Box);
    obstacle->SetCenter({0, kContactLift, 0});
    obstacle->SetSize({1.8f, 1.4f, 4.2f});
    obstacle->SetCarving(true);
    obstacle->SetCarveOnlyStationary(true);
    root->AddComponent<NavCarObstacle>();

    auto* car = root->AddComponent<PoliceCar>();
    // This and the wheels are found by name among the children copied from the "Car" template, so
    // renaming one there breaks the link here.
    car->exitPoint = t->Find("ExitPointLeft");
    car->assignedOfficerPrefab = Templates::Get("Officer");
    car->bodyCollider = root->GetComponent<BoxCollider>();
    car->frontLeftWheel = t->Find("WheelFL_Mesh");
    car->frontRightWheel = t->Find("WheelFR_Mesh");
    car->rearLeftWheel = t->Find("WheelRL_Mesh");
    car->rearRightWheel = t->Find("WheelRR_Mesh");
    car->groundMask = 1 << LayerMask::Ground;
    // Unlike the traffic car's mask, this one leaves out the Player layer.
    car->obstacleMask = (1 << LayerMask::Car) | (1 << LayerMask::NPC);
    car->sirenClip = AudioClips::Get("siren_wail");
    car->sirenSource = siren->AddComponent<AudioSource>();
    return root;
}

// Built on the first call and then shared: every officer's animator points to the same controller,
// so a change to it reaches them all.
std::shared_ptr<AnimatorController> OfficerAnimator() {
    static std::shared_ptr<AnimatorController> made;
    if (made) return made;
    auto c = std::make_shared<AnimatorController>("Officer");
    // Each bool has the same name as the state it leads to; the transition loops below use one
    // string for both.
    for (const char* b : {"Walk", "Run", "Shoot"}) c->AddBool(b);
    c->AddTrigger("DieTrigger");
    auto& base = c->AddLayer("Base Layer");
    base.AddState("Idle", 2, true);
    base.AddState("Walk", 1, true);
    base.AddState("Run", 0.7f, true);
    base.AddState("Shoot", 1, true);
    base.AddState("Die", 1.2f, false);
    // Every moving state can reach the others directly. From Walk: to Run when Run is set, to
    // Shoot when Shoot is set, and back to Idle when Walk is cleared. The states must all be added
    // before this, since s points into base.states.
    for (const char* from : {"Idle", "Walk", "Run", "Shoot"}) {
        AnimatorState* s = nullptr;
        for (AnimatorState& st : base.states)
            if (st.name == from) s = &st;
        // Wrapping one side in std::string compares the text; two bare const char pointers would
        // compare addresses.
        for (const char* to : {"Walk", "Run", "Shoot"})
            if (std::string(from) != to) s->AddTransition(to).When(AnimatorConditionMode::If, to).Fixed(0.15f);
        if (std::string(from) != "Idle") s->AddTransition("Idle").When(AnimatorConditionMode::IfNot, from).Fixed(0.2f);
    }
    // Death can interrupt any state. Die is not in the loop above, so it gets no transition of its
    // own back to the living states.
    base.AddAnyStateTransition("Die").When(AnimatorConditionMode::If, "DieTrigger").Fixed(0.1f);
    made = c;
    return made;
}

GameObject* BuildOfficer() {
    GameObject* root = GameObject::Create("Officer");
    root->SetLayer(LayerMask::NPC);
    root->SetTag("Police");
    Transform* t = root->transform();
    // The root's origin is at the feet: a 1.8 m capsule centred at 0.9 spans 0 to 1.8. The
    // character controller repeats the same numbers, so change both together.
    auto* body = root->AddComponent<CapsuleCollider>();
    body->SetRadius(0.3f);
    body->SetHeight(1.8f);
    body->SetCenter({0, 0.9f, 0});
    auto* cc = root->AddComponent<CharacterController>();
    cc->SetRadius(0.3f);
    cc->SetHeight(1.8f);
    cc->SetCenter({0, 0.9f, 0});
    auto* agent = root->AddComponent<NavMeshAgent>();
    agent->SetRadius(0.35f);
    agent->SetHeight(1.8f);
    // Parts named as the "Ragdoll"'s, so a ragdoll takes the officer's pose.
    const Color khaki{0.55f, 0.45f, 0.25f, 1}, skin{0.55f, 0.4f, 0.3f, 1}, dark{0.2f, 0.18f, 0.15f, 1};
    struct Part {
        const char* name;
        Vector3 pos, size;
        Color color;
    } parts[] = {{"Hips", {0, 0.95f, 0}, {0.35f, 0.2f, 0.2f}, dark},
                 {"Spine", {0, 1.25f, 0}, {0.38f, 0.4f, 0.22f}, khaki},
                 {"Head", {0, 1.62f, 0}, {0.24f, 0.26f, 0.24f}, skin},
                 {"LeftArm", {-0.3f, 1.25f, 0}, {0.12f, 0.55f, 0.12f}, khaki},
                 {"RightArm", {0.3f, 1.25f, 0}, {0.12f, 0.55f, 0.12f}, khaki},
                 {"LeftLeg", {-0.1f, 0.45f, 0}, {0.15f, 0.85f, 0.15f}, dark},
                 {"RightLeg", {0.1f, 0.45f, 0}, {0.15f, 0.85f, 0.15f}, dark}};
    for (const Part& p : parts) MakeShape(PrimitiveType::Box, p.name, p.pos, p.size, p.color, t);
    MakeShape(PrimitiveType::Box, "Cap", {0, 1.8f, 0.02f}, {0.28f, 0.08f, 0.3f}, {0.2f, 0.2f, 0.35f, 1}, t);
    auto* animator = root->AddComponent<Animator>();
    animator->runtimeAnimatorController = OfficerAnimator();
    animator->Rebind();  // bound as made, so a pooled officer's first outing binds nothing

    // The gun hangs from the root, not from the right arm, so it does not follow the arm's pose.
    // The muzzle lies about 0.56 m out from the body's axis, beyond the 0.3 m capsule; that
    // matters because the officer's own layer, NPC, is in shootMask.
    GameObject* gunPoint = GameObject::Create("GunPoint", t);
    gunPoint->transform()->SetLocalPosition({0.25f, 1.3f, 0.5f});
    MakeShape(PrimitiveType::Box, "Pistol", {0, 0, -0.05f}, {0.06f, 0.1f, 0.22f}, {0.1f, 0.1f, 0.1f, 1},
              gunPoint->transform());
    auto* gun = gunPoint->AddComponent<AICombat>();
    gun->muzzle = gunPoint->transform();
    gun->fireClip = AudioClips::Get("gunshot_pistol");
    gun->fireVolumeMul = 0.8f;
    gun->bloodImpactFX = Templates::Get("ImpactHumanFX");
    gun->worldImpactFX = Templates::Get("ImpactWorldFX");
    gun->shootMask = (1 << LayerMask::Player) | (1 << LayerMask::NPC) | (1 << LayerMask::Car) |
                     (1 << LayerMask::Building) | (1 << LayerMask::Ground);
    // Only buildings and ground count here; cars and people can be hit but are not in this mask.
    // The officer's losMask below holds the same two layers, so keep them in step.
    gun->occluderMask = (1 << LayerMask::Building) | (1 << LayerMask::Ground);
    gun->debugDraw = false;

    auto* officer = root->AddComponent<PoliceOfficer>();
    officer->characterCollider = body;
    officer->losMask = (1 << LayerMask::Building) | (1 << LayerMask::Ground);
    officer->ragdollPrefab = Templates::Get("Ragdoll");
    auto* voice = root->AddComponent<PoliceAudio>();
    voice->exitClips = Clips("police_exit_hi_", 3);
    voice->englishExitClips = Clips("police_exit_en_", 3);
    return root;
}

// The stars: five tiles under the money, lowest on the left, each a star drawn from rectangles.
void BuildStars(WantedLevel* wanted, Transform* hud) {
    // Pointers to the fields themselves, so the loop can fill them by index: slot 0 is Level1Star,
    // slot 4 is Level5Star.
    Ref<Image>* slots[] = {&wanted->Level1Star, &wanted->Level2Star, &wanted->Level3Star, &wanted->Level4Star,
                           &wanted->Level5Star};
    for (int i = 0; i < 5; ++i) {
        // Anchored to the top right corner: x runs from -310 for the first star to -70 for the
        // fifth. A step of 60 with tiles 48 wide leaves gaps of 12.
        Image* star = MakeImage(hud, "Star" + std::to_string(i + 1), {1, 1}, {-310.0f + 60.0f * i, -130}, {48, 48},
                                Color::white());
        // The stars lie over the look drag area; as raycast targets they would take touches meant
        // for it.
        star->raycastTarget = false;
        *slots[i] = star;
    }
}

// Ignores height. It serves for spacing and step counts, while the band test below measures the
// full distance.
float FlatDistance(Vector3 a, Vector3 b) { return Vector2{a.x - b.x, a.z - b.z}.magnitude(); }

// Lane points (each road node's lane, 1.25 m in from its side) added to the city's own spawn
// points until every road node, footpath point and beach point has at least three in the band.
void AddLanePoints(const CityLayout& city, Transform* parent) {
    // Starts from the points already under the parent, so those count towards the three and new
    // ones keep clear of them.
    std::vector<Vector3> points;
    for (int i = 0; i < parent->childCount(); ++i) points.push_back(parent->GetChild(i)->position());
    std::vector<Vector3> checks;
    for (const CityWaypoint& w : city.waypoints) checks.push_back(w.position);
    for (const CityFootpath& f : city.footpaths)
        for (size_t i = 0; i + 1 < f.points.size(); ++i) {
            const Vector3 a = f.points[i], b = f.points[i + 1];
            // A 100 m leg gives 2 steps, checked at 0 and 50 m; a leg under 80 m is checked at its
            // start only. The minimum of 1 keeps short legs in. k stops short of b, so a point
            // shared by two legs is added once.
            const int steps = std::max(1, static_cast<int>(FlatDistance(a, b) / 40));
            for (int k = 0; k < steps; ++k) checks.push_back(a + (b - a) * (static_cast<float>(k) / steps));
        }
    for (const CityPoint& p : city.beachPoints) checks.push_back(p.position);
    // Accepts 122 to 248 m, 2 m inside each limit, so a point still lies in the band for someone
    // standing up to 2 m from the checked place.
    auto inBand = [](Vector3 a, Vector3 b) {
        const float d = (a - b).magnitude();
        return d >= kBandMin + 2 && d <= kBandMax - 2;
    };
    int made = 0;
    // Greedy: a point added for one place counts for all later ones, so the order of checks shapes
    // the result.
    for (const Vector3& c : checks) {
        int have = 0;
        for (const Vector3& p : points) have += inBand(c, p);
        while (have < kPointsInBand) {
            // The lane point nearest the middle of the band, away from every point already there.
            int best = -1;
            float bestScore = 1e30f;
            for (size_t k = 0; k < city.waypoints.size(); ++k) {
                const CityWaypoint& w = city.waypoints[k];
                // To the left of the node's facing: a node at x = 10 facing +z gives x = 8.75. The
                // same formula places the point below, so the two must stay equal.
                const Vector3 lane = w.position - (w.rotation * Vector3::right()) * 1.25f;
                if (!inBand(c, lane)) continue;
                float nearest = 1e30f;
                for (const Vector3& p : points) nearest = std::min(nearest, FlatDistance(p, lane));
                // Keeps points 40 m apart. It also stops the same node being picked twice, as its
                // distance to its own point is 0. With no points yet, nearest stays huge and the
                // node passes.
                if (nearest < 40) continue;
                // The middle of the band is 185 m, so a lane point 200 m away scores 15. On a tie
                // the earlier node stays.
                const float score = std::fabs((lane - c).magnitude() - (kBandMin + kBandMax) * 0.5f);
                if (score < bestScore) {
                    bestScore = score;
                    best = static_cast<int>(k);
                }
            }
            // No node fits, so this place keeps fewer than three points; without the break the
            // loop would never end.
            if (best < 0) break;
            const CityWaypoint& w = city.waypoints[static_cast<size_t>(best)];
            const Vector3 lane = w.position - (w.rotation * Vector3::right()) * 1.25f;
            GameObject* g = GameObject::Create("PoliceLanePoint_" + std::to_string(++made), parent);
            g->transform()->SetPositionAndRotation(lane, w.rotation);
            g->AddComponent<SpawnPoint>();
            // The chosen point is in band for c, so have can go up by one without a recount.
            points.push_back(lane);
            ++have;
        }
    }
}

}  // namespace

// Needs the context filled first: BuildPlayer sets ctx.player. Without a HUD no stars are drawn,
// without a player the manager's player is not set here, and without a city no lane points are
// added.
void BuildPolice(KodravaContext& ctx) {
    GameObject* wantedObj = GameObject::Create("WantedLevel");
    auto* wanted = wantedObj->AddComponent<WantedLevel>();
    wantedObj->AddComponent<WantedKillProbe>();
    if (ctx.hudRoot) BuildStars(wanted, ctx.hudRoot);

    GameObject* dispatch = GameObject::Create("PoliceManager");
    auto* manager = dispatch->AddComponent<PoliceManager>();
    if (ctx.player) manager->player = ctx.player->transform();
    manager->wantedLevelScript = wanted;
    manager->carOccupancyMask = 1 << LayerMask::Car;
    manager->playerVisibilityMask = (1 << LayerMask::Building) | (1 << LayerMask::Ground);
    manager->policeCarPrefabs.push_back(Templates::Get("PoliceCar"));
    // Uses the city's own group when the scene has one, otherwise an empty group that
    // AddLanePoints can fill.
    GameObject* points = GameObject::Find("PoliceSpawnPoints");
    if (!points) points = GameObject::Create("PoliceSpawnPoints");
    // Adds the component only where it is lacking, so a mark that already has one does not get a
    // second.
    for (int i = 0; i < points->transform()->childCount(); ++i)
        if (!points->transform()->GetChild(i)->GetComponent<SpawnPoint>())
            points->transform()->GetChild(i)->gameObject()->AddComponent<SpawnPoint>();
    if (ctx.city) AddLanePoints(*ctx.city, points->transform());
    manager->spawnPointsParent = points->transform();
    // The link runs both ways: the manager was given the wanted level above.
    wanted->policeManager = manager;
    wanted->gameManager = ctx.hub;
    // The officers' exit lines and gunshots go through the street's voice slot (kept across loads),
    // made here when the city's people did not make it.
    if (!NPCAudioManager::Instance() && !GameObject::Find("NPCAudioManager"))
        GameObject::Create("NPCAudioManager")->AddComponent<NPCAudioManager>();
}

// Must run before BuildPolice, which looks up "PoliceCar" by name. The builders look up further
// templates themselves: "Car" and "Officer" for the car, "Ragdoll" and the two impact effects for
// the officer.
void RegisterPoliceTemplates() {
    Templates::Register("PoliceCar", BuildPoliceCar);
    Templates::Register("Officer", BuildOfficer);
}

}  // namespace kd::content
