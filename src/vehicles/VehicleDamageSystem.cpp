/*
 * Runs a vehicle through a one-way sequence of states, Alive, OnFireWaiting and Exploded, and
 * dents its mesh while it is Alive. Crashes and bullets both end in ApplyDamage, which starts the
 * fire at zero health; Update then counts down to ExplodeNow, and after that to the burnt look and
 * removal. Denting keeps its own vertex arrays: TryDeformFromCollision changes the working copy,
 * PushMesh hands it to the mesh, and RelaxAndRecalc follows up from Update. Awake has to run
 * first, since it collects the renderers, bounds and mesh the later stages use.
 */
#include "vehicles/VehicleDamageSystem.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <span>

#include "platform/audio/AudioSource.h"
#include "platform/base/Log.h"
#include "platform/base/Mathf.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MaterialPropertyBlock.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "player/PlayerMovement.h"
#include "vehicles/BlastReceiver.h"
#include "vehicles/CarInteraction.h"

namespace kd {

int VehicleDamageSystem::firesSinceLoad = 0;
int VehicleDamageSystem::explosionsSinceLoad = 0;

namespace {

// Mirrored parts have negative scale; without the absolute values the axes could cancel out when
// they are averaged.
Vector3 AbsScale(Vector3 s) { return {Mathf::Abs(s.x), Mathf::Abs(s.y), Mathf::Abs(s.z)}; }

}  // namespace

void VehicleDamageSystem::Awake() {
    if (maxHealth <= 0) maxHealth = 1;
    currentHealth = Mathf::Clamp(currentHealth, 0.0f, maxHealth);
    if (!meshRoot) meshRoot = transform();
    Transform* root = meshRoot.get();
    for (MeshRenderer* r : root->gameObject()->GetComponentsInChildren<MeshRenderer>(true)) {
        // The first renderer's bounds replace the default ones, because encapsulating into an
        // empty box would also take in wherever that box sits.
        if (boundsReady_)
            bounds_.Encapsulate(r->bounds());
        else
            bounds_ = r->bounds();
        boundsReady_ = true;
        renderers_.push_back(r);
    }
    if (!boundsReady_) bounds_ = Bounds(transform()->position(), Vector3::one());
    if (!deformMeshFilter) deformMeshFilter = root->gameObject()->GetComponentInChildren<MeshFilter>(true);
    PrepareDeformMesh();
    for (ParticleSystem* p : {engineSmoke.get(), engineFire.get(), explosion.get()}) {
        if (!p) continue;
        // Switched on once now (if it was made off), so it makes room for its particles here
        // and not when the car first smokes, burns or blows up.
        GameObject* fx = p->gameObject();
        if (!fx->activeSelf()) fx->SetActive(true);
        StopFx(p);
        fx->SetActive(false);
    }
    if (AudioSource* s = fireLoopSource.get()) {
        s->loop = true;
        s->spatialBlend = 1;
        s->Stop();
    }
    if (AudioSource* s = blastSource.get()) {
        s->loop = false;
        s->spatialBlend = 1;
        s->Stop();
    }
    // Has to follow the loop above, which switches the effects off. A vehicle that starts with 20
    // or less of 100 health smokes from here on.
    RefreshSmoke();
    if (GameObject* p = GameObject::FindWithTag("Player")) player_ = p->transform();
}

void VehicleDamageSystem::OnEnable() {
    // Prepares a vehicle whose deformation was turned on after Awake, or whose mesh changed size.
    // One that is ready is left alone, because preparing again would take its dented shape as the
    // base.
    if (enableDeformation && deformMeshFilter && !deformReady_) PrepareDeformMesh();
}

void VehicleDamageSystem::StopFx(ParticleSystem* p) { p->Stop(ParticleSystemStopBehavior::StopEmittingAndClear); }

void VehicleDamageSystem::PrepareDeformMesh() {
    MeshFilter* f = deformMeshFilter.get();
    if (!enableDeformation || !f) return;
    mesh_ = f->mesh();
    if (!mesh_) return;
    // Three arrays of equal size: base_ stays the undented shape, working_ holds the current
    // dents, and scratch_ is the buffer passed to the mesh. Code below indexes base_ and working_
    // together, so their sizes must stay equal.
    base_ = mesh_->vertices();
    working_ = base_;
    scratch_ = base_;
    vertsDirty_ = false;
    nextDeformT_ = nextNormalsT_ = 0;
    deformReady_ = true;
}

float VehicleDamageSystem::Health01() const {
    if (maxHealth <= 0.0001f) return 0;
    return Mathf::Clamp01(currentHealth / maxHealth);
}

void VehicleDamageSystem::ApplyDamage(float amount) {
    // Once the fire has started, further damage is ignored, so more hits neither restart nor
    // shorten the countdown.
    if (amount <= 0.0001f || state_ != State::Alive) return;
    currentHealth = Mathf::Max(0.0f, currentHealth - amount);
    RefreshSmoke();
    if (currentHealth <= 0) StartFireStage();
}

void VehicleDamageSystem::RefreshSmoke() {
    ParticleSystem* p = engineSmoke.get();
    if (!p) return;
    if (Health01() <= smokeAtHealth01 && state_ == State::Alive) {
        if (!p->gameObject()->activeSelf()) p->gameObject()->SetActive(true);
        if (!p->isPlaying()) p->Play();
    } else {
        // Only emission stops here, so smoke already in the air can drift out; StartFireStage
        // clears it at once instead.
        p->Stop(ParticleSystemStopBehavior::StopEmitting);
    }
}

// Only the first contact is used, for both position and direction. With no contacts the zero
// vectors go along with has set to false, and the crash can still cost health but leaves no dent.
void VehicleDamageSystem::OnCollisionEnter(const Collision& c) {
    bool has = !c.contacts.empty();
    Vector3 point = has ? c.contacts[0].point : Vector3{};
    Vector3 normal = has ? c.contacts[0].normal : Vector3{};
    OnCrash(c.relativeVelocity.magnitude(), c.relativeVelocity, has, point, normal);
}

void VehicleDamageSystem::OnCrash(float speed, Vector3 relativeVelocity, bool hasContact, Vector3 point,
                                  Vector3 normal) {
    if (state_ != State::Alive) return;
    if (collisionDamage && speed >= collisionMinSpeed) {
        // Keeps the divisor above zero when the maximum is set at or below the minimum. With the
        // defaults a crash at 17 gives (17 - 6) / (28 - 6) = 0.5, so 27.5 damage; one at exactly 6
        // gives 0 and is dropped.
        float m = Mathf::Max(collisionMaxSpeed, collisionMinSpeed + 0.01f);
        float t = Mathf::Clamp01((speed - collisionMinSpeed) / (m - collisionMinSpeed));
        float damage = t * collisionDamageAtMax;
        if (damage > 0.01f) ApplyDamage(damage);
    }
    // Comes after the damage, so a crash that takes the last health has already left Alive and
    // makes no dent.
    if (enableDeformation) TryDeformFromCollision(speed, relativeVelocity, hasContact, point, normal);
}

void VehicleDamageSystem::TryDeformFromCollision(float speed, Vector3 relativeVelocity, bool hasContact, Vector3 point,
                                                 Vector3 normal) {
    if (state_ != State::Alive || !deformReady_ || !mesh_) return;
    float now = Time::time();
    if (now < nextDeformT_ || speed < deformMinSpeed) return;
    nextDeformT_ = now + deformCooldown;
    if (!hasContact) point = normal = Vector3{};
    if (normal.sqrMagnitude() < 0.0001f) return;
    Transform* mt = deformMeshFilter->transform();
    // From here on the work is in the mesh's local space, where the vertices are stored.
    Vector3 p = mt->InverseTransformPoint(point);
    Vector3 n = mt->InverseTransformDirection(normal).normalized();
    Vector3 v = relativeVelocity.sqrMagnitude() > 0.0001f ? mt->InverseTransformDirection(relativeVelocity).normalized()
                                                          : Vector3{};
    bool hasV = v.sqrMagnitude() > 0;
    // The contact normal points from the other body into ours and the relative velocity is the
    // other's motion against ours: both point into the body at a dent. The normal is turned to
    // agree with the impact, then bent part of the way toward it.
    Vector3 a = (hasV && Vector3::Dot(n, v) < 0) ? -n : n;
    Vector3 b = hasV ? v : a;
    // An influence of 0 pushes along the contact normal and 1 along the impact velocity. Without a
    // usable velocity b equals a, so the normal is used alone.
    Vector3 d = Vector3::Slerp(a.normalized(), b, Mathf::Clamp01(deformVelocityAngleInfluence));
    if (d.sqrMagnitude() < 0.0001f) return;
    Vector3 ls = AbsScale(mt->lossyScale());
    // World lengths are divided by the mean scale to get local ones: at scale 2 the radius 0.22
    // becomes 0.11 and the offset limit 0.12 becomes 0.06. An uneven scale is therefore only
    // approximated.
    float s = Mathf::Max(0.0001f, (ls.x + ls.y + ls.z) / 3.0f);
    float r2 = (deformRadius / s) * (deformRadius / s);
    if (r2 <= 1e-7f) return;
    float maxOff = deformMaxOffset / s;
    float m = Mathf::Max(deformMaxSpeed, deformMinSpeed + 0.01f);
    float push = deformStrength / s * Mathf::Clamp01((speed - deformMinSpeed) / (m - deformMinSpeed));
    const size_t count = base_.size();
    for (size_t i = 0; i < count; ++i) {
        // Distance is taken from the undented vertex, so earlier dents don't change which vertices
        // a hit reaches.
        float dist2 = (base_[i] - p).sqrMagnitude();
        if (dist2 > r2) continue;
        // The weight is 1 at the contact and 0 at the radius. At half the radius it is 0.75 to the
        // power 2.2, about 0.53; a hit at speed 18 with scale 1 pushes 0.04, so that vertex moves
        // about 0.021.
        float w = std::pow(Mathf::Clamp01(1.0f - dist2 / r2), deformFalloffPow);
        Vector3 moved = working_[i] + d * (push * w);
        Vector3 off = moved - base_[i];
        // Repeated hits add up, but no vertex ends farther than maxOff from its base position,
        // whatever the direction.
        if (off.sqrMagnitude() > maxOff * maxOff) moved = base_[i] + off.normalized() * maxOff;
        working_[i] = moved;
    }
    PushMesh();
    vertsDirty_ = true;
}

void VehicleDamageSystem::PushMesh() {
    // The mesh gets scratch_ and never working_, so the dents survive the swap whatever the buffer
    // holds afterwards. The copy relies on scratch_ being at least as long as working_.
    std::copy(working_.begin(), working_.end(), scratch_.begin());
    if (!mesh_->SwapVertices(scratch_)) {
        // Someone else changed the mesh's size: it is no longer ours to dent.
        deformReady_ = false;
        return;
    }
}

void VehicleDamageSystem::RelaxAndRecalc() {
    if (state_ == State::Alive && deformFadePerSecond > 0) {
        // The share of the offset removed depends on elapsed time, not on frame count: 0.12 per
        // second over 0.02 s takes off about 0.24 percent.
        float k = Mathf::Clamp01(1.0f - Mathf::Exp(-deformFadePerSecond * Time::deltaTime()));
        for (size_t i = 0; i < working_.size(); ++i) working_[i] += (base_[i] - working_[i]) * k;
        PushMesh();
    }
    float now = Time::time();
    // Normals and bounds are rebuilt at most once per interval, since each rebuild covers the
    // whole mesh.
    if (now >= nextNormalsT_) {
        nextNormalsT_ = now + normalsRecalcInterval;
        mesh_->RecalculateNormals();
        mesh_->RecalculateBounds();
        vertsDirty_ = false;
    }
}

void VehicleDamageSystem::Update() {
    if (enableDeformation && deformReady_ && vertsDirty_ && mesh_) RelaxAndRecalc();
    if (state_ == State::OnFireWaiting) {
        fireRemaining_ -= Time::deltaTime();
        if (fireRemaining_ <= 0) ExplodeNow();
        // The explosion timers set by ExplodeNow first count down in the next Update.
        return;
    }
    if (state_ != State::Exploded) return;
    float dt = Time::deltaTime();
    // A negative value means the timer is not running, so a delay of 0 still counts as due. The
    // burn is handled before removal, so a single long frame that ends both still applies them in
    // that order.
    if (burnRemaining_ >= 0) {
        burnRemaining_ -= dt;
        if (burnRemaining_ <= 0) {
            burnRemaining_ = -1;
            ApplyBurntLook();
        }
    }
    if (destroyRemaining_ >= 0) {
        destroyRemaining_ -= dt;
        if (destroyRemaining_ <= 0) {
            destroyRemaining_ = -1;
            Destroy(gameObject());
        }
    }
}

void VehicleDamageSystem::StartFireStage() {
    if (state_ != State::Alive) return;
    state_ = State::OnFireWaiting;
    ++firesSinceLoad;
    if (ParticleSystem* smoke = engineSmoke.get()) {
        StopFx(smoke);
        smoke->gameObject()->SetActive(false);
    }
    if (ParticleSystem* fire = engineFire.get()) {
        fire->gameObject()->SetActive(true);
        fire->Stop(ParticleSystemStopBehavior::StopEmittingAndClear);
        fire->Play();
    }
    if (AudioSource* s = fireLoopSource.get(); s && fireLoopClip) {
        s->clip = fireLoopClip;
        s->volume = Mathf::Clamp01(fireLoopVolume);
        if (!s->isPlaying()) s->Play();
    }
    fireRemaining_ = fireDelaySeconds;
}

void VehicleDamageSystem::ExplodeNow() {
    if (state_ == State::Exploded) return;
    // Set before any effect or damage, so a call that comes back here during the blast meets the
    // guard above. ExplodeNow can also be called directly on an Alive vehicle, which skips the
    // fire.
    state_ = State::Exploded;
    ++explosionsSinceLoad;
    if (ParticleSystem* fire = engineFire.get()) fire->Stop(ParticleSystemStopBehavior::StopEmitting);
    if (AudioSource* s = fireLoopSource.get()) s->Stop();
    if (ParticleSystem* fx = explosion.get()) {
        if (!boundsReady_) {
            // One more try: the renderers may have been switched on since.
            for (const Ref<MeshRenderer>& r : renderers_)
                if (MeshRenderer* mr = r.get()) {
                    if (boundsReady_)
                        bounds_.Encapsulate(mr->bounds());
                    else
                        bounds_ = mr->bounds();
                    boundsReady_ = true;
                }
        }
        // The effect grows with the vehicle: a diagonal of 5 gives 5 * 0.45 = 2.25. A vehicle
        // without renderers counts as 1, and the scale never drops below 0.2.
        float diag = boundsReady_ ? bounds_.size().magnitude() : 1.0f;
        float scale = Mathf::Max(0.2f, diag * explosionScaleMultiplier);
        fx->transform()->SetLocalScale({scale, scale, scale});
        fx->gameObject()->SetActive(true);
        fx->Stop(ParticleSystemStopBehavior::StopEmittingAndClear);
        fx->Play();
    }
    if (AudioSource* s = blastSource.get(); s && blastClip) {
        s->transform()->SetPosition(transform()->position());
        s->PlayOneShot(blastClip, Mathf::Clamp01(blastVolume));
    }
    RadiusDamage();
    if (Transform* player = player_.get()) {
        Transform* seat = playerSeatCheck ? playerSeatCheck.get() : transform();
        PlayerMovement* pm = player->gameObject()->GetComponent<PlayerMovement>();
        // The blast above may already have killed the player, hence the health check. The distance
        // is measured before ExitCar is called below.
        if (pm && pm->presentHealth > 0 &&
            (player->position() - seat->position()).sqrMagnitude() <= playerCheckRadius * playerCheckRadius)
            pm->characterHitDamage(999);
    }
    // An exception here must not skip the timers below: the state is already Exploded, so a second
    // call would return early and the wreck would never be removed.
    try {
        if (CarInteraction* ci = CarInteraction::Instance.get()) {
            GameObject* self = gameObject();
            ci->LeaveLists(self);
            if (ci->playerInCar && ci->currentCar.get() == self) ci->ExitCar();
        }
    } catch (const std::exception& e) {
        Log::Warning("exploding vehicle: {}", e.what());
    }
    burnRemaining_ = Mathf::Max(0.0f, burnAfterSeconds);
    // Removal is counted from the explosion and stays at least 0.05 s behind the burnt look. With
    // the defaults it is 1.25 + 8.75 = 10 s.
    destroyRemaining_ = burnRemaining_ + Mathf::Max(0.05f, destroyAfterSeconds - burnAfterSeconds);
    OnDeath.Invoke(this);
}

void VehicleDamageSystem::RadiusDamage() {
    Vector3 centre = explosion ? explosion->transform()->position() : transform()->position();
    // At most 64 colliders fit in overlap_; only the first n entries belong to this query, and the
    // rest may be left from an earlier one.
    int n = Physics::OverlapSphereNonAlloc(centre, explosionRadius, std::span<Collider*>(overlap_), explosionTargetMask,
                                           QueryTriggerInteraction::Ignore);
    Transform* self = transform();
    for (int i = 0; i < n; ++i) {
        Collider* c = overlap_[static_cast<size_t>(i)];
        if (!c || c->transform()->root() == self) continue;
        float dist = (c->transform()->position() - centre).magnitude();
        // Falls linearly from 80 at the centre to 15 at the edge, so 4 away with radius 8 gives
        // 47.5. The distance goes to the collider's transform, which can lie outside the sphere;
        // the clamp then leaves the minimum.
        float damage = explosionMinDamage +
                       (explosionMaxDamage - explosionMinDamage) * Mathf::Clamp01(1.0f - dist / explosionRadius);
        DamageBlastTarget(c, damage);
    }
}

void VehicleDamageSystem::DamageBlastTarget(Collider* c, float damage) {
    GameObject* hit = c->gameObject();
    if (PlayerMovement* pm = hit->GetComponentInParent<PlayerMovement>()) {
        pm->characterHitDamage(damage);
        return;
    }
    // Kind order outranks closeness: the whole parent chain is searched for kind 0 before kind 1
    // is tried, so a lower kind on a parent wins over a higher one on the hit object. Only the
    // first match takes damage.
    for (int kind = 0; kind < BlastReceiver::kKindCount; ++kind)
        for (Transform* t = hit->transform(); t; t = t->parent())
            for (const auto& comp : t->gameObject()->components())
                if (auto* r = dynamic_cast<BlastReceiver*>(comp.get()); r && static_cast<int>(r->BlastKind()) == kind) {
                    auto k = static_cast<BlastReceiver::Kind>(kind);
                    r->TakeBlastDamage(BlastReceiver::TakesWholePoints(k) ? Mathf::Round(damage) : damage);
                    return;
                }
}

void VehicleDamageSystem::ApplyBurntLook() {
    if (burnApplied_) return;
    burnApplied_ = true;
    // With the default 0.95 every channel becomes 0.05, almost black.
    float g = 1.0f - Mathf::Clamp01(burnToBlack01);
    Color grey{g, g, g, 1};
    // The main colour ("_Color" and "_BaseColor" alike) is the block's own field, so copying a
    // painted block in and out makes nothing; other colours the renderer carries are kept.
    MaterialPropertyBlock block;
    for (const Ref<MeshRenderer>& r : renderers_) {
        MeshRenderer* mr = r.get();
        if (!mr) continue;
        mr->GetPropertyBlock(block);
        block.SetColor("_Color", grey);
        mr->SetPropertyBlock(block);
    }
}

}  // namespace kd
