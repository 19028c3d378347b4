// The parked cars, motorbikes and auto-rickshaws the player can take, and entering them: the
// vehicle templates (with their sounds, looks and chase camera, and the bike's rider and its
// ragdoll), the vehicle interaction, the seated driver, the keyboard bridge and the on-screen
// driving controls.
#include <algorithm>
#include <cmath>

#include "camera/CameraManager.h"
#include "camera/TouchField.h"
#include "content/Build.h"
#include "content/KodravaGame.h"
#include "content/city/CityLayout.h"
#include "content/kodrava/KodravaBuilders.h"
#include "core/GameManager.h"
#include "platform/anim/HumanoidBody.h"
#include "platform/anim/MultiAimConstraint.h"
#include "platform/anim/Rig.h"
#include "platform/anim/RigBuilder.h"
#include "platform/anim/TwoBoneIKConstraint.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/base/Random.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/TrailRenderer.h"
#include "platform/ui/OnScreenButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "player/PlayerMovement.h"
#include "vehicles/BikeAudioController.h"
#include "vehicles/BikeController.h"
#include "vehicles/BikeRiderIK.h"
#include "vehicles/CarAudioManager.h"
#include "vehicles/CarCamController.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/ColorRandomizer.h"
#include "vehicles/DrivingKeyBridge.h"
#include "vehicles/FuelBar.h"
#include "vehicles/FuelStation.h"
#include "vehicles/FuelWarningUI.h"
#include "vehicles/VehicleCameraProfile.h"
#include "vehicles/VehicleDamageSystem.h"
#include "vehicles/VehicleFuel.h"
#include "vehicles/VehicleSteerController.h"
#include "vehicles/VehicleWater.h"
#include "vehicles/VehiclesDriverHandIK.h"
#include "vehicles/VortenaCarController.h"

