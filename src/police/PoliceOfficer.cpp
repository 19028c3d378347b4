/*
 * Runs one officer's life from switch-on to return. Being enabled starts a setup that Update
 * finishes a frame later, and ResetState then makes the officer fit to act. Each Update first runs
 * Act, which chooses between the car and on-foot handlers. These set the state, the gun flag and
 * the agent's destination, and the agent's velocity then moves the body through the character
 * controller. Both kinds of death set `dead`, which stops Act and further damage, and start the
 * despawn wait that ends in the return to the manager.
 */
#include "police/PoliceOfficer.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/anim/Animator.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "player/PlayerMovement.h"
#include "police/AICombat.h"
#include "police/PoliceManager.h"
#include "vehicles/CarInteraction.h"

namespace kd {

// A single slot shared by all officers: a second Set before an officer is enabled overwrites the
// first pose.
bool PoliceOfficer::PendingSpawn::hasPending = false;
Vector3 PoliceOfficer::PendingSpawn::position;
Quaternion PoliceOfficer::PendingSpawn::rotation;

namespace {

Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }

// Null when there is no CarInteraction or no current car; Act treats both as the player being on
// foot.
GameObject* PlayerCar() {
    CarInteraction* ci = CarInteraction::Instance.get();
    return ci ? ci->currentCar.get() : nullptr;
}

}  // namespace

// Has to run before the spawn setup, which reaches the agent and the controller through the
// references found here. References already assigned for the animator and the gun are kept.
void PoliceOfficer::Awake() {
    agent = GetComponent<NavMeshAgent>();
    cc = GetComponent<CharacterController>();
    if (!animator) animator = GetComponentInChildren<Animator>();
    if (!combat) combat = GetComponentInChildren<AICombat>(true);
    for (MeshRenderer* r : GetComponentsInChildren<MeshRenderer>(true)) renderers.emplace_back(r);
    H_WALK = Animator::StringToHash("Walk");
    H_RUN = Animator::StringToHash("Run");
    H_SHOOT = Animator::StringToHash("Shoot");
    H_DIE = Animator::StringToHash("DieTrigger");
    if (NavMeshAgent* a = agent.get()) {
        // The agent only plans and steers. The body is moved by SyncAgentToCharacterController and
        // turned by RotateTo, so an agent that also wrote the transform would fight both.
        a->SetUpdatePosition(false);
        a->SetUpdateRotation(false);
        a->SetAcceleration(acceleration);
        a->SetAngularSpeed(720);
        a->SetAvoidancePriority(45);
        a->SetObstacleAvoidanceType(ObstacleAvoidanceType::HighQualityObstacleAvoidance);
    }
    currentHealth = maxHealth;
    // The ragdoll's lists, refilled at each fall.
    dollRenderers_.reserve(32);
    dollBodies_.reserve(32);
}

void PoliceOfficer::OnEnable() { BeginSpawnSetup(); }

// Drops both waits, so an officer switched off halfway does not carry an old despawn time into its
// next use.
void PoliceOfficer::OnDisable() {
    setupPending_ = false;
    despawnPending_ = false;
}

// Agent and controller go off before the pose is written, so neither holds the body at its old
// place. The pending pose is used up by the first officer enabled after it was set; with none
// pending, the officer stays where its transform already is.
void PoliceOfficer::BeginSpawnSetup() {
    if (NavMeshAgent* a = agent.get()) a->SetEnabled(false);
    if (CharacterController* c = cc.get()) c->SetEnabled(false);
    if (PendingSpawn::hasPending) {
        transform()->SetPositionAndRotation(PendingSpawn::position, PendingSpawn::rotation);
        PendingSpawn::hasPending = false;
    }
    // Finished in the first frame step after this frame's.
    setupPending_ = true;
    setupFrame_ = Time::frameCount();
}

// The agent is enabled at the exit pose and, if that lies off the mesh, is warped to the nearest
// mesh point within 5 m. ResetState comes last because it can stop the agent and clear its path
// only once the agent is enabled and on the mesh.
void PoliceOfficer::FinishSpawnSetup() {
    setupPending_ = false;
    if (NavMeshAgent* a = agent.get()) {
        a->SetEnabled(true);
        NavMeshHit hit;
        if (!a->isOnNavMesh() && NavMesh::SamplePosition(transform()->position(), hit, 5, NavMesh::AllAreas))
            a->Warp(hit.position);
    }
    if (CharacterController* c = cc.get()) {
        c->SetEnabled(true);
        // The body collider the bullets hit rides along with the controller: they never push apart.
        if (characterCollider && characterCollider.get() != c) Physics::IgnoreCollision(c, characterCollider.get());
    }
    ResetState();
}

