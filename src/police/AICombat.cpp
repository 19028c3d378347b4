/*
 * Fires a gun at a steady rate, finds what each shot hits and deals the damage. Update calls
 * ShootOnce while firing is enabled, a muzzle exists and the player is not driving. A shot plays
 * its sound and flash, picks a direction with spread, tests for cover and then walks the sorted
 * hits to the first one that counts. Every outcome ends in Count, which feeds the PoliceManager
 * statistics when there is one. Impact effects come from two pools that SpawnImpact fills and
 * reuses and Update switches off.
 */
#include "police/AICombat.h"

#include <algorithm>

#include "city/NPCAudioManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/ParticleSystem.h"
#include "player/PlayerMovement.h"
#include "police/PoliceCar.h"
#include "police/PoliceManager.h"
#include "police/PoliceOfficer.h"
#include "vehicles/BikeRiderIK.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/VehicleDamageSystem.h"
#include "weapons/GunHitReceiver.h"

namespace kd {
namespace {

bool PlayerDrives() {
    CarInteraction* ci = CarInteraction::Instance.get();
    return ci && ci->currentCar;
}

// The receiver of the given kind on the object or its parents.
GunHitReceiver* ReceiverOf(const GameObject* g, GunHitReceiver::Kind kind) {
    // Climbs towards the root and stops at the first match, so an object's own receiver goes
    // before a parent's.
    for (const Transform* t = g->transform(); t; t = t->parent())
        for (const auto& c : t->gameObject()->components())
            if (auto* r = dynamic_cast<GunHitReceiver*>(c.get()); r && r->GunHitKind() == kind) return r;
    return nullptr;
}

// The order matters for damage: when receivers of two of these kinds sit above a collider, only
// the kind listed first is hurt.
constexpr GunHitReceiver::Kind kPeople[] = {GunHitReceiver::Kind::StandingBystander, GunHitReceiver::Kind::Pedestrian,
                                            GunHitReceiver::Kind::Passenger};

}  // namespace

void AICombat::Awake() {
    // The officer carrying the gun is the shooter (officers are made under the dispatcher, so the
    // hierarchy's root would be the dispatcher's object); a gun without one uses its root.
    Transform* root = transform()->root();
    if (PoliceOfficer* officer = GetComponentInParent<PoliceOfficer>(true)) root = officer->transform();
    shooterRoot = root ? root : transform();
    shooterId = static_cast<int>(shooterRoot->gameObject()->GetInstanceID());
    EnsureGunSource();
    ApplyGun3D();
}

void AICombat::OnDestroy() {
    // The pools hold references to the effects they made, so the effects are destroyed along with
    // the gun.
    for (Impact* pool : {&blood_, &world_})
        for (Ref<GameObject>& g : pool->pool)
            if (GameObject* o = g.get()) Destroy(o);
}

void AICombat::EnsureGunSource() {
    if (gunSource) return;
    // Prefers the muzzle, so the sound comes from there, and reuses a source it already has.
    // ApplyGun3D then overwrites that source's settings.
    GameObject* holder = muzzle ? muzzle->gameObject() : gameObject();
    AudioSource* s = holder->GetComponent<AudioSource>();
    if (!s) s = holder->AddComponent<AudioSource>();
    gunSource = s;
}

void AICombat::ApplyGun3D() {
    AudioSource* s = gunSource.get();
    if (!s) return;
    s->playOnAwake = false;
    s->loop = false;
    s->spatialBlend = 1;
    s->rolloffMode = gunRolloff == 1 ? AudioRolloffMode::Linear : AudioRolloffMode::Logarithmic;
    // Keeps the distances above zero and in order: with both set to 0 they become 0.01 and 0.02.
    s->minDistance = std::max(gunMinDistance, 0.01f);
    s->maxDistance = std::max(s->minDistance + 0.01f, gunMaxDistance);
    s->dopplerLevel = 0;
}

void AICombat::Update() {
    const float now = Time::time();
    // Impacts last a second, then go back to their pool.
    for (Impact* pool : {&blood_, &world_})
        for (size_t i = 0; i < pool->pool.size(); ++i)
            if (GameObject* g = pool->pool[i].get(); g && g->activeSelf() && now >= pool->until[i]) g->SetActive(false);
    if (WeaponFireEnable && muzzle) {
        if (PlayerDrives()) {
            // Driving cancels the order to fire rather than pausing it; this class does not switch
            // it back on.
            WeaponFireEnable = false;
        } else {
            if (now > nextShotT) {
                ShootOnce();
                // At 300 rpm the next shot is due 0.2 seconds on. It is counted from now, so a
                // long frame gives one shot and no burst to catch up. An rpm under 1 counts as 1,
                // which also avoids dividing by zero.
                nextShotT = now + 60.0f / std::max(rpm, 1.0f);
            }
            // Leaves before the stop below, so the muzzle flash can run on between shots.
            return;
        }
    }
    StopMuzzleFXIfAny();
}

void AICombat::StopMuzzleFXIfAny() {
    if (ParticleSystem* fx = muzzleFlash.get(); fx && fx->isEmitting()) fx->Stop();
}

void AICombat::ShootOnce() {
    ++shotsFired;
    // A shot refused its sound is still fired and does damage; it is only counted as silent.
    const bool heard = TryPlayGunshot3D();
    if (ParticleSystem* fx = muzzleFlash.get(); fx && !fx->isPlaying()) fx->Play();
    const Vector3 origin = muzzle->position();
    const Vector3 dir = ApplySpread(ComputeAimDirection(origin));
    RaycastHit block;
    // Cover ends the shot here. The player and bystanders do not count as cover even if their
    // layer is in the mask, because only the second ray deals damage. An empty mask skips the
    // test.
    if (occluderMask != 0 &&
        Physics::Raycast(origin, dir, block, range, occluderMask, QueryTriggerInteraction::Ignore) &&
        !IsPlayerCollider(block.collider()) && !IsNPCCollider(block.collider())) {
        SpawnImpact(block, false);
        Count(ShotResult::Occluded, !heard);
        return;
    }
    const int n = shootMask == 0
                      ? 0
                      : Physics::RaycastNonAlloc(origin, dir, hits_, range, shootMask, QueryTriggerInteraction::Ignore);
    // The ray returns its hits in no set order, so the n filled entries are sorted to put the
    // nearest first.
    std::sort(hits_.begin(), hits_.begin() + n,
              [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    for (int i = 0; i < n; ++i) {
        const RaycastHit& hit = hits_[static_cast<size_t>(i)];
        const Collider* c = hit.collider();
        // Shots pass through the shooter, other officers and police cars and go on to the next
        // hit.
        if (!c || IsSelfOrPolice(c)) continue;
        // People are tested before vehicles: someone parented under a vehicle matches both and
        // should take the damage in its place.
        if (IsPlayerCollider(c)) {
            ApplyDamageToPlayer(c);
            SpawnImpact(hit, true);
            Count(ShotResult::Player, !heard);
        } else if (IsNPCCollider(c)) {
            ApplyDamageToNPC(c);
            SpawnImpact(hit, true);
            Count(ShotResult::Npc, !heard);
        } else if (IsVehicleCollider(c)) {
            ApplyDamageToVehicle(c);
            SpawnImpact(hit, false);
            Count(ShotResult::Vehicle, !heard);
        } else {
            SpawnImpact(hit, false);
            Count(ShotResult::World, !heard);
        }
        // Only the nearest collider that was not skipped is hit; nothing behind it is touched.
        return;
    }
    Count(ShotResult::None, !heard);
}

void AICombat::Count(ShotResult r, bool silent) {
    lastResult = r;
    PoliceManager* m = PoliceManager::Instance.get();
    if (!m) return;
    PoliceManager::Stats& s = m->stats;
    // Occluded, world and missed shots have no counter of their own here and show only in this
    // total.
    ++s.shotsFired;
    if (silent) ++s.shotsSilent;
    if (r == ShotResult::Player) ++s.shotsPlayer;
    if (r == ShotResult::Npc) ++s.shotsNpc;
    if (r == ShotResult::Vehicle) ++s.shotsVehicle;
}

Vector3 AICombat::ComputeAimDirection(Vector3 origin) const {
    if (const Transform* t = aimTarget.get()) {
        const Vector3 v = t->position() + Vector3::up() * aimYOffset - origin;
        // A target less than 0.01 away gives no usable direction, so the gun's own forward is
        // used, as it is without a target.
        if (v.sqrMagnitude() > 1e-4f) {
            const float m = v.magnitude();
            return m > 1e-5f ? v / m : Vector3::zero();
        }
    }
    return muzzle ? muzzle->forward() : transform()->forward();
}

Vector3 AICombat::ApplySpread(Vector3 direction) const {
    // With 6 degrees and an accuracy of 0.75 the shot strays up to 1.5 degrees each way in yaw and
    // pitch; at 1 it flies exactly as aimed.
    const float spread = maxSpreadDegrees * (1 - std::clamp(accuracyMultiplier, 0.0f, 1.0f));
    if (spread <= 0.001f) return direction;
    const float yaw = Random::Range(-spread, spread);
    const float pitch = Random::Range(-spread, spread);
    // The deviation is built around the forward axis and then turned onto the aim, so it does not
    // depend on where the gun points.
    const Vector3 local = Quaternion::AngleAxis(yaw, Vector3::up()) *
                          (Quaternion::AngleAxis(pitch, Vector3::right()) * Vector3::forward());
    return (Quaternion::FromToRotation(Vector3::forward(), direction) * local).normalized();
}

bool AICombat::IsSelfOrPolice(const Collider* c) const {
    if (shooterRoot && c->transform()->IsChildOf(shooterRoot.get())) return true;
    return c->GetComponentInParent<PoliceOfficer>(true) || c->GetComponentInParent<PoliceCar>(true);
}

bool AICombat::IsPlayerCollider(const Collider* c) {
    if (!c) return false;
    // Any one of these marks is enough: the layer, a player or rider component on the object or
    // above it, or the root's tag.
    if (c->gameObject()->layer() == LayerMask::Player) return true;
    if (c->GetComponentInParent<PlayerMovement>(true) || c->GetComponentInParent<BikeRiderIK>(true)) return true;
    const Transform* root = c->transform()->root();
    return root && root->gameObject()->CompareTag("Player");
}

bool AICombat::IsNPCCollider(const Collider* c) {
    if (!c) return false;
    for (GunHitReceiver::Kind k : kPeople)
        if (ReceiverOf(c->gameObject(), k)) return true;
    return false;
}

bool AICombat::IsVehicleCollider(const Collider* c) { return c && c->GetComponentInParent<VehicleDamageSystem>(true); }

void AICombat::ApplyDamageToPlayer(const Collider* c) {
    if (PlayerMovement* p = c->GetComponentInParent<PlayerMovement>(true)) {
        p->characterHitDamage(static_cast<float>(damage));
        return;
    }
    // Reached only when no PlayerMovement sits above the collider, so one shot never hurts both
    // walker and rider.
    if (BikeRiderIK* rider = c->GetComponentInParent<BikeRiderIK>(true)) rider->TakeDamage(static_cast<float>(damage));
}

void AICombat::ApplyDamageToNPC(const Collider* c) {
    for (GunHitReceiver::Kind k : kPeople)
        if (GunHitReceiver* r = ReceiverOf(c->gameObject(), k)) {
            r->TakeGunDamage(damage);
            return;
        }
}

void AICombat::ApplyDamageToVehicle(const Collider* c) {
    if (VehicleDamageSystem* v = c->GetComponentInParent<VehicleDamageSystem>(true))
        v->ApplyGunDamage(static_cast<float>(damage));
}

bool AICombat::TryPlayGunshot3D() {
    AudioSource* s = gunSource.get();
    if (!fireClip || !s) return false;
    NPCAudioManager* limiter = NPCAudioManager::Instance();
    const auto id = static_cast<uint64_t>(shooterId);
    if (limiter && !limiter->CanPlayPoliceGunshot(id)) return false;
    // Reported only when the sound is about to play, so refused shots and guns without a clip or
    // source are not reported to the limiter.
    if (limiter) limiter->NotifyPoliceGunshotPlayed(id);
    s->PlayOneShot(fireClip, std::clamp(fireVolumeMul, 0.0f, 1.0f));
    return true;
}

void AICombat::PrepareImpacts() {
    for (bool human : {true, false}) {
        const Template& fx = human ? bloodImpactFX : worldImpactFX;
        if (!fx.valid()) continue;
        // Fills the empty slots with switched-off copies ahead of time, so that shots need not
        // create them. Calling it again leaves filled slots alone.
        for (Ref<GameObject>& slot : (human ? blood_ : world_).pool)
            if (!slot)
                if (GameObject* g = Instantiate(fx, transform()->position(), Quaternion::identity())) {
                    g->SetActive(false);
                    slot = g;
                }
    }
}

void AICombat::SpawnImpact(const RaycastHit& hit, bool human) {
    const Template& fx = human ? bloodImpactFX : worldImpactFX;
    if (!fx.valid()) return;
    Impact& pool = human ? blood_ : world_;
    const size_t i = static_cast<size_t>(pool.next);
    // The slots are used in a ring, so when shots come fast the oldest effect is taken back even
    // if it is still showing.
    pool.next = (pool.next + 1) % kImpactPool;
    GameObject* g = pool.pool[i].get();
    const Quaternion facing = Quaternion::LookRotation(hit.normal, Vector3::up());
    if (!g) {
        g = Instantiate(fx, hit.point, facing);
        pool.pool[i] = g;
    } else {
        // Switched off before the move and on again after it, so a reused effect starts afresh at
        // the new point.
        g->SetActive(false);
        g->transform()->SetPositionAndRotation(hit.point, facing);
    }
    if (!g) return;
    g->SetActive(true);
    if (ParticleSystem* ps = g->GetComponent<ParticleSystem>()) ps->Play();
    pool.until[i] = Time::time() + 1;
}

}  // namespace kd