namespace kd::content {
namespace {

using Drive = VortenaCarController::CarDriveType;

// Everything a four- or two-wheeler's body is made of.
struct BodyData {
    std::string name;
    Vector3 boxSize;    // the body collider
    Vector3 boxCenter;  // relative to the root
    float mass = 1200;
    Color paint{0.8f, 0.1f, 0.1f, 1};
    float wheelRadius = 0.35f;
    float wheelWidth = 0.22f;
    float suspension = 0.25f;
    JointSpring spring{35000, 4500, 0.5f};
    // Wheel centres (at full compression) relative to the root.
    std::vector<Vector3> wheelPositions;
    Vector3 seat;
    Vector3 exitPoint, exitLeft, exitRight, exitRear;
};

GameObject* MakeEmpty(const std::string& name, Transform* parent, Vector3 local) {
    GameObject* g = GameObject::Create(name, parent);
    g->transform()->SetLocalPosition(local);
    return g;
}

// The root at the body collider's frame, tagged and layered "Car", with seat and exit points.
GameObject* MakeBody(const BodyData& s) {
    GameObject* root = GameObject::Create(s.name);
    root->SetTag("Car");
    root->SetLayer(LayerMask::Car);
    auto* box = root->AddComponent<BoxCollider>();
    box->SetSize(s.boxSize);
    box->SetCenter(s.boxCenter);
    auto* rb = root->AddComponent<Rigidbody>();
    rb->SetMass(s.mass);
    rb->SetAngularDrag(0.05f);
    rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
    MakeEmpty("DriverSeat", root->transform(), s.seat);
    MakeEmpty("ExitPoint", root->transform(), s.exitPoint);
    MakeEmpty("ExitPointLeft", root->transform(), s.exitLeft);
    MakeEmpty("ExitPointRight", root->transform(), s.exitRight);
    MakeEmpty("ExitPointRear", root->transform(), s.exitRear);
    return root;
}

// A wheel collider on its own child, and the visible wheel as a holder the controller places
// (the tyre shape inside it is turned to roll about x).
void AddWheel(GameObject* root, const BodyData& s, Vector3 local, const std::string& name, VortenaCarController* ctl,
              bool steer, bool drive) {
    GameObject* w = MakeEmpty(name, root->transform(), local);
    w->SetLayer(LayerMask::Car);
    auto* wc = w->AddComponent<WheelCollider>();
    wc->SetRadius(s.wheelRadius);
    wc->SetMass(20);
    wc->SetSuspensionDistance(s.suspension);
    wc->SetSuspensionSpring(s.spring);
    WheelFrictionCurve fwd{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    WheelFrictionCurve side{0.25f, 1.0f, 0.5f, 0.75f, 1.2f};
    wc->SetForwardFriction(fwd);
    wc->SetSidewaysFriction(side);
    GameObject* mesh = MakeEmpty(name + "_Mesh", root->transform(), local - Vector3{0, s.suspension * 0.5f, 0});
    GameObject* tyre =
        MakeShape(PrimitiveType::Cylinder, "Tyre", {}, {s.wheelRadius * 2, s.wheelWidth * 0.5f, s.wheelRadius * 2},
                  {0.08f, 0.08f, 0.08f, 1}, mesh->transform());
    tyre->transform()->SetLocalRotation(Quaternion::Euler(0, 0, 90));
    if (ctl) {
        VortenaCarController::WheelSetup ws;
        ws.collider = wc;
        ws.mesh = mesh->transform();
        ws.steer = steer;
        ws.drive = drive;
        ws.brake = true;
        ctl->wheels.push_back(ws);
    }
}

// A dozen parked vehicles share the physics step with the driven one: a few wheel sub-steps
// are plenty at a 50 Hz step for these masses and springs.
void SubSteps(VortenaCarController* ctl) {
    ctl->wheelSubstepStepsLow = 3;
    ctl->wheelSubstepStepsHigh = 2;
}

// Tyre smoke and a skid mark where a tyre meets the road: the smoke starts off (the controller
// sets its rate) and the mark is laid only while skidding.
struct TyreEffects {
    ParticleSystem* smoke;
    TrailRenderer* skid;
};
TyreEffects AddTyreEffects(GameObject* fx, float rate, float lifetime, float speed, float size, float radius,
                           float markWidth) {
    auto* smoke = fx->AddComponent<ParticleSystem>();
    smoke->playOnAwake = false;
    smoke->rateOverTime = rate;
    smoke->startLifetime = lifetime;
    smoke->startSpeed = speed;
    smoke->startSize = size;
    smoke->endSizeMultiplier = 3;
    smoke->startColor = {0.85f, 0.85f, 0.85f, 0.5f};
    smoke->shapeRadius = radius;
    auto* skid = fx->AddComponent<TrailRenderer>();
    skid->time = 6;
    skid->startWidth = skid->endWidth = markWidth;
    skid->startColor = {0.05f, 0.05f, 0.05f, 0.8f};
    skid->endColor = {0.05f, 0.05f, 0.05f, 0};
    skid->emitting = false;
    return {smoke, skid};
}

// Tyre smoke and skid marks at the two rear wheels (entries 2 and 3 of the wheel list).
void AddRearEffects(GameObject* root, const BodyData& s, VortenaCarController* ctl) {
    for (int i : {2, 3}) {
        Vector3 contact = s.wheelPositions[static_cast<size_t>(i)] - Vector3{0, s.suspension * 0.5f + s.wheelRadius, 0};
        GameObject* fx = MakeEmpty(i == 2 ? "RLWEffects" : "RRWEffects", root->transform(), contact);
        TyreEffects e = AddTyreEffects(fx, 40, 1.2f, 0.8f, 0.6f, 0.2f, s.wheelWidth);
        (i == 2 ? ctl->RLWParticleSystem : ctl->RRWParticleSystem) = e.smoke;
        (i == 2 ? ctl->RLWTireSkid : ctl->RRWTireSkid) = e.skid;
    }
    ctl->useEffects = true;
}

// The engine sounds of a four-wheeler, from the recipes in assets/sounds.tsv.
void AddCarAudio(GameObject* root, const char* idleClip, const char* engineClip) {
    auto* audio = root->AddComponent<CarAudioManager>();
    audio->idleEngineClip = AudioClips::Get(idleClip);
    audio->engineClip = AudioClips::Get(engineClip);
    audio->skidClip = AudioClips::Get("skid");
    audio->collisionClips = {AudioClips::Get("impact_light"), AudioClips::Get("impact_heavy"),
                             AudioClips::Get("impact_mid")};
    audio->ignoreCollisionLayers = 1 << LayerMask::Ground;
}

// The steering wheel (or the rickshaw's handlebar) with the places of the driver's hands and
// feet; the hands sit on the rim, the feet on the pedals below it.
void AddSteering(GameObject* root, Vector3 wheelAt, Vector3 footAt, float handSpread) {
    GameObject* wheel = MakeEmpty("SteeringWheel", root->transform(), wheelAt);
    wheel->transform()->SetLocalRotation(Quaternion::Euler(-65, 0, 0));
    MakeShape(PrimitiveType::Cylinder, "Rim", {}, {0.36f, 0.02f, 0.36f}, {0.05f, 0.05f, 0.05f, 1}, wheel->transform());
    auto* steer = root->AddComponent<VehicleSteerController>();
    steer->steeringWheelMesh = wheel->transform();
    steer->leftHandTarget = MakeEmpty("LeftHandTarget", wheel->transform(), {-handSpread, 0.02f, 0})->transform();
    steer->rightHandTarget = MakeEmpty("RightHandTarget", wheel->transform(), {handSpread, 0.02f, 0})->transform();
    steer->leftFootTarget = MakeEmpty("LeftFootTarget", root->transform(), footAt + Vector3{-0.12f, 0, 0})->transform();
    steer->rightFootTarget =
        MakeEmpty("RightFootTarget", root->transform(), footAt + Vector3{0.12f, 0, 0})->transform();
}

// The vehicle's chase camera: a child "VehicleCamera", off until the player drives, and the
// profile its view is stored under.
CarCamController* AddVehicleCamera(GameObject* root, const char* vehicleId) {
    root->AddComponent<VehicleCameraProfile>()->vehicleId = vehicleId;
    GameObject* camObj = GameObject::Create("VehicleCamera", root->transform());
    camObj->SetTag("MainCamera");
    auto* cam = camObj->AddComponent<Camera>();
    cam->farClipPlane = 280;
    cam->SetEnabled(false);
    auto* cc = camObj->AddComponent<CarCamController>();
    cc->collisionMask = (1 << LayerMask::Default) | (1 << LayerMask::Ground) | (1 << LayerMask::Building);
    cc->groundMask = (1 << LayerMask::Ground) | (1 << LayerMask::Building);
    return cc;
}

// A box of the given size in metres with every face cut into cells of about cell metres, so a
// dent of a fifth of a metre moves a handful of vertices.
MeshData DividedBox(Vector3 size, float cell) {
    MeshData m;
    Vector3 h = size * 0.5f;
    struct Face {
        Vector3 n, u, v;
        float nu, nv, nn;
    };
    const Face faces[] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}, size.z, size.y, h.x},
        {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}, size.z, size.y, h.x},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}, size.x, size.z, h.y},
        {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}, size.x, size.z, h.y},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, size.x, size.y, h.z},
        {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, size.x, size.y, h.z},
    };
    for (const Face& f : faces) {
        int cu = std::max(1, static_cast<int>(std::ceil(f.nu / cell)));
        int cv = std::max(1, static_cast<int>(std::ceil(f.nv / cell)));
        auto first = static_cast<uint32_t>(m.positions.size());
        for (int j = 0; j <= cv; ++j)
            for (int i = 0; i <= cu; ++i) {
                float a = (static_cast<float>(i) / cu - 0.5f) * f.nu, b = (static_cast<float>(j) / cv - 0.5f) * f.nv;
                m.positions.push_back(f.n * f.nn + f.u * a + f.v * b);
                m.normals.push_back(f.n);
                m.uvs.push_back({static_cast<float>(i) / cu, static_cast<float>(j) / cv});
            }
        auto at = [&](int i, int j) { return first + static_cast<uint32_t>(j * (cu + 1) + i); };
        for (int j = 0; j < cv; ++j)
            for (int i = 0; i < cu; ++i) {
                // Wound so the face looks along its normal (left-handed, clockwise from outside).
                m.indices.insert(m.indices.end(), {at(i, j), at(i, j + 1), at(i + 1, j + 1)});
                m.indices.insert(m.indices.end(), {at(i, j), at(i + 1, j + 1), at(i + 1, j)});
            }
    }
    return m;
}

