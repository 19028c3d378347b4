/*
 * Runs a pedestrian's life from the moment it is enabled until it goes back to the pool. SetMode
 * is the one switch between idle, walk and run, and keeps the animator, the agent's speed and the
 * yaw lock in step. A hit that is survived leads to a pause or to flight, and flight also alarms
 * the pedestrians around; Update then keeps choosing new escape points until the player is far
 * enough away. Death comes either as an animation or as a ragdoll, and both set isDead first,
 * which closes the other entry points, then schedule the body's removal. OnEnable undoes all this
 * for the next use.
 */
#include "city/NPCNavigator.h"

#include <cmath>

#include "city/KillReporter.h"
#include "city/MoneyPickup.h"
#include "city/NPCAudio.h"
#include "city/NPCSpawner.h"
#include "city/NPCWaypointNavigator.h"
#include "city/RagdollDressing.h"
#include "city/RagdollHurtOnSpawn.h"
#include "platform/anim/Animator.h"
#include "platform/anim/HumanoidBody.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "player/PlayerMovement.h"

namespace kd {

int NPCNavigator::deathsSinceLoad = 0;
int NPCNavigator::ragdollsSinceLoad = 0;
// One buffer shared by all pedestrians and overwritten by each broadcast. It holds 64 colliders,
// so in a denser crowd those beyond that are not alarmed.
std::array<Collider*, 64> NPCNavigator::overlap_{};

namespace {

// Pedestrians keep off the carriageway: their look-ups leave out the road.
int NoRoad() { return NavMesh::AllAreas & ~(1 << NavArea::Road); }

// The callback is a plain function pointer, so the lambdas passed in cannot capture anything: the
// pedestrian reaches them as self. They must check its state again, because it may have changed
// during the wait.
Sequence AfterSeconds(float s, NPCNavigator* self, void (*fn)(NPCNavigator*)) {
    co_await WaitSeconds(s);
    fn(self);
}

}  // namespace

void NPCNavigator::Awake() {
    agent_ = GetComponentInChildren<NavMeshAgent>(true);
    cc_ = GetComponentInChildren<CharacterController>(true);
    animator_ = GetComponentInChildren<Animator>(true);
    // The first solid collider on the object itself is the hit box. The CharacterController is
    // also a collider and has to be left out, or it could be taken for the body.
    for (Collider* c : gameObject()->GetComponents<Collider>())
        if (!c->isTrigger() && !dynamic_cast<CharacterController*>(c)) {
            mainCollider_ = c;
            break;
        }
    for (MeshRenderer* r : GetComponentsInChildren<MeshRenderer>(true)) renderers_.emplace_back(r);
    if (!player_)
        if (GameObject* p = GameObject::FindWithTag("Player")) player_ = p->transform();
    waypointNav_ = GetComponent<NPCWaypointNavigator>();
    if (!wanted_) wanted_ = KillReporter::Find();
    npcAudio_ = GetComponent<NPCAudio>();
    fleePath_.corners.reserve(256);
    hIsWalking_ = Animator::StringToHash("IsWalking");
    hIsRunning_ = Animator::StringToHash("IsRunning");
    hIsIdle_ = Animator::StringToHash("IsIdle");
    hDie_ = Animator::StringToHash("Die");
    hIdle_ = Animator::StringToHash(idleStateName);
    hWalk_ = Animator::StringToHash(walkStateName);
    hRun_ = Animator::StringToHash(runStateName);
    hDieState_ = Animator::StringToHash(dieStateName);
}

NavMeshAgent* NPCNavigator::agent() const { return agent_.get(); }
CharacterController* NPCNavigator::controller() const { return cc_.get(); }

float NPCNavigator::CurrentYaw() const { return transform()->eulerAngles().y; }

// Guards the agent calls that need an enabled agent standing on the mesh, such as stopping it,
// resetting its path or setting a destination.
bool NPCNavigator::AgentReady() const {
    NavMeshAgent* a = agent_.get();
    return a && a->isActiveAndEnabled() && a->isOnNavMesh();
}

void NPCNavigator::OnEnable() {
    isDead = false;
    isRunningFromPlayer = false;
    LockYaw = true;
    LockedYaw = CurrentYaw();
    // A body reused after a death comes back with one point of health.
    currentHealth = currentHealth <= 0 ? 1 : std::min(currentHealth, maxHealth);
    for (const Ref<MeshRenderer>& r : renderers_)
        if (r) r->SetEnabled(true);
    if (Collider* c = mainCollider_.get()) c->SetEnabled(true);
    if (Animator* a = animator_.get()) {
        a->SetEnabled(true);
        a->applyRootMotion = false;
    }
    if (CharacterController* c = cc_.get()) c->SetEnabled(true);
    // The controller stands inside the body's own hit box; the pair is forgotten whenever either
    // collider is switched off, so it is set again each time the body comes on.
    if (cc_ && mainCollider_) Physics::IgnoreCollision(cc_.get(), mainCollider_.get());
    if (NavMeshAgent* a = agent_.get()) {
        a->SetEnabled(true);
        // The agent only plans: it writes neither position nor rotation to the transform. Facing
        // is therefore set in Update.
        a->SetUpdatePosition(false);
        a->SetUpdateRotation(false);
        a->SetAcceleration(std::max(a->acceleration(), 12.0f));
        a->SetAngularSpeed(720);
        if (AgentReady()) {
            a->SetIsStopped(true);
            a->ResetPath();
        }
    }
    // Clearing the flag makes SetMode start the idle animation even if the body was already in
    // Idle when it was last switched off.
    modeSet_ = false;
    SetMode(Mode::Idle);
}

void NPCNavigator::SetMode(Mode m) {
    if (isDead) return;
    // Asked again for the mode it is in (the walker sets Walk at every new target): the state is
    // already playing, so no new cross-fade.
    const bool again = m == mode && modeSet_;
    mode = m;
    modeSet_ = true;
    Animator* an = animator_.get();
    NavMeshAgent* ag = agent_.get();
    if (an && ag) {
        an->SetBool(hIsWalking_, m == Mode::Walk);
        an->SetBool(hIsRunning_, m == Mode::Run);
        an->SetBool(hIsIdle_, m == Mode::Idle);
    }
    if (m == Mode::Walk || m == Mode::Run) {
        // Moving releases the yaw and standing still locks it at the present heading, so an idle
        // pedestrian is held facing the way it stopped.
        LockYaw = false;
        if (AgentReady()) {
            ag->SetIsStopped(false);
            ag->SetSpeed(m == Mode::Walk ? walkMoveSpeed : runMoveSpeed);
            ag->SetAcceleration(m == Mode::Walk ? 8.0f : panicAcceleration);
        }
        if (an && !again) an->CrossFadeInFixedTime(m == Mode::Walk ? hWalk_ : hRun_, 0.1f);
    } else {
        if (AgentReady()) ag->SetIsStopped(true);
        LockYaw = true;
        LockedYaw = CurrentYaw();
        if (an && !again) an->CrossFadeInFixedTime(hIdle_, 0.1f);
    }
}

void NPCNavigator::SetWalkSpeed(float v) {
    walkMoveSpeed = std::max(v, 0.1f);
    if (mode == Mode::Walk && AgentReady()) agent_->SetSpeed(walkMoveSpeed);
}

void NPCNavigator::SetRunSpeed(float v) {
    // Running is never slower than walking: with a walk speed of 2, asking for 1.5 gives 2. The
    // comparison uses the walk speed of the moment, so set that one first.
    runMoveSpeed = std::max(v, walkMoveSpeed);
    if (mode == Mode::Run && AgentReady()) agent_->SetSpeed(runMoveSpeed);
}

// Stands still for the given time, then walks, whatever the mode was before. A death or a flight
// that begins during the pause wins, since the callback checks for both. An inactive object just
// stays idle, as no sequence is started on it.
void NPCNavigator::StopShort(float seconds) {
    if (isDead || isRunningFromPlayer) return;
    SetMode(Mode::Idle);
    if (!gameObject()->activeInHierarchy()) return;
    StartSequence(AfterSeconds(seconds, this, [](NPCNavigator* n) {
        if (!n->isDead && !n->isRunningFromPlayer) n->SetMode(Mode::Walk);
    }));
}

void NPCNavigator::Update() {
    if (isDead) return;
    const float now = Time::time();
    if (isRunningFromPlayer) {
        if (!player_) {
            isRunningFromPlayer = false;
            SetMode(Mode::Walk);
        } else {
            // Flight ends only when its time is up and the player is at least safeDistance away.
            // With a safeDistance of 30, a player 20 m off at the deadline makes it run on for
            // another fleeMinContinue seconds before the distance is tested again.
            if (now >= runStopDeadline) {
                const float d = Vector3::Distance(transform()->position(), player_->position());
                if (d >= safeDistance) {
                    isRunningFromPlayer = false;
                    SetMode(Mode::Walk);
                } else {
                    runStopDeadline = now + fleeMinContinue;
                }
            }
            // Tested again because the block above may just have ended the flight, and a new
            // destination would then override the walk.
            if (isRunningFromPlayer && now >= nextRepathTime) RepathAwayFromPlayer();
        }
    }
    Vector3 v = AgentReady() ? agent_->velocity() : Vector3::zero();
    // The square of the speed is compared, so the body turns only above about 0.7 m/s; a slower
    // agent gives no steady heading. The turn is limited to 720 degrees per second, or 12 degrees
    // in a frame of 1/60 s.
    if (isRunningFromPlayer && v.sqrMagnitude() > 0.5f) {
        Vector3 flat{v.x, 0, v.z};
        // Movement that is almost purely vertical has no horizontal direction to look along.
        if (flat.sqrMagnitude() > 1e-6f) {
            const Quaternion want = Quaternion::LookRotation(flat, Vector3::up());
            transform()->SetRotation(Quaternion::RotateTowards(transform()->rotation(), want, 720 * Time::deltaTime()));
        }
        LockYaw = false;
    } else if (LockYaw) {
        transform()->SetRotation(Quaternion::Euler(0, LockedYaw, 0));
    }
}

// Starts the flight, or restarts its clock if one is under way. The run lasts at least one second,
// and the waypoint walker is kept quiet for the run and the calm time together. Run mode is set
// before the path, so the agent is already released when it gets its destination.
void NPCNavigator::BeginRunFromPlayerInternal(float runSeconds, float calmSeconds) {
    if (isDead) return;
    const float now = Time::time();
    isRunningFromPlayer = true;
    nextRepathTime = now;
    runStopDeadline = now + std::max(runSeconds, 1.0f);
    if (NPCWaypointNavigator* w = waypointNav_.get()) w->SuppressAmbientFor(runSeconds + calmSeconds);
    SetMode(Mode::Run);
    RepathAwayFromPlayer();
}

void NPCNavigator::RepathAwayFromPlayer() {
    // Set before the early returns, so a failed attempt also waits for the next interval instead
    // of searching the mesh every frame.
    nextRepathTime = Time::time() + repathEvery;
    if (!AgentReady() || !player_) return;
    const Vector3 pos = transform()->position();
    Vector3 a = pos - player_->position();
    // Standing exactly on the player gives no direction away, so the body's own forward is used.
    a = a.sqrMagnitude() > 1e-8f ? a.normalized() : transform()->forward();
    const float d = safeDistance + Random::Range(-5.0f, 5.0f);
    const Vector3 turned = Quaternion::AngleAxis(Random::Range(-chaosAngleSpread, chaosAngleSpread), Vector3::up()) * a;
    NavMeshHit hit;
    bool found = false;
    // First try: a point roughly safeDistance away, turned by a random angle so that a crowd
    // scatters. With a safeDistance of 30 the distance is drawn between 25 and 35. A partial path
    // is good enough; only an invalid one is refused.
    if (NavMesh::SamplePosition(pos + turned * d, hit, 8, NoRoad())) {
        if (agent_->CalculatePath(hit.position, fleePath_) && fleePath_.status != NavMeshPathStatus::PathInvalid)
            found = true;
    }
    // Second try: straight away from the player, with a smaller search radius and no path check.
    // If this fails too, the agent keeps the destination it had.
    if (!found) found = NavMesh::SamplePosition(pos + a * d, hit, 5, NoRoad());
    if (found) agent_->SetDestination(hit.position);
}

void NPCNavigator::BeginPanicFromShot() {
    BeginRunFromPlayerInternal(panicDuration, calmWalkDuration);
    const int n = Physics::OverlapSphereNonAlloc(transform()->position(), panicBroadcastRadius, overlap_,
                                                 Physics::AllLayers, QueryTriggerInteraction::Ignore);
    for (int i = 0; i < n; ++i) {
        Collider* c = overlap_[static_cast<size_t>(i)];
        if (!c) continue;
        NPCNavigator* other = c->GetComponentInParent<NPCNavigator>();
        // Those already fleeing are skipped, which also covers a pedestrian found through several
        // of its colliders. The others get the run directly rather than this method, so the alarm
        // does not pass on from one to the next.
        if (other && other != this && !other->isDead && !other->isRunningFromPlayer)
            other->BeginRunFromPlayerInternal(panicDuration, calmWalkDuration);
    }
}

void NPCNavigator::TakeDamage(int damage) {
    if (isDead) return;
    // The sign of the damage is ignored, so -20 costs 20 points like 20 does. Health stops at
    // zero: 15 points less 20 leaves 0, which is death.
    currentHealth = std::max(currentHealth - std::abs(damage), 0);
    if (currentHealth == 0) {
        DieByGun();
        return;
    }
    if (!enableRunOnHit) {
        StopShort(0.8f);
        return;
    }
    if (NPCAudio* voice = npcAudio_.get()) voice->OnDirectHit();
    BeginPanicFromShot();
}

// Runs once per death, as both callers have passed the isDead test and set the flag. The death is
// counted here even when there is no reporter to tell.
void NPCNavigator::ReportKill() {
    ++deathsSinceLoad;
    if (auto* k = dynamic_cast<KillReporter*>(wanted_.get())) k->RegisterKill();
}

void NPCNavigator::StopAgentForGood() {
    // The path has to be dropped before the agent is switched off, because AgentReady is false
    // from then on.
    if (AgentReady()) {
        agent_->SetIsStopped(true);
        agent_->ResetPath();
    }
    if (NavMeshAgent* a = agent_.get()) a->SetEnabled(false);
    if (CharacterController* c = cc_.get()) c->SetEnabled(false);
    if (disableColliderOnDeath)
        if (Collider* c = mainCollider_.get()) c->SetEnabled(false);
}

void NPCNavigator::DieByGun() {
    if (isDead) return;
    isDead = true;
    isRunningFromPlayer = false;
    LockYaw = true;
    LockedYaw = CurrentYaw();
    ReportKill();
    StopAgentForGood();
    if (NPCAudio* voice = npcAudio_.get()) voice->PlayDeathHurtOnce();
    if (Animator* a = animator_.get()) {
        a->SetTrigger(hDie_);
        a->CrossFadeInFixedTime(hDieState_, 0.05f);
    }
    SpawnGroundedMoneyAt(transform()->position());
    ScheduleTakeAway(despawnDelay);
}

// Waits, then hands the body to the spawner's pool, or just deactivates it if there is no spawner.
// The object must be active for the sequence to run; an inactive one is left as it is.
void NPCNavigator::ScheduleTakeAway(float delay) {
    if (!gameObject()->activeInHierarchy()) return;
    StartSequence(AfterSeconds(delay, this, [](NPCNavigator* n) {
        if (NPCSpawner* s = NPCSpawner::Instance.get())
            s->ReturnNpcToPool(n->gameObject());
        else
            n->gameObject()->SetActive(false);
    }));
}

GameObject* NPCNavigator::SpawnGroundedMoneyAt(Vector3 p) {
    NavMeshHit hit;
    // Snaps to walkable ground within 2 m and lifts the cash by 0.1; without such ground it
    // appears at the given point. Roads count here, unlike in the escape search.
    const Vector3 at = NavMesh::SamplePosition(p, hit, 2, NavMesh::AllAreas) ? hit.position + Vector3{0, 0.1f, 0} : p;
    GameObject* cash = MoneyPickup::Drop(money10Prefab, money100Prefab, money100DropChance, at);
    // This timer runs beside the pickup's own lifetime, and the shorter of the two removes the
    // cash.
    if (cash) Destroy(cash, std::max(moneyLifetime, 1.0f));
    return cash;
}

bool NPCNavigator::IsPlayerCollider(const Collider* c) const {
    if (!c) return false;
    if (c->transform()->root()->gameObject()->CompareTag("Player")) return true;
    return c->GetComponentInParent<PlayerMovement>(true) != nullptr;
}

void NPCNavigator::OnCollisionEnter(const Collision& c) {
    if (isDead) return;
    if (ignorePlayerForRagdoll && IsPlayerCollider(c.collider())) return;
    // Either measure is enough: a hard push at low speed or a fast touch with little impulse both
    // knock the body down.
    if (c.impulse.magnitude() > ragdollImpulseThreshold || c.relativeVelocity.magnitude() > ragdollVelocityThreshold)
        SpawnRagdoll(c.relativeVelocity);
}

void NPCNavigator::OnControllerColliderHit(const ControllerColliderHit& hit) {
    if (isDead) return;
    if (ignorePlayerForRagdoll && IsPlayerCollider(hit.collider())) return;
    // The length of the move step stands for the speed.
    if (hit.moveLength > ragdollVelocityThreshold) SpawnRagdoll(hit.moveDirection * hit.moveLength);
}

void NPCNavigator::SpawnRagdoll(Vector3 v) {
    if (isDead) return;
    if (!ragdollPrefab.valid()) {
        // Called before isDead is set, since DieByGun returns at once for a body already marked
        // dead.
        DieByGun();
        return;
    }
    isDead = true;
    isRunningFromPlayer = false;
    ++ragdollsSinceLoad;
    StopAgentForGood();
    ReportKill();
    if (Animator* a = animator_.get()) a->SetEnabled(false);
    GameObject* rag = Instantiate(ragdollPrefab, transform()->position(), transform()->rotation());
    if (rag) {
        if (copySkinnedMaterials) RagdollDressing::CopyMaterials(transform(), rag->transform());
        // The pose is copied before the bodies are pushed, so the ragdoll falls from the stance
        // the pedestrian was in.
        if (copyPoseToRagdoll) RagdollDressing::CopyPose(transform(), rag->transform());
        if (auto* body = rag->GetComponentInChildren<HumanoidBody>()) body->MakeRagdoll();
        for (Rigidbody* rb : rag->GetComponentsInChildren<Rigidbody>()) rb->AddForce(v * 1.5f, ForceMode::Impulse);
        auto* cry = rag->GetComponent<RagdollHurtOnSpawn>();
        if (!cry) {
            cry = rag->AddComponent<RagdollHurtOnSpawn>();
            // A cry added here stays off until SetupRagdollHurt has given it its clips and
            // settings.
            cry->SetEnabled(false);
        }
        if (NPCAudio* voice = npcAudio_.get()) voice->SetupRagdollHurt(*cry);
        cry->SetEnabled(true);
        if (dropMoneyOnRagdoll) SpawnGroundedMoneyAt(rag->transform()->position());
        if (ragdollLifetime > 0) Destroy(rag, ragdollLifetime);
    }
    // The body is hidden rather than deactivated because the removal sequence needs an active
    // object. OnEnable shows the renderers again on reuse.
    for (const Ref<MeshRenderer>& r : renderers_)
        if (r) r->SetEnabled(false);
    ScheduleTakeAway(0.1f);
}

}  // namespace kd