// Writes the state and the animator flags directly, since SetState refuses a dead officer and
// skips an unchanged state. The fresh stateChangeTime makes a new officer wait out
// idleToMoveCooldown before its first move. `initiateCombat`, cleared by both deaths, is not
// raised here, so Act does nothing until it is set from elsewhere.
void PoliceOfficer::ResetState() {
    dead = false;
    deathKind = 0;
    currentState = OfficerState::Idle;
    currentHealth = maxHealth;
    stateChangeTime = Time::time();
    justExitedCar = false;
    exitRagdollProtectionTime = 0;
    isChasingPlayer = false;
    if (Collider* c = characterCollider.get()) c->SetEnabled(true);
    SetVisuals(true);
    if (AICombat* gun = combat.get()) {
        gun->aimTarget = nullptr;
        gun->WeaponFireEnable = false;
    }
    if (NavMeshAgent* a = agent.get(); a && a->isActiveAndEnabled() && a->isOnNavMesh()) {
        a->SetIsStopped(true);
        a->ResetPath();
    }
    if (Animator* anim = animator.get()) {
        anim->SetEnabled(true);
        anim->SetBool(H_WALK, false);
        anim->SetBool(H_RUN, false);
        anim->SetBool(H_SHOOT, false);
    }
    nextOrbitT = 0;
    lastOrbit = transform()->position();
    playerWasInCarLastFrame = false;
    lastKnownCarPos = Vector3::zero();
}

// Starts the cooldown clock that CanTransitionTo reads, so asking for the current state again does
// not restart it. Callers test CanTransitionTo first, because no cooldown is checked here.
void PoliceOfficer::SetState(OfficerState state) {
    if (dead || state == currentState) return;
    currentState = state;
    stateChangeTime = Time::time();
    if (Animator* anim = animator.get()) {
        anim->SetBool(H_WALK, state == OfficerState::Walking);
        anim->SetBool(H_RUN, state == OfficerState::Running);
        // Idle and Shooting share the same animator flag; what makes the officer fire is
        // WeaponFireEnable, which the handlers set separately.
        anim->SetBool(H_SHOOT, state == OfficerState::Shooting || state == OfficerState::Idle);
    }
}

// The cooldowns keep the officer from flickering between states at a range limit. With the
// defaults, a switch to Shooting at t=10 blocks every change until t=11.2, while Running holds
// back only Walking, for 0.8 s, and may turn to Shooting at once. A chase skips the wait from
// Walking to Running.
bool PoliceOfficer::CanTransitionTo(OfficerState state) const {
    if (state == currentState) return false;
    const float e = Time::time() - stateChangeTime;
    switch (currentState) {
        case OfficerState::Idle:
            return e >= idleToMoveCooldown;
        case OfficerState::Walking:
            return state != OfficerState::Running || e >= walkToRunCooldown || isChasingPlayer;
        case OfficerState::Running:
            return state != OfficerState::Walking || e >= runToWalkCooldown;
        case OfficerState::Shooting:
            return e >= shootToWalkCooldown;
    }
    return false;
}

void PoliceOfficer::Update() {
    Act();
    // The spawn's and the despawn's waits end after the frame's own work (scaled time).
    if (setupPending_ && Time::frameCount() > setupFrame_) FinishSpawnSetup();
    if (despawnPending_ && Time::time() >= despawnAt_) {
        despawnPending_ = false;
        ReturnToPoolDelayed();
    }
}

