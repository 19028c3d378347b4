/*
 * Each frame refreshes the on-screen controls, then reads the enter and leave input, then lets the
 * distance check run when its timer is due. Entry is a sequence spread over one physics step and
 * one frame, while leaving finishes within a single call. playerInCar and currentCar tie the two
 * together: entry sets them before its first wait, and exit clears them near its end, so an entry
 * still waiting can tell that it is out of date. While driving, the player object is an inactive
 * child of the vehicle. The two vehicle lists feed both the nearest-vehicle search and the
 * culling.
 */
#include "vehicles/CarInteraction.h"

#include <algorithm>
#include <array>
#include <exception>
#include <string>

#include "camera/CameraManager.h"
#include "camera/TouchField.h"
#include "camera/VehicleCameraControl.h"
#include "core/GameManager.h"
#include "core/PlayerFollow.h"
#include "platform/audio/AudioSource.h"
#include "platform/input/Input.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "player/PlayerMovement.h"
#include "vehicles/DriverHands.h"
#include "vehicles/FuelGauge.h"
#include "vehicles/PoliceCarControl.h"
#include "vehicles/RickshawJob.h"
#include "vehicles/TwoWheelControl.h"
#include "vehicles/VehicleAIDriver.h"
#include "vehicles/VehicleWaterState.h"
#include "vehicles/VortenaCarController.h"