ParticleSystem* Effect(Transform* parent, const char* name, Vector3 local, Color color, float rate, float size,
                       float lifetime, float speed) {
    GameObject* g = MakeEmpty(name, parent, local);
    auto* p = g->AddComponent<ParticleSystem>();
    p->playOnAwake = false;
    p->rateOverTime = rate;
    p->startSize = size;
    p->startLifetime = lifetime;
    p->startSpeed = speed;
    p->startColor = color;
    p->shapeRadius = 0.25f;
    p->endSizeMultiplier = 2.5f;
    return p;
}

}  // namespace

void AddVehicleEndings(GameObject* root, const std::string& bodyName) {
    Transform* t = root->transform();
    root->SetTag("Car");
    root->AddComponent<VehicleFuel>();
    root->AddComponent<VehicleWater>();
    auto* dmg = root->AddComponent<VehicleDamageSystem>();
    // The body in the vehicle's own frame: where the effects sit.
    Bounds b({0, 0.5f, 0}, {1.5f, 1, 3});
    if (Transform* body = t->Find(bodyName)) {
        Vector3 size = body->localScale();
        b = Bounds(body->localPosition(), size);
        body->SetLocalScale(Vector3::one());
        if (auto* f = body->gameObject()->GetComponent<MeshFilter>()) {
            f->sharedMesh = Mesh::Create(DividedBox(size, 0.15f), bodyName);
            dmg->deformMeshFilter = f;
        }
        // A collider on the body was sized by its scale; it keeps its size in metres.
        if (auto* box = body->gameObject()->GetComponent<BoxCollider>()) {
            box->SetSize(Vector3::Scale(box->size(), size));
            box->SetCenter(Vector3::Scale(box->center(), size));
        }
    }
    if (Transform* seat = t->Find("DriverSeat")) dmg->playerSeatCheck = seat;
    Vector3 front = b.center + Vector3{0, b.extents.y, b.extents.z * 0.7f};
    dmg->engineSmoke = Effect(t, "EngineSmoke", front, {0.3f, 0.3f, 0.3f, 0.6f}, 18, 0.6f, 2.5f, 1.2f);
    ParticleSystem* fire = Effect(t, "EngineFire", front, {1, 0.45f, 0.1f, 0.9f}, 40, 0.5f, 0.8f, 1.8f);
    fire->additive = true;
    dmg->engineFire = fire;
    ParticleSystem* blast = Effect(t, "Explosion", b.center, {1, 0.6f, 0.2f, 1}, 0, 1.2f, 1.2f, 7);
    blast->loop = false;
    blast->duration = 0.3f;
    blast->rateOverTime = 300;
    blast->additive = true;
    dmg->explosion = blast;
    auto* fireSource = MakeEmpty("FireLoopSource", t, front)->AddComponent<AudioSource>();
    fireSource->playOnAwake = false;
    fireSource->maxDistance = 40;
    dmg->fireLoopSource = fireSource;
    dmg->fireLoopClip = AudioClips::Get("fire_loop");
    auto* blastSource = MakeEmpty("BlastSource", t, b.center)->AddComponent<AudioSource>();
    blastSource->playOnAwake = false;
    blastSource->maxDistance = 120;
    dmg->blastSource = blastSource;
    dmg->blastClip = AudioClips::Get("explosion");
}