void PoliceOfficer::Act() {
    if (dead || !initiateCombat || !target) return;
    NavMeshAgent* a = agent.get();
    // An enabled agent that has left the mesh is put back at the nearest point within 10 m and the
    // frame goes on; with no such point, or with the agent off, the frame is skipped.
    if (!a || !a->isActiveAndEnabled() || !a->isOnNavMesh()) {
        NavMeshHit hit;
        if (a && a->isActiveAndEnabled() &&
            NavMesh::SamplePosition(transform()->position(), hit, 10, NavMesh::AllAreas))
            a->Warp(hit.position);
        else
            return;
    }
    GameObject* car = PlayerCar();
    const bool driving = car != nullptr;
    const float now = Time::time();
    // Compares this frame with the last to catch the player getting in or out. Getting out at t=30
    // opens a protection window until t=32 with the default 2 s, and getting back in closes it
    // early.
    if (driving && !playerWasInCarLastFrame) justExitedCar = false;
    if (!driving && playerWasInCarLastFrame) {
        justExitedCar = true;
        exitRagdollProtectionTime = now + ragdollProtectionDuration;
    }
    playerWasInCarLastFrame = driving;

    const Vector3 me = transform()->position();
    const Vector3 goal = target->position();
    const float d = (goal - me).magnitude();
    const bool seen = d <= visionRadius;
    // Sight is tested only within visionRadius, by a ray from 1.6 m above the officer's origin to
    // 1.2 m above the player's. A zero losMask counts as a clear view.
    bool los = false;
    if (seen) {
        const Vector3 from = me + Vector3::up() * 1.6f;
        const Vector3 to = goal + Vector3::up() * 1.2f;
        // The lower bound keeps the division below from dividing by zero when the two points
        // coincide.
        const float len = std::max((to - from).magnitude(), 1e-4f);
        los = losMask == 0 || !Physics::Raycast(from, (to - from) / len, len, losMask, QueryTriggerInteraction::Ignore);
    }
    if (driving)
        HandleCarMode(car);
    else
        HandleOnFootMode(d, seen, los);
    SyncAgentToCharacterController();
}

void PoliceOfficer::GunOff() {
    if (AICombat* gun = combat.get()) gun->WeaponFireEnable = false;
}

// With `off` false the agent just halts and can be sent on again; with `off` true, as in both
// deaths, its path is dropped and it is disabled. The path calls are made only on the mesh, and
// before the agent is disabled.
void PoliceOfficer::StopAgent(bool off) {
    NavMeshAgent* a = agent.get();
    if (!a || !a->isActiveAndEnabled()) return;
    if (a->isOnNavMesh()) {
        a->SetIsStopped(true);
        if (off) a->ResetPath();
    }
    if (off) a->SetEnabled(false);
}

// Tries three cases in order: in range with a clear view it stops and shoots, in view it runs at
// the player, otherwise it goes idle. A player at 10 m behind a wall falls into the second case,
// so the officer runs until it has a clear line.
void PoliceOfficer::HandleOnFootMode(float d, bool seen, bool losClear) {
    const Vector3 goal = target->position();
    if (d <= shootingRadius && losClear) {
        isChasingPlayer = false;
        if (CanTransitionTo(OfficerState::Shooting)) {
            SetState(OfficerState::Shooting);
            StopAgent(false);
            RotateTowardsTargetWithGunOffset(goal);
            if (AICombat* gun = combat.get()) {
                gun->aimTarget = target;
                gun->WeaponFireEnable = true;
            }
        } else if (currentState == OfficerState::Shooting) {
            // An officer that took Shooting while the player drove arms its gun once the player
            // is out, in range and in sight.
            RotateTowardsTargetWithGunOffset(goal);
            if (AICombat* gun = combat.get(); gun && !gun->WeaponFireEnable) {
                gun->aimTarget = target;
                gun->WeaponFireEnable = true;
            }
        }
        return;
    }
    if (seen) {
        // Set before CanTransitionTo is asked, as it lifts the wait from Walking to Running. The
        // gun goes off at once, even while the Shooting cooldown still holds the state.
        isChasingPlayer = true;
        GunOff();
        NavMeshAgent* a = agent.get();
        // At its run point with the player still out of range it picks a new one.
        const bool arrived = currentState == OfficerState::Running && a && a->isOnNavMesh() &&
                             (Flat(a->destination() - transform()->position())).magnitude() <= orbitReachDistance;
        if (CanTransitionTo(OfficerState::Running) || arrived) {
            SetState(OfficerState::Running);
            if (a && a->isOnNavMesh()) {
                a->SetIsStopped(false);
                a->SetSpeed(runSpeed);
                NavMeshHit hit;
                // Aims for the mesh point nearest the player within 6 m, or the player's own
                // position if there is none. The point is not updated on the way; it is chosen
                // again on arrival.
                a->SetDestination(NavMesh::SamplePosition(goal, hit, 6, NavMesh::AllAreas) ? hit.position : goal);
            }
        }
        if (currentState == OfficerState::Running) RotateTowardsTarget(goal);
        return;
    }
    isChasingPlayer = false;
    if (CanTransitionTo(OfficerState::Idle)) {
        SetState(OfficerState::Idle);
        StopAgent(false);
        GunOff();
    }
}