namespace kd {

Ref<CarInteraction> CarInteraction::Instance;

namespace {
// The peers a vehicle may carry; "none" is the fallback of each.
PoliceCarControl* Police(GameObject* car) { return car ? car->GetComponent<PoliceCarControl>() : nullptr; }
RickshawJob* Job(GameObject* car) { return car ? car->GetComponentInChildren<RickshawJob>(true) : nullptr; }
TwoWheelControl* Bike(GameObject* car) { return car ? car->GetComponent<TwoWheelControl>() : nullptr; }
VehicleCameraControl* OwnCamera(GameObject* car) {
    return car ? car->GetComponentInChildren<VehicleCameraControl>(true) : nullptr;
}
// A vehicle without a job gives false, so the auto mission button stays hidden for it.
bool JobIdle(GameObject* car) {
    RickshawJob* job = Job(car);
    return job && job->IsIdle();
}

// Looks at direct children only and returns the first exact name match. A missing child is normal:
// the seat falls back to the vehicle's own transform, and missing exit points are left out of the
// search.
Transform* Child(GameObject* car, const char* name) {
    if (!car) return nullptr;
    for (Transform* c : car->transform()->children())
        if (c->gameObject()->name() == name) return c;
    return nullptr;
}
// The camera hand-over and the control groups must not stop an entry or exit half-way.
template <typename F>
void Absorb(F&& f) {
    // Whatever f throws ends as a warning. The rest of f is skipped, but the caller goes on with
    // its next step.
    try {
        f();
    } catch (const std::exception& e) {
        Log::Warning("vehicle interaction: {}", e.what());
    } catch (...) {
        Log::Warning("vehicle interaction: an error was absorbed");
    }
}
// Pitch and roll are dropped, so a player leaving a tipped vehicle still stands upright.
Quaternion YawOf(Transform* t) { return Quaternion::Euler(0, t->eulerAngles().y, 0); }
Vector3 Flat(Vector3 v, Vector3 fallback) {
    v.y = 0;
    // A direction pointing straight up, such as (0, 1, 0), flattens to zero length and has no
    // heading, so the caller's fallback is used.
    if (v.magnitude() < 1e-5f) return fallback;
    Vector3 n = v.normalized();
    // A proper unit vector has length 1, far above the limit of about 0.032, so this catches only
    // a normalization that gave back next to nothing.
    return n.magnitude() < Mathf::Sqrt(0.001f) ? fallback : n;
}
}  // namespace

void CarInteraction::Awake() {
    // The first instance stays. A later one destroys its whole game object and returns before it
    // touches the shared pointer.
    if (Instance && Instance.get() != this) {
        Destroy(gameObject());
        return;
    }
    Instance = this;
    // Room for the city's vehicles, so a car joining the lists in play (a police car handed
    // over) makes nothing.
    allCars.reserve(std::max<size_t>(allCars.size(), 128));
    enterableCars.reserve(std::max<size_t>(enterableCars.size(), 128));
}

void CarInteraction::OnDestroy() {
    // Only the registered instance clears the pointer. A duplicate destroyed by Awake must leave
    // the live one in place.
    if (Instance.get() == this) Instance = nullptr;
}

void CarInteraction::SetActiveSafe(GameObject* g, bool on) {
    // HandleUI asks for the same states every frame, so the call is made only on a change. The
    // object's own flag is compared, not whether its parents are active.
    if (g && g->activeSelf() != on) g->SetActive(on);
}

void CarInteraction::Start() {
    // A player set beforehand wins, then the game manager's player, then the tag lookup.
    if (!player1) {
        if (GameManager* hub = GameManager::Instance(); hub && hub->playerGameObject)
            player1 = hub->playerGameObject->gameObject();
        else
            player1 = GameObject::FindWithTag("Player");
    }
    if (GameObject* p = player1.get()) {
        player1Movement = p->GetComponent<PlayerMovement>();
        player1Rigidbody = p->GetComponent<Rigidbody>();
        player1Collider = p->GetComponent<Collider>();
        if (!player1Collider) player1Collider = p->GetComponentInChildren<Collider>(true);
    }
    SetActiveSafe(mobileEnterButton.get(), false);
    SetActiveSafe(autoMissionButton.get(), false);
    SetActiveSafe(cameraSwitchButton.get(), false);
    if (!mapFollower) mapFollower = FindObjectOfType<PlayerFollow>(true);
    HideFuelBar();
    // The gap between the two distances stops a vehicle from flickering at the border: with 250
    // and 220, one at 235 keeps the state it has. If disable were 200 and enable 220, enable would
    // become 199.
    if (disableCarDistance < enableCarDistance) enableCarDistance = disableCarDistance - 1;
    SyncAudioListenerToActiveCamera();
}

void CarInteraction::Update() {
    // The controls are set from playerInCar before the input can change it, so what HandleUI
    // drives follows a press on the next frame.
    HandleUI();
    HandleInput();
    TickDistanceCulling();
}

// ---- lists ----

void CarInteraction::AddCarToList(GameObject* car) {
    if (!car) return;
    // Keeps allCars free of duplicates, which RemoveCarFromList relies on when it stops at the
    // first match. The same vehicle may still be in enterableCars as well.
    for (auto& c : allCars)
        if (c.get() == car) return;
    allCars.push_back(car);
}

void CarInteraction::LeaveLists(GameObject* car) {
    // Once out of both lists, the vehicle is no longer offered for entry by the search, nor
    // switched on or off by distance.
    if (!car) return;
    for (std::vector<Ref<GameObject>>* list : {&enterableCars, &allCars})
        std::erase_if(*list, [car](const Ref<GameObject>& r) { return r.get() == car; });
}

void CarInteraction::RemoveCarFromList(GameObject* car) {
    if (!car) return;
    for (size_t i = 0; i < allCars.size(); ++i)
        if (allCars[i].get() == car) {
            // Erasing shifts the later entries, so the loop ends here at once. enterableCars is
            // left alone, and a vehicle listed there can still be found and entered.
            allCars.erase(allCars.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

// Rejects empty references and inactive vehicles, including culled ones. A vehicle without a water
// state counts as enterable.
bool CarInteraction::IsEnterable(GameObject* car) const {
    if (!car || !car->activeInHierarchy()) return false;
    VehicleWaterState* water = car->GetComponent<VehicleWaterState>();
    return !water || water->CanPlayerEnter();
}

GameObject* CarInteraction::GetNearestEnterableCar() const {
    GameObject* p = player1.get();
    if (!p) return nullptr;
    Vector3 from = p->transform()->position();
    GameObject* best = nullptr;
    float bestSq = Mathf::Infinity;
    // A vehicle in both lists is measured twice without harm, since only a strictly smaller
    // distance replaces the best.
    for (const auto* list : {&allCars, &enterableCars})
        for (const auto& ref : *list) {
            GameObject* car = ref.get();
            if (!IsEnterable(car)) continue;
            float d = (car->transform()->position() - from).sqrMagnitude();
            if (d < bestSq) {
                bestSq = d;
                best = car;
            }
        }
    // The range is tested once, after the search: if the nearest is too far, so are the others.
    // Squares are compared, so a range of 5 means a limit of 25.
    if (best && bestSq > carInteractRange * carInteractRange) return nullptr;
    return best;
}

// ---- per frame ----

void CarInteraction::HandleUI() {
    if (playerInCar) {
        SetActiveSafe(CarControls.get(), true);
        SetActiveSafe(PlayerControls.get(), false);
        // While driving, this button is shown without a distance test.
        SetActiveSafe(mobileEnterButton.get(), true);
        SetActiveSafe(cameraSwitchButton.get(), true);
        GameObject* car = currentCar.get();
        SetActiveSafe(autoMissionButton.get(), JobIdle(car));
        return;
    }
    SetActiveSafe(CarControls.get(), false);
    SetActiveSafe(PlayerControls.get(), true);
    SetActiveSafe(cameraSwitchButton.get(), false);
    // Without a button the search through both lists is skipped.
    if (mobileEnterButton) {
        GameObject* near = GetNearestEnterableCar();
        bool show = false;
        if (near && player1) {
            float d = (near->transform()->position() - player1->transform()->position()).magnitude();
            // Strictly less, as in HandleInput, so the button shows only where a press would start
            // an entry. At exactly the range, the search returns the vehicle but neither accepts
            // it.
            show = d < carInteractRange;
        }
        SetActiveSafe(mobileEnterButton.get(), show);
    }
    SetActiveSafe(autoMissionButton.get(), false);
}

void CarInteraction::HandleInput() {
    if (!VirtualInput::GetButtonDown("EKey") && !Input::GetKeyDown(carInteractKey) &&
        !Input::GetGamepadButtonDown(carInteractPadButton))
        return;
    // Leaving is decided before the death check, so a dead player can still get out but can't get
    // in.
    if (playerInCar) {
        ExitCar();
        return;
    }
    if (PlayerMovement* m = player1Movement.get(); m && m->isDead) return;
    GameObject* car = GetNearestEnterableCar();
    if (!car || !player1) return;
    if ((car->transform()->position() - player1->transform()->position()).magnitude() < carInteractRange)
        StartSequence(Co_EnterCar(car), "Co_EnterCar");
}

// ---- entering ----

void CarInteraction::SafeDisableAI(GameObject* car) {
    if (!car) return;
    // The AI must be stripped before the player gets control, or both would steer the same
    // vehicle.
    for (VehicleAIDriver* ai : car->GetComponentsInChildren<VehicleAIDriver>(true)) ai->StripAI();
    if (PoliceCarControl* police = Police(car)) police->EnterPlayerMode();
}

void CarInteraction::RemoveNpcDriver(GameObject* car) {
    if (Transform* d = Child(car, "NPC_Driver")) Destroy(d->gameObject());
}

void CarInteraction::ResetPlayerPhysics() {
    // Runs on entry, once the player object is inactive, and again on exit, once it is active.
    // Both leave him at rest, simulated and with rotation frozen, so that contacts can't tip him
    // over.
    if (Rigidbody* rb = player1Rigidbody.get()) {
        rb->SetVelocity({});
        rb->SetAngularVelocity({});
        rb->SetIsKinematic(false);
        rb->SetConstraints(kFreezeRotation);
        rb->SetDrag(1);
    }
    if (Collider* c = player1Collider.get()) c->SetEnabled(true);
    if (PlayerMovement* m = player1Movement.get()) m->SetEnabled(true);
}

Sequence CarInteraction::Co_EnterCar(Ref<GameObject> carRef) {
    // The reference is passed by value, so the sequence holds its own copy across the waits. Raw
    // pointers taken before a wait must not be used after it without a new check.
    GameObject* car = carRef.get();
    if (!car) co_return;
    if (!car->activeInHierarchy()) car->SetActive(true);
    // Refusal comes before the driving state is set, so a flooded vehicle leaves the player on
    // foot with nothing to undo.
    if (VehicleWaterState* water = car->GetComponent<VehicleWaterState>(); water && !water->CanPlayerEnter()) co_return;
    Ref<VortenaCarController> controller = car->GetComponent<VortenaCarController>();
    // Both values are set before the first wait because StillIn compares them afterwards, and
    // ExitCar needs currentCar to undo a half-finished entry.
    currentCar = car;
    playerInCar = true;
    if (PlayerFollow* follow = mapFollower.get()) follow->currentVehicle = car->transform();
    if (GameManager* hub = GameManager::Instance()) hub->OnPlayerEnterVehicle();
    SafeDisableAI(car);
    RemoveNpcDriver(car);
    if (PoliceCarControl* police = Police(car)) police->EnterPlayerMode();
    if (Rigidbody* rb = car->GetComponent<Rigidbody>()) {
        // Kinematic mode and missing gravity are what DisableCarForDistance leaves behind, so the
        // body is made drivable here whatever state it was in.
        rb->SetIsKinematic(false);
        rb->SetUseGravity(true);
        rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
        rb->SetCollisionDetectionMode(CollisionDetectionMode::ContinuousDynamic);
        rb->SetAngularVelocity({});
        Vector3 fwd = car->transform()->forward();
        // Keeps only the part of the motion along the nose. Facing +z with velocity (3, 0, 10),
        // the dot product is 10 and the result is (0, 0, 10), so the sideways slide is gone.
        Vector3 v = fwd * Vector3::Dot(rb->velocity(), fwd);
        v.y = 0;
        rb->SetVelocity(v);
        rb->SetConstraints(kConstraintsNone);
    }
    Transform* seat = Child(car, "DriverSeat");
    if (!seat) seat = car->transform();
    if (GameObject* p = player1.get()) {
        // The zero fallback marks a vehicle with no level heading. The result has a squared length
        // of about 1 or exactly 0, so 0.5 separates the two, and LookRotation never gets the zero
        // vector.
        Vector3 look = Flat(car->transform()->forward(), Vector3::zero());
        if (look.sqrMagnitude() < 0.5f) look = p->transform()->forward();
        p->transform()->SetRotation(Quaternion::LookRotation(look, Vector3::up()));
        // Switched off before he is attached, so his collider doesn't push against the vehicle
        // from within. ResetPlayerPhysics then prepares components that stay dormant until he is
        // active again.
        p->SetActive(false);
        p->transform()->SetParent(car->transform(), true);
        ResetPlayerPhysics();
    }
    // The pivot rides with the vehicle until ExitCar detaches it.
    if (Transform* pivot = cameraPivot.get()) pivot->SetParent(car->transform(), true);
    // The seated avatar appears only in vehicles with this controller. ExitCar makes the same test
    // before it puts the avatar away.
    if (controller && player2) {
        GameObject* avatar = player2.get();
        avatar->transform()->SetPositionAndRotation(seat->position(), seat->rotation());
        avatar->transform()->SetParent(car->transform(), true);
        avatar->SetActive(true);
        if (DriverHands* hands = avatar->GetComponentInChildren<DriverHands>(true)) hands->OnEnterVehicle(car);
    }
    // Control is handed over only after a physics step, once the body settings above have taken
    // effect.
    co_await NextPhysicsStep();

    // The player may have left (or the car gone) while we waited.
    if (!StillIn(carRef)) co_return;
    car = carRef.get();
    if (VortenaCarController* c = controller.get()) {
        c->SetEnabled(true);
        c->SetPlayerControl(true);
    }
    if (TwoWheelControl* bike = Bike(car)) bike->SetPlayerControl(true);
    FuelGauge* gauge = FuelBar();
    bool shown = gauge && gauge->SetupAndShow(car);
    // A vehicle without a usable gauge must not leave an earlier vehicle's bar on screen.
    if (!shown) HideFuelBar();
    if (RickshawJob* job = Job(car)) job->OnPlayerEnter();
    SetActiveSafe(autoMissionButton.get(), JobIdle(car));
    CameraManager* playerCam = CameraManager::Instance.get();
    // With a camera manager the switch goes through it, and an error there is only logged. Without
    // one, the vehicle's camera is enabled directly and given the touch field. ExitCar undoes
    // whichever path applies.
    if (VehicleCameraControl* own = OwnCamera(car)) {
        // The player camera hands the screen to the vehicle's own camera.
        if (playerCam)
            Absorb([&] { playerCam->EnableCarCamera(car->transform()); });
        else
            own->EnableCamera(carCameraTouchField.get());
    }
    co_await NextFrame();

    // Leaving during this last wait must stop the sequence here, or the car UI would come back on
    // for a player on foot.
    if (!StillIn(carRef)) co_return;
    SyncAudioListenerToActiveCamera();
    if (GameManager* hub = GameManager::Instance()) Absorb([hub] { hub->EnableCarUI(true); });
}

// ---- leaving ----

void CarInteraction::TryGetPlayerCapsule(float& radius, float& height) const {
    // Stand-up size for a player without a collider.
    radius = 0.35f;
    height = 1.7f;
    Collider* c = player1Collider.get();
    if (!c) return;
    Vector3 s = c->transform()->lossyScale();
    if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
        // The wider horizontal scale is used, so the capsule is never too thin. Radius 0.4 with
        // scale (2, 1, 1) gives 0.8, and a height of 1.5 is then raised to 1.61, just above two
        // radii.
        radius = Mathf::Max(cap->radius() * Mathf::Max(Mathf::Abs(s.x), Mathf::Abs(s.z)), 0.05f);
        height = Mathf::Max(radius * 2 + 0.01f, cap->height() * Mathf::Abs(s.y));
        return;
    }
    Bounds b = c->bounds();
    // For other shapes the extents are half sizes: the narrower horizontal one becomes the radius,
    // and the vertical one is doubled for the height.
    radius = Mathf::Max(Mathf::Min(b.extents.x, b.extents.z), 0.05f);
    height = Mathf::Max(radius * 2 + 0.01f, b.extents.y * 2);
}

bool CarInteraction::IsCapsuleFree(Vector3 feet, float r, float h) const {
    // The overlap test takes the centres of the two end spheres, not the tips. With radius 0.4 and
    // height 1.7 they lie 0.4 and 1.3 above the feet, so the capsule covers 0 to 1.7.
    float top = Mathf::Max(h, r * 2 + 0.01f) - r;
    std::vector<Collider*> hits = Physics::OverlapCapsule(feet + Vector3::up() * r, feet + Vector3::up() * top, r,
                                                          exitObstacleMask, QueryTriggerInteraction::Ignore);
    // Only the player's own colliders are left out. While he drives he is a child of the
    // vehicle, so his root would be the vehicle's: his own object is the one to leave out.
    Transform* self = player1 ? player1->transform() : nullptr;
    for (Collider* c : hits) {
        if (!c) continue;
        if (self && c->transform()->IsChildOf(self)) continue;
        return false;
    }
    return true;
}

bool CarInteraction::TryFindSafeExitPose(Transform* car, Transform* exitPoint, Transform* exitLeft,
                                         Transform* exitRight, Transform* exitRear, Vector3& position,
                                         Quaternion& rotation) const {
    // Set before the search, so the caller gets a facing even when no spot is free.
    rotation = YawOf(car);
    float capR = 0, capH = 0;
    TryGetPlayerCapsule(capR, capH);
    float r = Mathf::Max(capR + exitExtraClearance, 0.1f);
    float h = Mathf::Max(capH, r * 2 + 0.01f);
    // The exit point, or the vehicle's position without one, is both the centre of the sampled
    // rings and the point from which candidates are ranked.
    Vector3 base = exitPoint ? exitPoint->position() : car->position();
    // A vehicle lying on its side has a right vector that points up or down, and the world axis
    // then stands in for it.
    Vector3 side = Flat(car->right(), Vector3::right());
    Vector3 front = Flat(car->forward(), Vector3::forward());

    // The default settings fill this exactly: four named points, four offsets and two rings of 12
    // make 32. add drops what doesn't fit, so 20 samples would leave room for only 4 of the outer
    // ring.
    std::array<Vector3, 32> cands{};
    size_t n = 0;
    auto add = [&](Vector3 p) {
        if (n < cands.size()) cands[n++] = p;
    };
    for (Transform* t : {exitPoint, exitLeft, exitRight, exitRear})
        if (t) add(t->position());
    add(base + side * 1.1f);
    add(base - side * 1.1f);
    add(base - front * 1.25f);
    add(base + front * 1.25f);
    int ring = Mathf::Max(exitCircleSamples, 6);
    float r1 = Mathf::Max(exitSampleRadiusMin, 0.2f);
    float r2 = Mathf::Max(r1, exitSampleRadiusMax);
    for (float radius : {r1, r2})
        for (int j = 0; j < ring; ++j) {
            // The angle runs from the vehicle's side towards its front. With 12 samples, j = 0 is
            // straight to the right and j = 3 is 90 degrees, straight ahead.
            float a = 2 * Mathf::PI * static_cast<float>(j) / static_cast<float>(ring);
            Vector3 d = (side * Mathf::Cos(a) + front * Mathf::Sin(a)).normalized();
            add(base + d * radius);
        }

    float lift = Mathf::Max(exitMinUpOffset, 0.01f);
    bool found = false;
    float bestSq = Mathf::Infinity;
    Vector3 best = base;
    for (size_t i = 0; i < n; ++i) {
        Vector3 p = cands[i];
        RaycastHit hit;
        // The ray starts above the candidate, so ground slightly higher is found too: with 0.6 and
        // 2 it is 2.6 long and reaches 2 below. Without a hit the candidate keeps its own height.
        if (Physics::Raycast(p + Vector3::up() * exitGroundSnapUp, Vector3::down(), hit,
                             exitGroundSnapUp + exitGroundSnapMaxDown, Physics::AllLayers,
                             QueryTriggerInteraction::Ignore))
            p = hit.point;
        // Raises the feet off the surface. Otherwise the capsule would touch the ground, which
        // counts as an obstacle under the default mask.
        p.y += lift;
        if (!IsCapsuleFree(p, r, h)) continue;
        float d = (p - base).sqrMagnitude();
        // Nearest to the base wins, whatever the order of the candidates. A free exit point on
        // level ground is off by only the 0.03 lift, so it beats the offsets and rings.
        if (d < bestSq) {
            bestSq = d;
            best = p;
            found = true;
        }
    }
    position = best;
    return found;
}

void CarInteraction::ExitCar() {
    GameObject* car = currentCar.get();
    if (!car) return;
    Vector3 spot;
    Quaternion facing;
    bool found = false;
    if (player1) {
        found = TryFindSafeExitPose(car->transform(), Child(car, "ExitPoint"), Child(car, "ExitPointLeft"),
                                    Child(car, "ExitPointRight"), Child(car, "ExitPointRear"), spot, facing);
        // The search comes before any change, so a refused exit leaves the player driving with
        // everything intact. Without the cancel option, the exit goes on with the fallback spot
        // below.
        if (!found && cancelExitIfNoSpace) return;
    }
    if (VehicleCameraControl* own = OwnCamera(car)) {
        if (CameraManager* playerCam = CameraManager::Instance.get())
            Absorb([playerCam] { playerCam->DisableCarMode(); });
        else
            own->DisableCamera();
    }
    if (auto* c = car->GetComponent<VortenaCarController>()) {
        c->SetPlayerControl(false);
        c->SetEnabled(false);
    }
    if (TwoWheelControl* bike = Bike(car)) bike->SetPlayerControl(false);
    if (Rigidbody* rb = car->GetComponent<Rigidbody>()) {
        rb->SetAngularVelocity({});
        Vector3 v = rb->velocity();
        // Forward and sideways motion is kept, so the empty vehicle rolls on, but vertical speed
        // is dropped.
        v.y = 0;
        rb->SetVelocity(v);
        rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
        rb->SetCollisionDetectionMode(CollisionDetectionMode::ContinuousDynamic);
        rb->SetConstraints(kConstraintsNone);
        // Raises the spin damping to at least 3: 0.05 becomes 3, while 5 stays.
        if (rb->angularDrag() < 3) rb->SetAngularDrag(3);
    }
    if (car->GetComponent<VortenaCarController>() && player2) {
        GameObject* avatar = player2.get();
        // The hands are told while the avatar is still active and attached to the vehicle.
        if (DriverHands* hands = avatar->GetComponentInChildren<DriverHands>(true)) hands->OnExitVehicle();
        avatar->SetActive(false);
        avatar->transform()->SetParent(nullptr, true);
    }
    if (GameObject* p = player1.get()) {
        if (!found) {
            // Used untested when no candidate was free: 1.2 to the vehicle's right and slightly
            // raised.
            spot = car->transform()->position() + car->transform()->right() * 1.2f + Vector3::up() * 0.1f;
            facing = YawOf(car->transform());
        }
        // Detached and placed while still inactive, so he doesn't appear for a moment inside the
        // vehicle.
        p->transform()->SetParent(nullptr, true);
        p->transform()->SetPositionAndRotation(spot, facing);
        p->SetActive(true);
        ResetPlayerPhysics();
    }
    if (Transform* pivot = cameraPivot.get()) pivot->SetParent(nullptr, true);
    if (PoliceCarControl* police = Police(car)) {
        GameObject* tagged = GameObject::FindWithTag("Player");
        police->BackToAI(enableAIOnExit, tagged ? tagged->transform() : nullptr);
    }
    if (RickshawJob* job = Job(car)) job->OnPlayerExit();
    SetActiveSafe(autoMissionButton.get(), false);
    HideFuelBar();
    // Comes after the camera hand-back, so the listener is chosen from the cameras as they now
    // stand.
    SyncAudioListenerToActiveCamera();
    GameManager* hub = GameManager::Instance();
    if (hub) Absorb([hub] { hub->EnableCarUI(false); });
    if (VehicleWaterState* water = car->GetComponent<VehicleWaterState>()) water->OnPlayerExited();
    // Cleared together once the steps that need the vehicle are done. A pending entry now fails
    // StillIn, and OnPlayerExitVehicle runs with the state already reading as on foot.
    currentCar = nullptr;
    playerInCar = false;
    if (PlayerFollow* follow = mapFollower.get()) follow->currentVehicle = nullptr;
    if (hub) hub->OnPlayerExitVehicle();
}

void CarInteraction::OnCameraSwitchButtonPressed() {
    GameObject* car = currentCar.get();
    if (!playerInCar || !car) return;
    if (VehicleCameraControl* own = OwnCamera(car)) own->CyclePreset();
}

FuelGauge* CarInteraction::FuelBar() const { return fuelBar ? fuelBar->GetComponent<FuelGauge>() : nullptr; }

void CarInteraction::HideFuelBar() {
    if (FuelGauge* gauge = FuelBar()) gauge->Hide();
}

void CarInteraction::SyncAudioListenerToActiveCamera() {
    Camera* cam = nullptr;
    // The camera manager's camera is preferred, the main camera is the fallback. The chosen camera
    // gets a listener if it has none.
    if (CameraManager* cm = CameraManager::Instance.get()) cam = cm->gameObject()->GetComponentInChildren<Camera>(true);
    if (!cam) cam = Camera::main();
    AudioListener* chosen = nullptr;
    if (cam) {
        chosen = cam->GetComponent<AudioListener>();
        if (!chosen) chosen = cam->gameObject()->AddComponent<AudioListener>();
    }
    std::vector<AudioListener*> listeners;
    ForEachObject([&](GameObject& g) {
        // Only listeners on active objects are collected, and each one except the chosen is
        // switched off, so that two don't play at once.
        if (!g.activeInHierarchy()) return;
        for (AudioListener* l : g.GetComponents<AudioListener>()) listeners.push_back(l);
    });
    for (AudioListener* l : listeners) l->SetEnabled(l == chosen);
    // The chosen camera may sit on an inactive object and so be absent from the collected list.
    if (chosen) chosen->SetEnabled(true);
}

// ---- distance culling ----

void CarInteraction::TickDistanceCulling() {
    if (!player1) return;
    _cullTimer -= Time::deltaTime();
    if (_cullTimer > 0) return;
    // The floor of 0.1 seconds keeps a zero or negative interval from running the check every
    // frame.
    _cullTimer = Mathf::Max(cullCheckInterval, 0.1f);
    Vector3 from = player1->transform()->position();
    std::vector<GameObject*>& seen = cullSeen_;
    seen.clear();
    GameObject* driven = playerInCar ? currentCar.get() : nullptr;
    for (auto* list : {&allCars, &enterableCars})
        for (size_t i = 0; i < list->size(); ++i) {
            GameObject* car = (*list)[i].get();
            // The driven vehicle is exempt, and one present in both lists is handled once per
            // pass.
            if (!car || car == driven || std::find(seen.begin(), seen.end(), car) != seen.end()) continue;
            seen.push_back(car);
            float d = (car->transform()->position() - from).magnitude();
            if (car->activeSelf() && d > disableCarDistance)
                DisableCarForDistance(car);
            else if (!car->activeSelf() && d < enableCarDistance)
                EnableCarForDistance(car);
        }
}

void CarInteraction::DisableCarForDistance(GameObject* car) {
    if (!car || (playerInCar && car == currentCar.get())) return;
    if (VehicleCameraControl* own = OwnCamera(car)) own->DisableCamera();
    if (makeRigidbodyKinematicWhenDisabled)
        if (Rigidbody* rb = car->GetComponent<Rigidbody>()) {
            // Stopped before it is frozen, so the vehicle comes back at rest and not with its old
            // speed.
            rb->SetVelocity({});
            rb->SetAngularVelocity({});
            rb->SetIsKinematic(true);
            rb->SetUseGravity(false);
        }
    car->SetActive(false);
}

void CarInteraction::EnableCarForDistance(GameObject* car) {
    if (!car) return;
    car->SetActive(true);
    // The same setting guards both directions, so a body that wasn't frozen on the way out isn't
    // changed on the way back.
    if (makeRigidbodyKinematicWhenDisabled)
        if (Rigidbody* rb = car->GetComponent<Rigidbody>()) {
            rb->SetIsKinematic(false);
            rb->SetUseGravity(true);
            rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
            rb->SetCollisionDetectionMode(CollisionDetectionMode::ContinuousDynamic);
        }
    // A vehicle coming back into range has no player in it, so its camera must not take the
    // screen.
    if (VehicleCameraControl* own = OwnCamera(car)) own->DisableCamera();
}

}  // namespace kd