namespace {

BodyData CarData() {
    BodyData s;
    s.name = "Car";
    s.boxSize = {1.8f, 0.7f, 4.2f};
    s.boxCenter = {0, 0.05f, 0};
    s.mass = 1200;
    s.wheelPositions = {{-0.8f, -0.25f, 1.3f}, {0.8f, -0.25f, 1.3f}, {-0.8f, -0.25f, -1.3f}, {0.8f, -0.25f, -1.3f}};
    s.seat = {0.4f, 0.15f, 0.1f};
    s.exitPoint = {1.45f, -0.55f, 0.2f};
    s.exitLeft = {-1.45f, -0.55f, 0.2f};
    s.exitRight = {1.45f, -0.55f, -1.0f};
    s.exitRear = {0, -0.55f, -3.0f};
    return s;
}

GameObject* BuildCar() {
    BodyData s = CarData();
    GameObject* root = MakeBody(s);
    Transform* t = root->transform();
    MakeShape(PrimitiveType::Box, "Body", {0, 0.05f, 0}, {1.8f, 0.7f, 4.2f}, s.paint, t);
    MakeShape(PrimitiveType::Box, "Cabin", {0, 0.65f, -0.2f}, {1.6f, 0.55f, 2.2f}, {0.2f, 0.25f, 0.3f, 1}, t);
    auto* ctl = root->AddComponent<VortenaCarController>();
    ctl->maxSpeedKmh = 140;
    ctl->baseMotorTorque = 300;
    // First gear: pulls away up the city's steepest ramps from a stop.
    ctl->launchTorqueMultiplier = 1.6f;
    ctl->launchFadeSpeedKmh = 30;
    ctl->limitTorqueToGrip = true;
    ctl->brakeForce = 850;
    ctl->driveType = Drive::FrontWheelDrive;
    SubSteps(ctl);
    ctl->bodyMassCenter = {0, -0.25f, 0.05f};
    const char* names[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    for (int i = 0; i < 4; ++i) AddWheel(root, s, s.wheelPositions[i], names[i], ctl, i < 2, i < 2);
    AddRearEffects(root, s, ctl);
    AddCarAudio(root, "idle_car", "engine_car");
    AddSteering(root, s.seat + Vector3{0, 0.35f, 0.45f}, s.seat + Vector3{0, -0.3f, 0.85f}, 0.17f);
    root->AddComponent<ColorRandomizer>()->targetRenderer = t->Find("Body")->gameObject()->GetComponent<MeshRenderer>();
    AddVehicleCamera(root, "car");
    AddVehicleEndings(root, "Body");
    return root;
}

BodyData RickshawData() {
    BodyData s;
    s.name = "AutoRickshaw";
    s.boxSize = {1.3f, 0.5f, 2.6f};
    s.boxCenter = {0, 0, 0};
    s.mass = 450;
    s.paint = {0.1f, 0.55f, 0.2f, 1};
    s.wheelRadius = 0.25f;
    s.wheelWidth = 0.15f;
    s.suspension = 0.2f;
    s.spring = {18000, 2200, 0.5f};
    // Two front wheels set close together, so it reads as a three-wheeler and still stands.
    s.wheelPositions = {{-0.22f, -0.25f, 0.95f}, {0.22f, -0.25f, 0.95f}, {-0.6f, -0.25f, -0.8f}, {0.6f, -0.25f, -0.8f}};
    s.seat = {0, 0.2f, 0.45f};
    s.exitPoint = {1.1f, -0.45f, 0.3f};
    s.exitLeft = {-1.1f, -0.45f, 0.3f};
    s.exitRight = {1.1f, -0.45f, -0.6f};
    s.exitRear = {0, -0.45f, -2.0f};
    return s;
}

GameObject* BuildRickshaw() {
    BodyData s = RickshawData();
    GameObject* root = MakeBody(s);
    Transform* t = root->transform();
    MakeShape(PrimitiveType::Box, "Body", {0, 0, 0}, {1.3f, 0.5f, 2.6f}, {0.1f, 0.1f, 0.1f, 1}, t);
    MakeShape(PrimitiveType::Box, "Canopy", {0, 0.85f, -0.2f}, {1.35f, 0.12f, 2.0f}, {0.95f, 0.8f, 0.1f, 1}, t);
    MakeShape(PrimitiveType::Box, "Front", {0, 0.45f, 0.95f}, {0.9f, 0.9f, 0.5f}, s.paint, t);
    auto* ctl = root->AddComponent<VortenaCarController>();
    ctl->maxSpeedKmh = 60;
    ctl->maxReverseSpeedKmh = 10;
    SubSteps(ctl);
    ctl->baseMotorTorque = 70;
    ctl->launchTorqueMultiplier = 2;
    ctl->launchFadeSpeedKmh = 30;
    ctl->limitTorqueToGrip = true;
    ctl->brakeForce = 300;
    ctl->maxSteeringAngle = 28;
    ctl->driveType = Drive::RearWheelDrive;
    ctl->antiRollForce = 3000;
    ctl->downforce = 20;
    ctl->bodyMassCenter = {0, -0.3f, -0.1f};
    const char* names[] = {"WheelFL", "WheelFR", "WheelRL", "WheelRR"};
    for (int i = 0; i < 4; ++i) AddWheel(root, s, s.wheelPositions[i], names[i], ctl, i < 2, i >= 2);
    AddRearEffects(root, s, ctl);
    AddCarAudio(root, "idle_rickshaw", "engine_rickshaw");
    AddSteering(root, s.seat + Vector3{0, 0.4f, 0.4f}, s.seat + Vector3{0, -0.3f, 0.7f}, 0.3f);
    AddVehicleCamera(root, "rickshaw");
    AddVehicleEndings(root, "Body");
    AddRickshawJob(root);
    return root;
}

// ---- the motorbike ----
//
// Root on the body box, wheel hubs just below it: the front wheel steers and brakes, the rear
// wheel drives and brakes. "Handlebar" turns with the steering and carries the front wheel's
// visual; "SideStand" is a wide plate just clear of the ground that props a bike nobody rides;
// "Rider" is the player's body on the bike, shown while it is ridden.
constexpr float kBikeWheelRadius = 0.3f;
constexpr float kBikeSuspension = 0.15f;
constexpr float kBikeWheelY = -0.05f;
constexpr float kBikeWheelZ = 0.7f;
const Vector3 kBikeSeat{0, 0.45f, -0.15f};

GameObject* AddBikeWheel(GameObject* root, const std::string& name, float z, Transform* meshParent, Transform*& mesh) {
    GameObject* w = MakeEmpty(name, root->transform(), {0, kBikeWheelY, z});
    w->SetLayer(LayerMask::Car);
    auto* wc = w->AddComponent<WheelCollider>();
    wc->SetRadius(kBikeWheelRadius);
    wc->SetMass(15);
    wc->SetSuspensionDistance(kBikeSuspension);
    wc->SetSuspensionSpring({22000, 2600, 0.5f});
    GameObject* holder = GameObject::Create(name + "_Mesh", meshParent);
    holder->transform()->SetPosition(w->transform()->position() - Vector3{0, kBikeSuspension * 0.5f, 0});
    GameObject* tyre =
        MakeShape(PrimitiveType::Cylinder, "Tyre", {}, {kBikeWheelRadius * 2, 0.06f, kBikeWheelRadius * 2},
                  {0.08f, 0.08f, 0.08f, 1}, holder->transform());
    tyre->transform()->SetLocalRotation(Quaternion::Euler(0, 0, 90));
    mesh = holder->transform();
    return w;
}

// The rider: a body in the player's colours sitting on the seat, a rig whose legs reach for the
// foot targets on the pegs and whose head and spine aim at their targets, and the points beside
// the bike under which the feet find the ground.
BikeRiderIK* BuildRider(GameObject* bikeRoot) {
    GameObject* rider = MakeEmpty("Rider", bikeRoot->transform(), kBikeSeat - Vector3{0, 0.5f, 0});
    rider->SetLayer(LayerMask::Player);
    auto* ik = rider->AddComponent<BikeRiderIK>();
    GameObject* bodyObj = MakeEmpty("RiderBody", rider->transform(), {});
    bodyObj->SetLayer(LayerMask::Player);
    auto* body = bodyObj->AddComponent<HumanoidBody>();
    body->sitting = true;
    ik->hipsRoot = bodyObj->transform();
    ik->ragdollPrefab = Templates::Get("RiderRagdoll");
    ik->groundLayerMask = ~((1 << LayerMask::Car) | (1 << LayerMask::Player) | (1 << LayerMask::IgnoreRaycast));

    Transform* r = rider->transform();
    ik->leftFootIKTarget = MakeEmpty("LeftFootTarget", r, {-0.2f, 0.35f, 0.3f})->transform();
    ik->rightFootIKTarget = MakeEmpty("RightFootTarget", r, {0.2f, 0.35f, 0.3f})->transform();
    ik->leftGroundPoint = MakeEmpty("LeftGroundPoint", r, {-0.42f, 0.05f, 0.2f})->transform();
    ik->rightGroundPoint = MakeEmpty("RightGroundPoint", r, {0.42f, 0.05f, 0.2f})->transform();
    ik->headAimTarget = MakeEmpty("HeadAimTarget", r, {0, 1.45f, 1.6f})->transform();
    ik->spineLeanTarget = MakeEmpty("SpineLeanTarget", r, {0, 1.7f, 0.15f})->transform();

    rider->AddComponent<RigBuilder>();
    GameObject* rigObj = MakeEmpty("RiderRig", r, {});
    rigObj->AddComponent<Rig>();
    struct Leg {
        const char* name;
        HumanBone thigh, shin, foot;
        Transform* target;
        float side;
    } legs[] = {{"LeftLegIK", HumanBone::LeftUpperLeg, HumanBone::LeftLowerLeg, HumanBone::LeftFoot,
                 ik->leftFootIKTarget.get(), -1},
                {"RightLegIK", HumanBone::RightUpperLeg, HumanBone::RightLowerLeg, HumanBone::RightFoot,
                 ik->rightFootIKTarget.get(), 1}};
    for (const Leg& leg : legs) {
        auto* c = MakeEmpty(leg.name, rigObj->transform(), {})->AddComponent<TwoBoneIKConstraint>();
        c->root = body->bone(leg.thigh);
        c->mid = body->bone(leg.shin);
        c->tip = body->bone(leg.foot);
        c->target = leg.target;
        c->hint = MakeEmpty(std::string(leg.name) + "Hint", r, {0.2f * leg.side, 0.7f, 0.9f})->transform();
    }
    auto* head = MakeEmpty("HeadAim", rigObj->transform(), {})->AddComponent<MultiAimConstraint>();
    head->constrainedObject = body->bone(HumanBone::Head);
    head->sourceObjects.push_back({ik->headAimTarget, 1});
    auto* spine = MakeEmpty("SpineLean", rigObj->transform(), {})->AddComponent<MultiAimConstraint>();
    spine->constrainedObject = body->bone(HumanBone::Spine);
    spine->sourceObjects.push_back({ik->spineLeanTarget, 1});
    spine->aimAxis = Vector3::up();
    spine->upAxis = Vector3::forward();
    return ik;
}

GameObject* BuildMotorbike() {
    BodyData s;
    s.name = "Motorbike";
    s.boxSize = {0.32f, 0.45f, 1.3f};
    s.boxCenter = {0, 0.2f, 0};
    s.mass = 200;
    s.seat = kBikeSeat;
    s.exitPoint = {0.9f, -0.45f, 0};
    s.exitLeft = {-0.9f, -0.45f, 0};
    s.exitRight = {0.9f, -0.45f, -0.6f};
    s.exitRear = {0, -0.45f, -1.6f};
    GameObject* root = MakeBody(s);
    // Enough angular damping that a roll left over from a turn dies away instead of fighting
    // the upright aid.
    root->GetComponent<Rigidbody>()->SetAngularDrag(3);
    Transform* t = root->transform();
    MakeShape(PrimitiveType::Box, "Body", {0, 0.2f, 0}, {0.32f, 0.45f, 1.3f}, {0.15f, 0.2f, 0.6f, 1}, t);
    MakeShape(PrimitiveType::Box, "Seat", {0, 0.44f, -0.2f}, {0.3f, 0.08f, 0.6f}, {0.05f, 0.05f, 0.05f, 1}, t);
    auto* ctl = root->AddComponent<BikeController>();
    // A short wheelbase turns tight: less lock, and all of the reduction by 45 km/h, keeps the
    // tyres within their grip at speed (about 1.2 g at 60 km/h) and still leans into a turn.
    ctl->maxSteerAngle = 14;
    ctl->highSpeedSteerFactor = 0.25f;
    ctl->steerFullReductionSpeedKmh = 45;

    GameObject* handle = MakeEmpty("Handlebar", t, {0, 0.55f, 0.55f});
    MakeShape(PrimitiveType::Box, "Bar", {0, 0.1f, 0}, {0.7f, 0.04f, 0.04f}, {0.1f, 0.1f, 0.1f, 1},
              handle->transform());
    MakeShape(PrimitiveType::Box, "Fork", {0, -0.3f, 0.08f}, {0.06f, 0.6f, 0.06f}, {0.6f, 0.6f, 0.6f, 1},
              handle->transform());
    ctl->handleRoot = handle->transform();

    Transform* frontMesh = nullptr;
    Transform* rearMesh = nullptr;
    ctl->frontWheel =
        AddBikeWheel(root, "FrontWheel", kBikeWheelZ, handle->transform(), frontMesh)->GetComponent<WheelCollider>();
    ctl->rearWheel = AddBikeWheel(root, "RearWheel", -kBikeWheelZ, t, rearMesh)->GetComponent<WheelCollider>();
    ctl->frontMesh = frontMesh;
    ctl->rearMesh = rearMesh;

    // Smoke and the skid mark where the rear tyre meets the road.
    GameObject* fx =
        MakeEmpty("RearWheelEffects", t, {0, kBikeWheelY - kBikeSuspension * 0.5f - kBikeWheelRadius, -kBikeWheelZ});
    TyreEffects e = AddTyreEffects(fx, 0, 1.0f, 0.6f, 0.4f, 0.15f, 0.1f);
    ctl->rearSmoke = e.smoke;
    ctl->rearSkidTrail = e.skid;

    GameObject* stand = MakeEmpty("SideStand", t, {0, -0.42f, -0.1f});
    stand->SetLayer(LayerMask::Car);
    auto* standBox = stand->AddComponent<BoxCollider>();
    standBox->SetSize({0.8f, 0.03f, 0.5f});
    ctl->sideStand = standBox;

    AddVehicleEndings(root, "Body");
    root->AddComponent<ColorRandomizer>()->targetRenderer = t->Find("Body")->gameObject()->GetComponent<MeshRenderer>();
    ctl->riderObject = BuildRider(root)->gameObject();
    auto* audio = root->AddComponent<BikeAudioController>();
    audio->idleClip = AudioClips::Get("idle_bike");
    audio->engineClip = AudioClips::Get("engine_bike");
    audio->driftClip = AudioClips::Get("drift_bike");
    // The front view sits over the handlebar and turns with it.
    CarCamController* cam = AddVehicleCamera(root, "bike");
    cam->view4FollowHandleYaw = true;
    cam->bikeHandleTransform = handle->transform();
    root->GetComponent<VehicleCameraProfile>()->preset4.baseOffset = {0, 1.15f, 0.5f};
    audio->collisionClips = {AudioClips::Get("impact_light"), AudioClips::Get("impact_heavy"),
                             AudioClips::Get("impact_mid")};
    return root;
}

// The rider's ragdoll: the same body, bone for bone, which falls as free limbs once posed.
GameObject* BuildRiderRagdoll() {
    GameObject* root = GameObject::Create("RiderRagdoll");
    root->AddComponent<HumanoidBody>();
    return root;
}

// A parked vehicle's root starts this far above the ground, its wheels hanging at full travel
// just clear of it, and settles onto its springs.
float RideHeight(VehicleKind k) { return k == VehicleKind::Car ? 0.87f : k == VehicleKind::Rickshaw ? 0.72f : 0.52f; }

const char* TemplateOf(VehicleKind k) {
    return k == VehicleKind::Car ? "Car" : k == VehicleKind::Rickshaw ? "AutoRickshaw" : "Motorbike";
}

Button* DrivingButton(Transform* parent, const std::string& name, const std::string& virtualName,
                      const std::string& label, Vector2 anchor, Vector2 pos, Vector2 size) {
    Button* b = MakeButton(parent, name, label, anchor, pos, size, nullptr);
    b->gameObject()->AddComponent<OnScreenButton>(virtualName);
    return b;
}

// A vehicle template with its origin at tyre contact instead of at the body: every part, the
// root's collider, the centre of mass and the camera's views are lifted by the ride height, so a
// vehicle put on the ground stands on its wheels (the phone's cheats place them so).
GameObject* AtTyreContact(GameObject* root, float lift) {
    if (!root) return root;
    const Vector3 up{0, lift, 0};
    Transform* t = root->transform();
    for (int i = 0; i < t->childCount(); ++i) {
        Transform* c = t->GetChild(i);
        c->SetLocalPosition(c->localPosition() + up);
    }
    for (BoxCollider* box : root->GetComponents<BoxCollider>()) box->SetCenter(box->center() + up);
    if (auto* car = root->GetComponent<VortenaCarController>()) car->bodyMassCenter += up;
    if (auto* bike = root->GetComponent<BikeController>()) bike->bodyMassCenter += up;
    if (auto* profile = root->GetComponent<VehicleCameraProfile>())
        for (ViewPreset* p : {&profile->preset1, &profile->preset2, &profile->preset3, &profile->preset4}) {
            p->baseOffset += up;
            p->lookAtLocalOffset += up;
        }
    return root;
}

uint32_t CitySeed(const KodravaContext& ctx) { return ctx.city ? ctx.city->seed : 0; }

// A seated body whose hand and foot goals follow the vehicle's places (VehiclesDriverHandIK).
GameObject* BuildDriverAvatar() {
    GameObject* avatar = GameObject::Create("DriverAvatar");
    GameObject* bodyObj = GameObject::Create("Body", avatar->transform());
    auto* body = bodyObj->AddComponent<HumanoidBody>();
    body->sitting = true;
    body->shirtColor = {0.85f, 0.45f, 0.2f, 1};
    GameObject* rigObj = GameObject::Create("DriverRig", avatar->transform());
    auto* rig = rigObj->AddComponent<Rig>();
    rig->weight = 0;
    auto* ik = avatar->AddComponent<VehiclesDriverHandIK>();
    ik->driverRig = rig;
    const char* goals[] = {"LeftHandGoal", "RightHandGoal", "LeftFootGoal", "RightFootGoal"};
    Ref<Transform>* proxies[] = {&ik->leftHandProxy, &ik->rightHandProxy, &ik->leftFootProxy, &ik->rightFootProxy};
    using B = HumanBone;
    const HumanBone limbs[][3] = {{B::LeftUpperArm, B::LeftLowerArm, B::LeftHand},
                                  {B::RightUpperArm, B::RightLowerArm, B::RightHand},
                                  {B::LeftUpperLeg, B::LeftLowerLeg, B::LeftFoot},
                                  {B::RightUpperLeg, B::RightLowerLeg, B::RightFoot}};
    for (int i = 0; i < 4; ++i) {
        Transform* goal = GameObject::Create(goals[i], avatar->transform())->transform();
        *proxies[i] = goal;
        auto* c =
            GameObject::Create(std::string(goals[i]) + "IK", rigObj->transform())->AddComponent<TwoBoneIKConstraint>();
        c->target = goal;
        c->root = body->bone(limbs[i][0]);
        c->mid = body->bone(limbs[i][1]);
        c->tip = body->bone(limbs[i][2]);
    }
    ik->spineBone = body->bone(HumanBone::Spine);
    ik->headBone = body->bone(HumanBone::Head);
    avatar->SetActive(false);
    return avatar;
}

// The first fuel station stands across the road from the start lot, straight ahead of the lot's
// first car (whose nose points at the road), so the start is a short drive from the pump.
void PlaceFirstStation(GameObject* station, GameObject& firstCar) {
    if (!station) return;
    Transform* car = firstCar.transform();
    Vector3 at = car->position() + car->forward() * 11.0f;
    at.y = 0;
    station->transform()->SetPositionAndRotation(at, car->rotation());
    if (auto* box = station->GetComponent<BoxCollider>()) {
        box->SetCenter({0, 1.5f, 0});
        box->SetSize({9, 4, 8});
    }
}

// The fuel bar and warning line of the driving HUD, and for every station its own two buttons and
// status line, all at one place on the screen (only the station the car is at, or one with an
// empty tank, shows anything). The buttons show in both modes: their keys are on the labels.
void BuildFuelHud(Transform* hud, CarInteraction& ci, const std::vector<GameObject*>& stations, bool touch) {
    GameObject* barObj = MakeRect(hud, "FuelBar", {0, 1}, {260, -150}, {360, 40});
    barObj->SetActive(false);
    MakeText(barObj->transform(), "FuelLabel", "Fuel", {0, 0.5f}, {-40, 0}, {80, 40}, 30);
    Slider* slider = MakeSlider(barObj->transform(), "FuelSlider", {0.5f, 0.5f}, {0, 0}, {360, 32}, 0, 100, 100);
    slider->SetInteractable(false);
    auto* bar = barObj->AddComponent<FuelBar>();
    bar->fuelSlider = slider;
    barObj->SetActive(true);
    ci.fuelBar = barObj;

    GameObject* warnObj = MakeRect(hud, "FuelWarning", {0.5f, 1}, {0, -200}, {700, 70});
    warnObj->SetActive(false);
    Text* warnText = MakeText(warnObj->transform(), "FuelWarningText", "", {0.5f, 0.5f}, {0, 0}, {700, 70}, 52);
    warnText->SetEnabled(false);
    auto* warning = warnObj->AddComponent<FuelWarningUI>();
    warning->statusText = warnText;
    warnObj->SetActive(true);

    for (GameObject* s : stations) {
        const std::string& name = s->name();
        // On desktop they show the offer and its key (F, G or the pad's buttons press them through
        // the key bridge); in touch mode a finger presses them.
        Button* money = MakeButton(hud, name + "_FuelFillButton", touch ? "Refuel \u20B9" : "Refuel \u20B9 [F]",
                                   {0.5f, 0}, {-170, 330}, {300, 110}, nullptr);
        Button* ad = MakeButton(hud, name + "_AdFuelButton", touch ? "Fill free (ad)" : "Fill free (ad) [G]", {0.5f, 0},
                                {170, 330}, {300, 110}, nullptr);
        if (touch) {
            money->gameObject()->AddComponent<OnScreenButton>("FuelFill");
            ad->gameObject()->AddComponent<OnScreenButton>("FuelFillAd");
        }
        Text* status = MakeText(hud, name + "_FuelStatus", "", {0.5f, 0}, {0, 430}, {800, 60}, 40);
        status->SetEnabled(false);
        money->gameObject()->SetActive(false);
        ad->gameObject()->SetActive(false);
        auto* station = s->AddComponent<FuelStation>();
        station->fuelFillButton = money->gameObject();
        station->adFuelButton = ad->gameObject();
        station->statusText = status;
        station->offerAdAnywhere = s == stations.front();
    }
}

}  // namespace

void BuildVehicles(KodravaContext& ctx) {
    std::vector<ParkingSpot> spots = ctx.parkingSpots;
    if (spots.empty()) {
        // No city parking yet: side by side beside the start, all facing ahead with the way in
        // front of them clear; cars on the right, rickshaws on the left.
        Quaternion facing = ctx.playerStartRotation;
        Vector3 right = facing * Vector3::right(), fwd = facing * Vector3::forward();
        for (int i = 0; i < 6; ++i) {
            spots.push_back({ctx.playerStart + right * (6.0f + 3.5f * i) + fwd * 10.0f, facing, VehicleKind::Car,
                             "Car_" + std::to_string(i + 1)});
            spots.push_back({ctx.playerStart - right * (6.0f + 3.0f * i) + fwd * 10.0f, facing, VehicleKind::Rickshaw,
                             "AutoRickshaw_" + std::to_string(i + 1)});
        }
    }

    VehicleDamageSystem::firesSinceLoad = VehicleDamageSystem::explosionsSinceLoad = 0;
    VehicleWater::sunkSinceLoad = 0;

    GameObject* ciObj = GameObject::Create("CarInteraction");
    auto* ci = ciObj->AddComponent<CarInteraction>();
    ciObj->AddComponent<DrivingKeyBridge>();
    ci->player1 = ctx.player;
    if (ctx.cameraRig) ci->cameraPivot = ctx.cameraRig->transform();

    int n = 0;
    bool firstCar = true;
    for (const ParkingSpot& spot : spots) {
        Vector3 at = spot.position + Vector3::up() * RideHeight(spot.kind);
        GameObject* v = Instantiate(Templates::Get(TemplateOf(spot.kind)), at, spot.rotation);
        if (!v) continue;
        ++n;

        v->SetName(spot.name.empty() ? std::string(TemplateOf(spot.kind)) + "_" + std::to_string(n) : spot.name);
        // The same city seed gives every parked car the same paint every run.
        if (auto* paint = v->GetComponent<ColorRandomizer>()) paint->fixedSeed = static_cast<int>(CitySeed(ctx) + 1);
        ci->enterableCars.push_back(v);
        // The rider wakes on its first ride, when the player on foot is already off.
        if (auto* rider = v->GetComponentInChildren<BikeRiderIK>(true))
            rider->originalPlayerScript = ctx.player ? ctx.player->GetComponent<PlayerMovement>() : nullptr;
        // Parked tanks hold 35 to 90 % by the city's seed; the start lot's first car is low.
        if (VehicleFuel* tank = v->GetComponent<VehicleFuel>()) {
            float share = firstCar && spot.kind == VehicleKind::Car ? 0.35f : Random::Range(0.35f, 0.9f);
            tank->startFuelPercent = share;  // the tank fills itself when the scene wakes
        }
        if (spot.kind == VehicleKind::Car && firstCar) {
            firstCar = false;
            PlaceFirstStation(ctx.fuelStations.empty() ? nullptr : ctx.fuelStations[0], *v);
        }
    }

    // The seated driver shown in four-wheelers, hands on the wheel and feet on the pedals.
    ci->player2 = BuildDriverAvatar();
    if (ctx.mainCamera)
        if (auto* playerCam = ctx.mainCamera->GetComponent<CameraManager>())
            ci->carCameraTouchField = playerCam->touchField;

    if (GameManager* hub = ctx.hub) {
        ci->CarControls = hub->CarControls;
        ci->PlayerControls = hub->PlayerControls;
    }
    // On-screen controls, in touch mode only: the enter/leave button, the camera switch and the
    // driving group. On desktop the keys and the pad drive (DrivingKeyBridge) and E or the pad's
    // north button enter and leave.
    Transform* hud = ctx.hudRoot;
    if (!hud) return;
    // The fuel bar, the warning line and the stations' buttons show in both modes.
    BuildFuelHud(hud, *ci, ctx.fuelStations, ctx.hub && ctx.hub->useMobileInputs);
    if (!ctx.hub || !ctx.hub->useMobileInputs) return;
    Button* e = DrivingButton(hud, "EKeyButton", "EKey", "E", {1, 0}, {-160, 560}, {140, 140});
    ci->mobileEnterButton = e->gameObject();
    Button* cam = MakeButton(hud, "CameraSwitchButton", "Cam", {1, 1}, {-100, -260}, {110, 110}, [] {
        if (CarInteraction* c = CarInteraction::Instance.get()) c->OnCameraSwitchButtonPressed();
    });
    ci->cameraSwitchButton = cam->gameObject();
    if (GameObject* group = ctx.hub->CarControls.get()) {
        Transform* g = group->transform();
        DrivingButton(g, "LeftButton", "Left", "<", {0, 0}, {150, 160}, {170, 170});
        DrivingButton(g, "RightButton", "Right", ">", {0, 0}, {350, 160}, {170, 170});
        DrivingButton(g, "AccelerationButton", "Acceleration", "Go", {1, 0}, {-150, 200}, {170, 220});
        DrivingButton(g, "ReverseButton", "Reverse", "Rev", {1, 0}, {-340, 140}, {150, 150});
        DrivingButton(g, "BreakButton", "Break", "Brake", {1, 0}, {-520, 120}, {150, 130});
    }
}

void RegisterVehicleTemplates() {
    Templates::Register("Car", BuildCar);
    Templates::Register("AutoRickshaw", BuildRickshaw);
    Templates::Register("Motorbike", BuildMotorbike);
    Templates::Register("RiderRagdoll", BuildRiderRagdoll);
    Templates::Register("CheatCar", [] { return AtTyreContact(BuildCar(), RideHeight(VehicleKind::Car)); });
    Templates::Register("CheatAutoRickshaw",
                        [] { return AtTyreContact(BuildRickshaw(), RideHeight(VehicleKind::Rickshaw)); });
    Templates::Register("CheatMotorbike",
                        [] { return AtTyreContact(BuildMotorbike(), RideHeight(VehicleKind::Bike)); });
}

}  // namespace kd::content