// The state follows the agent's real speed rather than its orders: above movementThreshold the
// officer walks and faces its path, below it the officer stands and aims at the car. The gun stays
// off in both cases, even in the Shooting state.
void PoliceOfficer::HandleCarMode(GameObject* car) {
    isChasingPlayer = false;
    GunOff();
    lastKnownCarPos = car->transform()->position();
    NavMeshAgent* a = agent.get();
    const float speed = a ? a->velocity().magnitude() : 0;
    if (speed > movementThreshold) {
        if (CanTransitionTo(OfficerState::Walking)) SetState(OfficerState::Walking);
        RotateTowardsMovement();
    } else {
        if (CanTransitionTo(OfficerState::Shooting)) SetState(OfficerState::Shooting);
        RotateTowardsTargetWithGunOffset(lastKnownCarPos);
    }
    OrbitVehicleSimple(car);
}

// Heads for the nearest of four points, orbitRadius from the car on its sides and ends. The choice
// is renewed every orbitRefresh seconds as the car moves, and sooner once the officer is within
// orbitReachDistance of its point.
void PoliceOfficer::OrbitVehicleSimple(GameObject* car) {
    const float now = Time::time();
    const Vector3 me = transform()->position();
    if (now >= nextOrbitT || (lastOrbit - me).magnitude() < orbitReachDistance) {
        nextOrbitT = now + orbitRefresh;
        const Transform* t = car->transform();
        Vector3 right = Flat(t->right()), fwd = Flat(t->forward());
        // On a car lying on its side the right axis points nearly straight up and flattens to
        // almost nothing, so a world axis stands in for it.
        right = right.sqrMagnitude() <= 0.001f ? Vector3::right() : right.normalized();
        fwd = fwd.sqrMagnitude() <= 0.001f ? Vector3::forward() : fwd.normalized();
        const Vector3 base = t->position();
        const Vector3 cands[4] = {base + right * orbitRadius, base - right * orbitRadius, base + fwd * orbitRadius,
                                  base - fwd * orbitRadius};
        bool any = false;
        float best = Mathf::Infinity;
        for (const Vector3& c : cands) {
            NavMeshHit hit;
            if (!NavMesh::SamplePosition(c, hit, 8, NavMesh::AllAreas)) continue;
            const float d = (hit.position - me).magnitude();
            if (d < best) {
                best = d;
                lastOrbit = hit.position;
                any = true;
            }
        }
        // With no mesh within 8 m of any candidate, the raw point on the car's right is used.
        if (!any) lastOrbit = cands[0];
    }
    NavMeshAgent* a = agent.get();
    if (!a || !a->isOnNavMesh()) return;
    if ((lastOrbit - me).magnitude() > orbitReachDistance) {
        a->SetIsStopped(false);
        a->SetSpeed(walkSpeed);
        a->SetDestination(lastOrbit);
    } else {
        a->SetIsStopped(true);
    }
}

// Turns by at most rotationSpeed degrees per second: 360 at a 0.02 s frame gives 7.2 degrees.
void PoliceOfficer::RotateTo(const Quaternion& goal) {
    transform()->SetRotation(
        Quaternion::RotateTowards(transform()->rotation(), goal, rotationSpeed * Time::deltaTime()));
}

// Turns the body gunAimOffsetAngle away from the line to the target, to suit the shooting pose. A
// target within 0.1 m horizontally gives no usable direction and leaves the rotation alone.
void PoliceOfficer::RotateTowardsTargetWithGunOffset(Vector3 point) {
    const Vector3 dir = Flat(point - transform()->position());
    if (dir.sqrMagnitude() < 0.01f) return;
    const Quaternion look = Quaternion::LookRotation(dir.normalized(), Vector3::up());
    RotateTo(look * Quaternion::AngleAxis(gunAimOffsetAngle, Vector3::up()));
}

