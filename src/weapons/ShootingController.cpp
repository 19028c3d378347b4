/*
 * Each frame Update turns the player's inputs into shots, reloads and flashes, and LateUpdate then
 * lays recoil and shake on the view. The two meet in recoilTarget: a shot only adds its kick
 * there, and LateUpdate smooths it into a rotation. A shot that empties the magazine either queues
 * a reload, which a later Update starts, or reports the gun as depleted. Awake must store the hand
 * poses and fill the ammunition before OnEnable uses them. OnEnable resets timers and flags but
 * keeps the ammunition, so putting a gun away does not refill it.
 */
#include "weapons/ShootingController.h"

#include "core/GameManager.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/ParticleSystem.h"
#include "platform/ui/Text.h"
#include "player/InputManager.h"
#include "weapons/GunHitReceiver.h"

namespace kd {
namespace {
// The very rotation stored before (nobody wrote the transform since).
bool SameRotation(const Quaternion& a, const Quaternion& b) {
    // Compared exactly, without a tolerance. This works because the stored side was read back from
    // the same transform, so any difference means that something else wrote it.
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
}  // namespace

void ShootingController::FindInput() {
    if (!input) input = FindObjectOfType<InputManager>();
}

Camera* ShootingController::ViewCamera() const { return playerCamera ? playerCamera.get() : Camera::main(); }

// LateUpdate and RemoveRecoil both choose their object here, so the recoil comes off the object it
// was put on as long as these references stay the same in between. Null when there is neither a
// layer nor a camera.
Transform* ShootingController::RecoilTransform() const {
    if (recoilLayer) return recoilLayer.get();
    Camera* cam = ViewCamera();
    return cam ? cam->transform() : nullptr;
}

void ShootingController::Awake() {
    FindInput();
    if (!ownerRoot) ownerRoot = transform()->root();
    if (!weaponAudio) {
        weaponAudio = GetComponent<AudioSource>();
        if (!weaponAudio) weaponAudio = gameObject()->AddComponent<AudioSource>();
    }
    if (AudioSource* a = weaponAudio.get()) {
        a->playOnAwake = false;
        a->loop = false;
        a->spatialBlend = 1;
    }
    if (Light* l = muzzleLight.get()) l->SetEnabled(false);
    if (ParticleSystem* p = muzzleFlash.get()) {
        p->loop = false;
        p->Stop(ParticleSystemStopBehavior::StopEmittingAndClear);
    }
    // The poses are kept as they were before this gun's offsets, because OnEnable adds the offsets
    // to them each time the gun comes into hand.
    if (Transform* t = leftHandTarget.get()) {
        origTargetPos_ = t->localPosition();
        origTargetEuler_ = t->localEulerAngles();
    }
    if (Transform* h = leftHandHint.get()) {
        origHintPos_ = h->localPosition();
        origHintEuler_ = h->localEulerAngles();
    }
    recoilTarget = recoilCurrent = recoilVel = recoilReturnVel = Vector3{};
    lastAppliedRecoil = Quaternion::identity();
    shakeNow = shakeVel = 0;
    magNow = magazineCapacity;
    ammoReserve = maxAmmo;
    RefreshLabel();
}

void ShootingController::OnEnable() {
    aimingNow = false;
    // Zero times let the first shot and the first flash come at once, whatever waits were left
    // when the gun was put away.
    nextShotTime = nextFlashTime = 0;
    reloading = lastFireHeld = depletedNotified = autoReloadQueued = false;
    recoilTarget = recoilCurrent = recoilVel = recoilReturnVel = Vector3{};
    shakeNow = shakeVel = 0;
    if (Light* l = muzzleLight.get()) l->SetEnabled(false);
    if (ParticleSystem* p = muzzleFlash.get()) p->Stop(ParticleSystemStopBehavior::StopEmittingAndClear);
    // The offset is added to the pose stored in Awake and not to the current one, so enabling the
    // gun repeatedly does not move the hand further each time.
    if (Transform* t = leftHandTarget.get())
        t->SetLocalPositionAndRotation(origTargetPos_ + leftHandTargetPosOffset,
                                       Quaternion::Euler(origTargetEuler_ + leftHandTargetRotOffsetEuler));
    if (Transform* h = leftHandHint.get())
        h->SetLocalPositionAndRotation(origHintPos_ + leftHandHintPosOffset,
                                       Quaternion::Euler(origHintEuler_ + leftHandHintRotOffsetEuler));
    RefreshLabel();
}

void ShootingController::OnDisable() {
    RemoveRecoil();
    // Guns may share one label: the gun put away clears it unless another gun wrote it since.
    if (Text* t = ammoText.get(); t && t->text == AmmoLabel()) t->text.clear();
}

std::string ShootingController::AmmoLabel() const {
    if (!useAmmoSystem) return {};
    return std::to_string(magNow) + " / " + std::to_string(ammoReserve);
}

void ShootingController::RefreshLabel() {
    // Without the ammunition system this writes an empty text, which also wipes what another gun
    // left on a shared label.
    if (Text* t = ammoText.get()) t->text = AmmoLabel();
}

void ShootingController::RefillFullAmmo() {
    // A negative capacity or maximum counts as zero. Clearing depletedNotified lets the gun report
    // again the next time it runs dry.
    magNow = Mathf::Max(0, magazineCapacity);
    ammoReserve = Mathf::Max(0, maxAmmo);
    reloading = depletedNotified = autoReloadQueued = false;
    RefreshLabel();
}

void ShootingController::Update() {
    FindInput();
    InputManager* in = input.get();
    if (!in) return;
    aimingNow = in->scopeInput;
    bool held = in->shootInput;
    bool pressEdge = held && !lastFireHeld;
    // Stored before the reload check returns, so a trigger pressed during a reload and still held
    // afterwards is not taken for a new press.
    lastFireHeld = held;

    if (reloading) {
        // A reload request made during a reload is dropped, otherwise it would be acted on as soon
        // as the reload ends.
        in->reloadInput = false;
        return;
    }
    // The queue is set by the shot that emptied the magazine. When both aim settings are on, it
    // stays set until the player aims again, and the reload starts then.
    if (autoReloadQueued && useAmmoSystem && autoReloadWhenEmpty && magNow <= 0 && ammoReserve > 0 &&
        !(autoReloadRequiresAim && requireAimToFire && !aimingNow)) {
        autoReloadQueued = false;
        TryReload();
    }
    if (!requireAimToFire || aimingNow) {
        float now = Time::time();
        bool hasRound = !useAmmoSystem || magNow > 0;
        // The reload clip plays on the same source, so with this setting it holds back the next
        // shot just as a shot clip does.
        bool audioAllows = !(requireShotClipFinishBeforeNext && weaponAudio && weaponAudio->isPlaying());
        if (fireMode == FireMode::FullAuto) {
            if (held && now >= nextShotTime && hasRound && audioAllows && !reloading) {
                // The wait is counted from this frame, so at most one shot leaves per frame. A
                // fireRate of 10 gives 0.1 seconds between shots, and the floor of 0.01 keeps a
                // zero rate from dividing by zero.
                nextShotTime = now + 1.0f / Mathf::Max(0.01f, fireRate);
                FireOneShot();
            }
            if (!gameObject()->activeInHierarchy()) return;  // taken away by the last round
            HeldFlash(held && loopFlashWhileHeld && aimingNow);
        } else if (pressEdge && now >= nextShotTime && hasRound && audioAllows && !reloading) {
            // A press that comes too early is lost, not saved: with an interval of 0.18, a press
            // 0.1 seconds after a shot does nothing, and the trigger must be released and pressed
            // again.
            nextShotTime = now + Mathf::Max(0.01f, semiAutoMinTapInterval);
            FireOneShot();
        }
    }
    // The shot above may have reported depletion, and a gun that is no longer active must not
    // start a reload.
    if (!gameObject()->activeInHierarchy()) return;
    if (in->reloadInput) {
        TryReload();
        in->reloadInput = false;
    }
}

void ShootingController::TryReload() {
    if (!useAmmoSystem || reloading || magazineCapacity <= 0) return;
    // Asking for a reload with nothing left is also a way to report depletion, so this comes
    // before the test that would just ignore the request.
    if (magNow <= 0 && ammoReserve <= 0) {
        ReportDepletion();
        return;
    }
    if (magNow < magazineCapacity && ammoReserve > 0) StartSequence(CoReload(), "CoReload");
}

Sequence ShootingController::CoReload() {
    autoReloadQueued = false;
    reloading = true;
    PlayReloadSound();
    co_await WaitSeconds(Mathf::Max(0.0f, reloadTime));
    reloading = false;
    // Counted after the wait, from the ammunition as it is then. With 12 of 30 in the magazine and
    // 90 in reserve, 18 rounds move and leave 30 / 72. A reserve of 5 would give 17 / 0, and a
    // magazine refilled meanwhile takes nothing.
    int moved = Mathf::Min(magazineCapacity - magNow, ammoReserve);
    if (moved > 0) {
        magNow += moved;
        ammoReserve -= moved;
    }
    RefreshLabel();
    if (useAmmoSystem && magNow <= 0 && ammoReserve <= 0) ReportDepletion();
}

void ShootingController::FireOneShot() {
    if (useAmmoSystem) {
        magNow = Mathf::Max(0, magNow - 1);
        RefreshLabel();
    }
    MuzzleBurst();
    PlayShotSound();
    RecoilKick();

    Camera* cam = ViewCamera();
    Transform* from = cam ? cam->transform() : transform();
    // The ray starts at the camera and not at the muzzle, so shots land where the player looks.
    // Without a camera the gun's own transform is used.
    std::vector<RaycastHit> hits = Physics::RaycastAllSorted(from->position(), from->forward(), fireRange, hitMask,
                                                             QueryTriggerInteraction::Ignore);
    for (const RaycastHit& hit : hits) {
        Transform* t = hit.transform();
        if (!t) continue;
        // Hits on the shooter's own hierarchy are passed over, so the player's body or the gun in
        // front of the camera does not stop the shot.
        if (ownerRoot && t->root() == ownerRoot.get()) continue;
        GunHitReceiver* receiver = FindReceiver(*t->gameObject());
        bool person = receiver && receiver->IsPerson();
        // A hit without a receiver, such as a wall, still gets the world effect and ends the loop,
        // so nothing behind it is hurt.
        if (receiver) receiver->TakeGunDamage(giveDamageOf);
        const Template& fx = person ? impactHumanFX : impactWorldFX;
        if (fx)
            if (GameObject* spawned = Instantiate(fx, hit.point, Quaternion::LookRotation(hit.normal, Vector3::up())))
                Destroy(spawned, 1.0f);
        break;  // only the first body counts
    }

    if (useAmmoSystem && magNow <= 0) {
        // The reload is only queued here, so it begins from Update under the aim rule there. With
        // automatic reload off and rounds in reserve, neither branch runs and the player has to
        // reload.
        if (ammoReserve > 0 && autoReloadWhenEmpty)
            autoReloadQueued = true;
        else if (ammoReserve <= 0)
            ReportDepletion();
    }
}

// The kind is the outer loop, so it outweighs closeness: if the hit object is a Vehicle and its
// parent a Passenger, the pass for kind 2 finds the parent before kind 4 is tried. Components
// already being destroyed are skipped.
GunHitReceiver* ShootingController::FindReceiver(GameObject& hit) {
    for (int kind = 0; kind < GunHitReceiver::kKindCount; ++kind)
        for (Transform* t = hit.transform(); t; t = t->parent())
            for (const auto& c : t->gameObject()->components())
                if (auto* r = dynamic_cast<GunHitReceiver*>(c.get());
                    r && !c->IsDestroying() && static_cast<int>(r->GunHitKind()) == kind)
                    return r;
    return nullptr;
}

void ShootingController::MuzzleBurst() {
    if (ParticleSystem* p = muzzleFlash.get()) {
        if (Transform* fp = firePoint.get()) p->transform()->SetPositionAndRotation(fp->position(), fp->rotation());
        // Particles of the previous burst are removed first, so rapid shots each start a fresh
        // flash.
        p->Stop(ParticleSystemStopBehavior::StopEmittingAndClear);
        p->Clear();
        for (ParticleSystem* child : p->GetComponentsInChildren<ParticleSystem>()) child->Play();
    }
    if (muzzleLight) StartSequence(ShortFlash(), "ShortFlash");
}

Sequence ShootingController::ShortFlash() {
    if (Light* l = muzzleLight.get()) l->SetEnabled(true);
    co_await WaitSeconds(Mathf::Max(0.01f, flashDuration));
    // The light is looked up again because it may have gone during the wait.
    if (Light* l = muzzleLight.get()) l->SetEnabled(false);
}

void ShootingController::HeldFlash(bool loopOn) {
    if (!loopOn || (!muzzleFlash && !muzzleLight)) return;
    float now = Time::time();
    // This pace is separate from the rate of fire: at an interval of 0.06 the muzzle can flash
    // between shots of a slow gun.
    if (now < nextFlashTime) return;
    MuzzleBurst();
    nextFlashTime = now + Mathf::Max(0.01f, flashInterval);
}

void ShootingController::PlayShotSound() {
    AudioSource* a = weaponAudio.get();
    if (!a || !shotClip) return;
    // The ends are sorted, so a range entered the wrong way round still works.
    float lo = Mathf::Min(shotPitchRange.x, shotPitchRange.y), hi = Mathf::Max(shotPitchRange.x, shotPitchRange.y);
    a->pitch = Mathf::Clamp(Random::Range(lo, hi), 0.5f, 2.0f);
    if (stopPreviousAudioOnShot) a->Stop();
    a->PlayOneShot(shotClip, Mathf::Clamp01(shotVolume));
}

void ShootingController::PlayReloadSound() {
    AudioSource* a = weaponAudio.get();
    if (!a || !reloadClip) return;
    // Undoes the random pitch that the last shot left on the shared source.
    a->pitch = 1;
    if (stopPreviousAudioOnReload) a->Stop();
    a->PlayOneShot(reloadClip, Mathf::Clamp01(reloadVolume));
}

void ShootingController::RecoilKick() {
    if (!RecoilActive()) return;
    auto range = [](Vector2 r) { return Random::Range(Mathf::Min(r.x, r.y), Mathf::Max(r.x, r.y)); };
    float pitch = range(recoilKickPitchRange);
    float yawAbs = range(recoilKickYawAbsRange);
    float rollAbs = range(recoilKickRollAbsRange);
    // The first draw gives only the widest swing and this one picks within it, so a yawAbs of 0.5
    // can turn the view anywhere from 0.5 left to 0.5 right.
    float yaw = Random::Range(-yawAbs, yawAbs);
    float roll = Random::Range(-rollAbs, rollAbs);
    recoilTarget += Vector3{pitch, yaw, roll};
    // Kicks of quick shots add up, and the limit stops the climb: at 13 with a maximum of 14, a
    // kick of 1.8 gives 14.
    recoilTarget.x = Mathf::Clamp(recoilTarget.x, -recoilMaxPitch, recoilMaxPitch);
    recoilTarget.y = Mathf::Clamp(recoilTarget.y, -recoilMaxYaw, recoilMaxYaw);
    recoilTarget.z = Mathf::Clamp(recoilTarget.z, -recoilMaxRoll, recoilMaxRoll);
}

void ShootingController::LateUpdate() {
    Transform* layer = RecoilTransform();
    if (!layer) return;
    float dt = Time::deltaTime();
    bool active = RecoilActive();
    bool held = input && input->shootInput;

    float shakeTarget = active && enableAimShake && held ? shakeStrength : 0.0f;
    float speed = shakeTarget > shakeNow ? shakeRiseSpeed : shakeFallSpeed;
    // The speed becomes a smoothing time: 18 gives about 0.056 seconds for the rise and 14 about
    // 0.071 for the fall.
    float shakeTime = Mathf::Max(0.01f, 1.0f / Mathf::Max(0.001f, speed));
    if (dt > 0) shakeNow = Mathf::SmoothDamp(shakeNow, shakeTarget, shakeVel, shakeTime, dt);

    if (dt > 0) {
        if (active) {
            // Two springs run in a row: the target sinks back to zero while the current value
            // chases it, which gives a quick kick and a softer return.
            recoilTarget = Vector3::SmoothDamp(recoilTarget, Vector3{}, recoilReturnVel,
                                               Mathf::Max(0.01f, recoilReturnSmoothTime), dt);
            recoilCurrent = Vector3::SmoothDamp(recoilCurrent, recoilTarget, recoilVel,
                                                Mathf::Max(0.01f, recoilKickSmoothTime), dt);
        } else {
            // When recoil stops applying, for instance on leaving aim, the pending kick is dropped
            // but the view still eases back instead of jumping.
            recoilTarget = Vector3{};
            recoilCurrent =
                Vector3::SmoothDamp(recoilCurrent, Vector3{}, recoilVel, Mathf::Max(0.01f, recoilReturnSmoothTime), dt);
        }
    }

    Vector3 shake;
    if (shakeNow > 0.0001f) {
        float s = Time::time() * Mathf::Max(0.01f, shakeFrequency);
        // Noise around 0.5 becomes a swing of about -1 to 1, then is scaled by weight and
        // strength. Each axis reads the noise along another path, so they do not move together.
        shake.x = (Mathf::PerlinNoise(s, 0.11f) - 0.5f) * 2 * shakeAxisWeights.x * shakeNow;
        shake.y = (Mathf::PerlinNoise(0.27f, s) - 0.5f) * 2 * shakeAxisWeights.y * shakeNow;
        shake.z = (Mathf::PerlinNoise(0.7f * s, 0.3f * s) - 0.5f) * 2 * shakeAxisWeights.z * shakeNow;
    }
    Quaternion r =
        Quaternion::Euler(-(recoilCurrent.x + shake.x), recoilCurrent.y + shake.y, recoilCurrent.z + shake.z);
    // Take the previous recoil off unless something else placed the view since it was applied.
    Quaternion base = layer->localRotation();
    // The recoil was multiplied on the right, so its inverse must go on the right too. Without
    // this step each frame would add its recoil to the last one's and the view would drift.
    if (wroteRecoil_ && SameRotation(base, lastWritten_)) base = base * Quaternion::Inverse(lastAppliedRecoil);
    layer->SetLocalRotation(base * r);
    lastWritten_ = layer->localRotation();  // as stored, so the next frame can tell it apart
    lastAppliedRecoil = r;
    wroteRecoil_ = true;
}

void ShootingController::RemoveRecoil() {
    if (Transform* layer = RecoilTransform(); layer && wroteRecoil_) {
        if (SameRotation(layer->localRotation(), lastWritten_))
            layer->SetLocalRotation(layer->localRotation() * Quaternion::Inverse(lastAppliedRecoil));
    }
    wroteRecoil_ = false;
    lastAppliedRecoil = Quaternion::identity();
    recoilTarget = recoilCurrent = recoilVel = recoilReturnVel = Vector3{};
    shakeNow = shakeVel = 0;
}

void ShootingController::ReportDepletion() {
    if (!unownWhenCompletelyOutOfAmmo || depletedNotified) return;
    // Set before the call, so a report that leads back here is not sent twice.
    depletedNotified = true;
    if (GameManager* hub = GameManager::Instance()) hub->OnWeaponDepleted(gunIndex);
}

}  // namespace kd
