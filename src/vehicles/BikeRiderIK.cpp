/*
 * Places the foot, head and spine targets of a bike's rider and turns the rider into a ragdoll
 * when the player's health runs out. Awake fills in missing links and records the targets' local
 * rest poses, which the later steps return to or offset from. While the bike is the active one,
 * Update first moves the foot blend by speed and then eases the targets, since the feet read that
 * blend. Damage is passed to the player script, whose health decides when Die runs; from then on
 * isDead stops both the posing and further hits.
 */
#include "vehicles/BikeRiderIK.h"

#include "platform/anim/HumanoidBody.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "player/PlayerMovement.h"
#include "vehicles/BikeController.h"

namespace kd {
namespace {
// Gives a zero vector for a near-zero input instead of dividing by almost nothing, so callers can
// test the result's length.
Vector3 SafeNormalized(Vector3 v) {
    float m = v.magnitude();
    return m <= 0.00001f ? Vector3::zero() : v / m;
}
}  // namespace

void BikeRiderIK::Awake() {
    if (!bikeController) bikeController = GetComponentInParent<BikeController>(true);
    if (BikeController* bike = bikeController.get()) {
        if (!bikeRoot) bikeRoot = bike->transform();
        bikeRb = bike->GetComponent<Rigidbody>();
    }
    // Rest poses are taken here, before Update first moves the targets; captured later, they would
    // hold an already shifted pose.
    if (Transform* t = leftFootIKTarget.get()) {
        leftFootDefaultLocalPos = t->localPosition();
        leftFootDefaultLocalRot = t->localRotation();
    }
    if (Transform* t = rightFootIKTarget.get()) {
        rightFootDefaultLocalPos = t->localPosition();
        rightFootDefaultLocalRot = t->localRotation();
    }
    if (Transform* t = headAimTarget.get()) headDefaultLocalPos = t->localPosition();
    if (Transform* t = spineLeanTarget.get()) spineDefaultLocalPos = t->localPosition();
    // Only a player that is switched on now counts; the scene sets it where the rider wakes late.
    if (!originalPlayerScript) originalPlayerScript = FindObjectOfType<PlayerMovement>();
    SetupCollider();
}

// A collider already on the object is kept as it is. Otherwise the added capsule, 1.6 high and
// centred at y = 1, spans local heights 0.2 to 1.8.
void BikeRiderIK::SetupCollider() {
    Collider* c = GetComponent<Collider>();
    if (!c) {
        auto* capsule = gameObject()->AddComponent<CapsuleCollider>();
        capsule->SetCenter({0, 1, 0});
        capsule->SetHeight(1.6f);
        capsule->SetRadius(0.3f);
        c = capsule;
    }
    bodyCollider = c;
    int player = LayerMask::NameToLayer("Player");
    // A negative index means there is no such layer, and the object then keeps its own.
    if (player >= 0 && gameObject()->layer() != player) gameObject()->SetLayer(player);
}

// ---- damage ----

void BikeRiderIK::TakeDamage(float damage) {
    if (isDead) return;
    PlayerMovement* p = originalPlayerScript.get();
    if (!p) return;
    p->characterHitDamage(damage);
    if (p->presentHealth <= 0) Die();
}

// The flag goes up first so that a second call returns at once. The ragdoll is made while the
// rider is still switched on, as it copies the pose from the live hips.
void BikeRiderIK::Die() {
    if (isDead) return;
    isDead = true;
    SpawnRagdoll();
    gameObject()->SetActive(false);
    if (BikeController* bike = bikeController.get()) bike->SetPlayerControl(false);
}

void BikeRiderIK::SpawnRagdoll() {
    Transform* hips = hipsRoot.get();
    if (!ragdollPrefab || !hips) return;
    GameObject* ragdoll = Instantiate(ragdollPrefab, hips->position(), hips->rotation());
    if (!ragdoll) return;
    // The pose is copied before the limbs become jointed bodies, so the joints are built around
    // the pose the rider died in.
    MatchRagdollPose(hips, ragdoll->transform());
    // A ragdoll template built on a body turns its limbs into jointed bodies in the copied pose.
    if (HumanoidBody* body = ragdoll->GetComponent<HumanoidBody>(); body && !body->isRagdoll()) body->MakeRagdoll();
    // Limbs start at the bike's velocity, so the body keeps travelling instead of stopping dead in
    // the air. The random impulse, at most 2 long, makes the limbs tumble differently.
    Vector3 v = bikeRb ? bikeRb->velocity() : Vector3::zero();
    for (Rigidbody* limb : ragdoll->GetComponentsInChildren<Rigidbody>()) {
        limb->SetVelocity(v);
        limb->AddForce(Random::insideUnitSphere() * 2.0f, ForceMode::Impulse);
    }
    spawnedRagdoll = ragdoll;
    Destroy(ragdoll, 20.0f);
}

// Pairs bones by name, walking down from the hips. A parent is placed before its children because
// moving it carries them along. A bone without a namesake is skipped together with everything
// below it.
void BikeRiderIK::MatchRagdollPose(Transform* source, Transform* ragdoll) {
    ragdoll->SetPositionAndRotation(source->position(), source->rotation());
    for (Transform* child : source->children()) {
        Transform* twin = ragdoll->Find(child->gameObject()->name());
        if (twin) MatchRagdollPose(child, twin);
    }
}

// ---- every frame ----

void BikeRiderIK::Update() {
    if (isDead) return;
    BikeController* bike = bikeController.get();
    if (!bike || !bikeRoot || !bike->IsActive()) return;
    float dt = Time::deltaTime();
    UpdateFootBlend(bike->speedKmh, dt);
    UpdateFeet(dt);
    UpdateHeadTarget(dt);
    UpdateSpineLean(dt);
}

// The blend moves at a constant rate: at 4 per second a full change takes 0.25 s, and the 0.5 mark
// where the feet switch goals is passed after 0.125 s.
void BikeRiderIK::UpdateFootBlend(float bikeSpeedKmh, float dt) {
    footGroundBlend =
        Mathf::MoveTowards(footGroundBlend, bikeSpeedKmh < groundSnapSpeedKmh ? 1.0f : 0.0f, groundBlendSpeed * dt);
}

void BikeRiderIK::UpdateFeet(float dt) {
    // Both targets are needed, because the next step uses each without a null check.
    if (leftFootIKTarget && rightFootIKTarget) UpdateFeetIdle(dt);
}

void BikeRiderIK::UpdateFeetIdle(float dt) {
    // The share of the remaining gap closed this frame: 0.16 for a 0.02 s frame at speed 8. The
    // clamp keeps a long frame from overshooting the goal.
    float f = Mathf::Clamp01(dt * footFollowSpeed);
    for (bool left : {true, false}) {
        Transform* target = (left ? leftFootIKTarget : rightFootIKTarget).get();
        Transform* groundPoint = (left ? leftGroundPoint : rightGroundPoint).get();
        Vector3 goalPos;
        Quaternion goalRot;
        // The blend selects one goal or the other and does not mix them; the smooth step down
        // comes from the easing below. Without a ground point the foot stays with its rest pose.
        if (footGroundBlend > 0.5f && groundPoint) {
            GroundPose(left, goalPos, goalRot);
        } else {
            Vector3 restPos = left ? leftFootDefaultLocalPos : rightFootDefaultLocalPos;
            Quaternion restRot = left ? leftFootDefaultLocalRot : rightFootDefaultLocalRot;
            // The rest pose is stored relative to the parent, so it is turned into world space
            // each frame to follow the moving bike.
            Transform* parent = target->parent();
            goalPos = parent ? parent->TransformPoint(restPos) : restPos;
            goalRot = parent ? parent->rotation() * restRot : restRot;
        }
        target->SetPosition(Vector3::Lerp(target->position(), goalPos, f));
        target->SetRotation(Quaternion::Slerp(target->rotation(), goalRot, f));
    }
}

void BikeRiderIK::UpdateHeadTarget(float dt) {
    Transform* head = headAimTarget.get();
    if (!head) return;
    bool left = VirtualInput::GetButton("Left"), right = VirtualInput::GetButton("Right");
    // Holding both buttons counts as holding neither, and the head returns to the middle at the
    // return speed.
    float h = left == right ? 0.0f : (left ? -1.0f : 1.0f);
    float speed = Mathf::Abs(h) > 0.01f ? headMoveSpeed : headReturnSpeed;
    Vector3 p = head->localPosition();
    p.x += (h * headMaxOffsetX - p.x) * Mathf::Clamp01(speed * dt);
    p.y = headDefaultLocalPos.y;
    p.z = headDefaultLocalPos.z;
    head->SetLocalPosition(p);
}

void BikeRiderIK::UpdateSpineLean(float dt) {
    Transform* spine = spineLeanTarget.get();
    BikeController* bike = bikeController.get();
    if (!spine || !bike || spineLeanIntensity <= 0) return;
    float l = spineLeanIntensity * bike->currentLeanNormalized;
    // The side offset follows the sign of the lean, while the forward offset uses its size. With
    // intensity 1, a lean of -0.5 gives x -0.04 and z 0.02 from rest.
    Vector3 goal = spineDefaultLocalPos + Vector3(spineMaxSideOffset * l, 0, spineMaxForwardOffset * Mathf::Abs(l));
    spine->SetLocalPosition(Vector3::Lerp(spine->localPosition(), goal, Mathf::Clamp01(dt * spineLeanFollowSpeed)));
}

// ---- the feet on the ground ----

bool BikeRiderIK::GetGroundHit(Transform* groundPoint, RaycastHit& hit) const {
    // The ray starts 0.2 above the point, so a point slightly sunk into the ground still finds the
    // surface. Its length of 0.8 therefore reaches 0.6 below the point.
    return Physics::Raycast(groundPoint->position() + Vector3::up() * groundRaycastUpOffset, Vector3::down(), hit,
                            groundRaycastUpOffset + groundRaycastDistance, groundLayerMask,
                            QueryTriggerInteraction::Ignore);
}

void BikeRiderIK::GetLeftGroundPose(Vector3& position, Quaternion& rotation) const {
    GroundPose(true, position, rotation);
}
void BikeRiderIK::GetRightGroundPose(Vector3& position, Quaternion& rotation) const {
    GroundPose(false, position, rotation);
}

void BikeRiderIK::GroundPose(bool left, Vector3& position, Quaternion& rotation) const {
    Transform* target = (left ? leftFootIKTarget : rightFootIKTarget).get();
    Transform* groundPoint = (left ? leftGroundPoint : rightGroundPoint).get();
    // Without a ground point the result is the target's current pose, or the origin if there is no
    // target either.
    position = target ? target->position() : Vector3::zero();
    rotation = target ? target->rotation() : Quaternion::identity();
    if (!groundPoint) return;
    Transform* root = bikeRoot.get();
    Vector3 forward = root ? root->forward() : Vector3::forward();
    Vector3 right = root ? root->right() : Vector3::right();
    Vector3 basePos;
    Quaternion baseRot;
    RaycastHit hit;
    if (GetGroundHit(groundPoint, hit)) {
        basePos = hit.point;
        Vector3 n = SafeNormalized(hit.normal);
        Vector3 f = Vector3::ProjectOnPlane(forward, n);
        // When the bike points almost along the normal, its projection vanishes and gives no
        // heading, so the horizontal part of its forward is used instead.
        if (f.sqrMagnitude() < 0.0001f) f = Vector3::ProjectOnPlane(forward, Vector3::up());
        f = SafeNormalized(f);
        // The foot lies flat on the ground: along the bike, with the ground's normal as its up.
        baseRot =
            f.sqrMagnitude() > 0.5f ? Quaternion::LookRotation(f, n) : Quaternion::FromToRotation(Vector3::up(), n);
    } else {
        basePos = groundPoint->position();
        baseRot = groundPoint->rotation();
    }
    Vector3 offset = left ? leftGroundPositionOffset : rightGroundPositionOffset;
    Vector3 euler = left ? leftGroundRotationOffsetEuler : rightGroundRotationOffsetEuler;
    // Pushes the left foot to the bike's left and the right foot to its right, in proportion to
    // the blend.
    float side = (left ? -stepSideOffset : stepSideOffset) * footGroundBlend;
    // The position offset is turned by the foot's base rotation, so on a slope its y part lifts
    // the foot along the normal and not straight up.
    position = basePos + baseRot * offset + right * side;
    rotation = baseRot * Quaternion::Euler(euler);
}

}  // namespace kd