void PoliceOfficer::RotateTowardsTarget(Vector3 point) {
    const Vector3 dir = Flat(point - transform()->position());
    if (dir.sqrMagnitude() < 0.01f) return;
    RotateTo(Quaternion::LookRotation(dir.normalized(), Vector3::up()));
}

void PoliceOfficer::RotateTowardsMovement() {
    const NavMeshAgent* a = agent.get();
    if (!a) return;
    const Vector3 v = Flat(a->velocity());
    if (v.sqrMagnitude() < 0.04f) return;
    RotateTo(Quaternion::LookRotation(v.normalized(), Vector3::up()));
}

// The agent simulates its own position while the controller, which walls can block, moves the
// body. When they part by more than the agent's radius, the agent is drawn back to 90% of the gap:
// 1 m becomes 0.9 m, and less in each later frame. The constant downward speed keeps the body on
// the ground.
void PoliceOfficer::SyncAgentToCharacterController() {
    CharacterController* c = cc.get();
    NavMeshAgent* a = agent.get();
    if (!c || !c->isActiveAndEnabled() || !a || !a->isActiveAndEnabled() || !a->isOnNavMesh()) return;
    const Vector3 me = transform()->position();
    const Vector3 offset = a->nextPosition() - me;
    if (offset.magnitude() > a->radius()) a->SetNextPosition(me + offset * 0.9f);
    const float dt = Time::deltaTime();
    const Vector3 v = a->velocity();
    c->Move({v.x * dt, -9.8f * dt, v.z * dt});
}

void PoliceOfficer::SetVisuals(bool on) {
    for (const Ref<MeshRenderer>& r : renderers)
        if (MeshRenderer* m = r.get()) m->SetEnabled(on);
}

// ---- damage and death ----

void PoliceOfficer::characterHitDamage(float dmg) {
    if (dead) return;
    const float a = std::fabs(dmg);
    const int amount = (std::isnan(a) || a >= static_cast<float>(INT_MAX)) ? INT_MAX : static_cast<int>(a);
    currentHealth = amount >= currentHealth ? 0 : currentHealth - amount;
    if (currentHealth <= 0) DieByGun();
}

// `dead` is set first, so further hits return early. As SetState no longer works from then on, the
// animator flags are cleared by hand before the death trigger is raised. The body stays visible
// for despawnDelay so the animation can play.
void PoliceOfficer::DieByGun() {
    if (dead) return;
    dead = true;
    deathKind = 1;
    initiateCombat = false;
    StopAgent(true);
    if (CharacterController* c = cc.get()) c->SetEnabled(false);
    if (disableColliderOnDeath)
        if (Collider* c = characterCollider.get()) c->SetEnabled(false);
    GunOff();
    if (Animator* anim = animator.get()) {
        anim->SetBool(H_RUN, false);
        anim->SetBool(H_WALK, false);
        anim->SetBool(H_SHOOT, false);
        anim->ResetTrigger(H_DIE);
        anim->SetTrigger(H_DIE);
    }
    DespawnAfter(despawnDelay);
}

bool PoliceOfficer::IsPlayerCollision(const Collider* other) const {
    if (!other) return false;
    const Transform* root = other->transform()->root();
    if (root && root->gameObject()->CompareTag("Player")) return true;
    return other->GetComponentInParent<PlayerMovement>() != nullptr;
}

// The window after the player leaves a car counts only while enableRagdollOnExit is false. Contact
// with the player is ignored separately, through ignorePlayerForRagdoll.
bool PoliceOfficer::ImpactIgnored(const Collider* other) const {
    if (dead) return true;
    if (!enableRagdollOnExit && justExitedCar && Time::time() < exitRagdollProtectionTime) return true;
    return ignorePlayerForRagdoll && IsPlayerCollision(other);
}

void PoliceOfficer::OnCollisionEnter(const Collision& c) {
    if (ImpactIgnored(c.collider())) return;
    if (c.impulse.magnitude() > ragdollImpulseThreshold || c.relativeVelocity.magnitude() > ragdollVelocityThreshold)
        SpawnRagdoll(c.relativeVelocity);
}

void PoliceOfficer::OnControllerColliderHit(const ControllerColliderHit& hit) {
    if (ImpactIgnored(hit.collider())) return;
    const float amount = (hit.moveDirection * hit.moveLength).magnitude();
    if (amount > ragdollVelocityThreshold) SpawnRagdoll(hit.moveDirection.normalized() * amount);
}

// Replaces the officer with a ragdoll that takes over its place, materials and pose, then hides
// the officer and returns it 0.1 s later. The ragdoll lives on by its own ragdollLifetime.
void PoliceOfficer::SpawnRagdoll(Vector3 hitVelocity) {
    if (dead) return;
    // Has to come before `dead` is set, since DieByGun does nothing for an officer already dead.
    if (!ragdollPrefab.valid()) {
        DieByGun();
        return;
    }
    dead = true;
    deathKind = 2;
    initiateCombat = false;
    StopAgent(true);
    if (CharacterController* c = cc.get()) c->SetEnabled(false);
    if (disableColliderOnDeath)
        if (Collider* c = characterCollider.get()) c->SetEnabled(false);
    GunOff();
    if (Animator* anim = animator.get()) anim->SetEnabled(false);
    // The dispatcher keeps the ragdolls and uses them again once their time is up.
    PoliceManager* m = manager.get();
    GameObject* doll =
        m ? m->TakeRagdoll(ragdollPrefab, transform()->position(), transform()->rotation(), ragdollLifetime)
          : Instantiate(ragdollPrefab, transform()->position(), transform()->rotation());
    if (doll) {
        if (copySkinnedMaterials) {
            doll->GetComponentsInChildren<MeshRenderer>(dollRenderers_, true);
            for (MeshRenderer* r : dollRenderers_)
                for (const Ref<MeshRenderer>& mine : renderers)
                    if (MeshRenderer* own = mine.get(); own && own->gameObject()->name() == r->gameObject()->name()) {
                        r->sharedMaterials = own->sharedMaterials;
                        break;
                    }
        }
        if (copyPoseToRagdoll) CopyPoseHierarchy(transform(), doll);
        doll->GetComponentsInChildren<Rigidbody>(dollBodies_, true);
        // Every body gets the same push, 1.5 times the hit velocity, so 8 m/s becomes 12. The spin
        // is zeroed because a reused ragdoll may still carry some.
        for (Rigidbody* body : dollBodies_) {
            body->SetVelocity(hitVelocity * 1.5f);
            body->SetAngularVelocity({});
        }
        // Without a manager no pool takes the ragdoll back, so it is destroyed after its lifetime;
        // a lifetime of 0 or less leaves it lying.
        if (!m && ragdollLifetime > 0) Destroy(doll, ragdollLifetime);
    }
    SetVisuals(false);
    DespawnAfter(0.1f);
}

// Searches depth first: a child's whole subtree is tried before its next sibling. The parent
// itself is not tested.
Transform* PoliceOfficer::FindDeepChild(Transform* parent, const std::string& name) {
    for (int i = 0; i < parent->childCount(); ++i) {
        Transform* c = parent->GetChild(i);
        if (c->gameObject()->name() == name) return c;
        if (Transform* deep = FindDeepChild(c, name)) return deep;
    }
    return nullptr;
}

// Walks the officer's hierarchy and copies local position and rotation to the ragdoll part of the
// same name. Parts without a counterpart are skipped, but their children are still tried.
void PoliceOfficer::CopyPoseHierarchy(Transform* from, GameObject* ragdoll) {
    Transform* root = ragdoll->transform();
    const std::string& name = from->gameObject()->name();
    Transform* to = root->Find(name);
    if (!to) to = FindDeepChild(root, name);
    if (to) {
        to->SetLocalPosition(from->localPosition());
        to->SetLocalRotation(from->localRotation());
    }
    for (int i = 0; i < from->childCount(); ++i) CopyPoseHierarchy(from->GetChild(i), ragdoll);
}

// Holds a single deadline in scaled time, so a later call replaces an earlier one.
void PoliceOfficer::DespawnAfter(float delay) {
    despawnPending_ = true;
    despawnAt_ = Time::time() + delay;
}

void PoliceOfficer::ReturnToPoolDelayed() {
    if (PoliceManager* m = manager.get())
        m->ReturnOfficer(gameObject());
    else
        gameObject()->SetActive(false);
}

}  // namespace kd
