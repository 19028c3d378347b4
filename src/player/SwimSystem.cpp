/*
 * Decides whether the player is in water and swimming, then fits the body, the animator and two
 * looping sounds to that. Trigger contacts and the probe feed the same fields: the contact count,
 * the time water was last seen and the target surface. Update turns these into isInWater, smooths
 * the surface and switches swimming through SetSwimming, which stores the body's settings on the
 * way in and restores them on the way out. HandleSwimming steers the body towards the smoothed
 * surface, while depth decisions prefer the unsmoothed target. Awake has to run first, since it
 * fills the references and the fall layer index.
 */
#include "player/SwimSystem.h"

#include <span>

#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "player/InputManager.h"
#include "player/PlayerManager.h"
#include "player/PlayerMovement.h"
#include "player/WaterVolume.h"

namespace kd {

float SwimSystem::Now() const { return Time::time(); }

void SwimSystem::AnimBool(const char* name, bool value) {
    if (Animator* a = animator.get(); a && a->hasController()) a->SetBool(name, value);
}

void SwimSystem::AnimFloat(const char* name, float value) {
    if (Animator* a = animator.get(); a && a->hasController()) a->SetFloat(name, value);
}

// ---- life cycle ----

void SwimSystem::Awake() {
    if (!playerMovement) playerMovement = GetComponent<PlayerMovement>();
    if (!playerRigidbody) playerRigidbody = GetComponent<Rigidbody>();
    if (!animator) animator = GetComponent<Animator>();
    if (!playerTransform) playerTransform = transform();
    if (!mainCamera) mainCamera = Camera::main();
    inputManager = FindObjectOfType<InputManager>();
    playerManager = GetComponent<PlayerManager>();
    // Far in the past, so the first transition is not held back by the pause and the exit grace
    // time counts as already over.
    lastTransitionTime = -999;
    lastWaterSeenTime = -999;
    startTime = Now();
    if (Animator* a = animator.get(); a && a->hasController() && !fallLayerName.empty()) {
        fallLayerIndex = a->GetLayerIndex(fallLayerName);
        // The fade starts from the layer's present weight, so the first UpdateFallLayer makes no
        // jump.
        if (fallLayerIndex >= 0) currentFallLayerWeight = a->GetLayerWeight(fallLayerIndex);
    }
    if (!waterIdleSource || !swimMoveSource) {
        std::vector<AudioSource*> own = gameObject()->GetComponents<AudioSource>();
        // Component order matters here: the first source serves the idle loop and the second the
        // strokes, each only where none was assigned.
        if (!waterIdleSource && own.size() > 0) waterIdleSource = own[0];
        if (!swimMoveSource && own.size() > 1) swimMoveSource = own[1];
    }
    for (AudioSource* s : {waterIdleSource.get(), swimMoveSource.get()}) {
        if (!s) continue;
        s->loop = true;
        s->playOnAwake = false;
        s->volume = 0;
    }
}

void SwimSystem::OnEnable() {
    // Zero makes the next Update probe at once. The forced window lets it probe even while
    // contacts are reported: with 0.8 seconds, enabling at time 10 forces probes until 10.8.
    nextProbeTime = 0;
    forceProbeUntil = Now() + Mathf::Max(0.05f, forceProbeAfterEnableSeconds);
}

void SwimSystem::Start() {
    AnimBool("isSwimming", false);
    AnimFloat("SwimSpeed", 0);
    for (AudioSource* s : {waterIdleSource.get(), swimMoveSource.get()}) {
        if (!s) continue;
        s->volume = 0;
        s->Stop();
    }
}

// ---- water contacts ----

void SwimSystem::EnterWater(float surfaceY) {
    // Contacts are counted because volumes can overlap: leaving one of two takes the count from 2
    // to 1 and the player stays in water.
    ++waterContacts;
    lastWaterSeenTime = Now();
    targetSurfaceY = surfaceY;
    hasSurface = true;
    if (!isInWater) {
        // Coming from dry land, the smoothed surface takes the new height with no leftover speed,
        // or it would glide over from the level of earlier water.
        waterSurfaceY = surfaceY;
        waterSurfaceYVel = 0;
        OnWaterBecameTrue();
    }
    isInWater = true;
    LeaveFallingState();
    TryStartSwimming(false);
}

void SwimSystem::StayInWater(float surfaceY) {
    // Refreshes the time and the surface but leaves the count alone, since this repeats for as
    // long as a contact lasts. Starting to swim is left to EnterWater and Update.
    lastWaterSeenTime = Now();
    targetSurfaceY = surfaceY;
    hasSurface = true;
    if (!isInWater) {
        waterSurfaceY = surfaceY;
        waterSurfaceYVel = 0;
        OnWaterBecameTrue();
    }
    isInWater = true;
    LeaveFallingState();
}

void SwimSystem::ExitWater() {
    // Held at zero: a negative count would fail the waterContacts == 0 tests in Update, and the
    // player could then not leave the water.
    waterContacts = Mathf::Max(waterContacts - 1, 0);
    // Restarts the grace time. isInWater stays set here; Update clears it once the time runs out.
    lastWaterSeenTime = Now();
}

void SwimSystem::SetSurfaceImmediate(float surfaceY) {
    // Touches only the heights. The contact count and isInWater stay as they are, so this alone
    // does not put the player in water.
    targetSurfaceY = surfaceY;
    hasSurface = true;
    if (!isInWater) {
        waterSurfaceY = surfaceY;
        waterSurfaceYVel = 0;
    }
}

void SwimSystem::OnWaterBecameTrue() {
    if (PlayerManager* m = playerManager.get()) m->isInteracting = false;
    if (PlayerMovement* m = playerMovement.get()) {
        m->isGrounded = false;
        m->isJumping = false;
        // The water took the fall: the speed of the dive is never charged on the next landing.
        m->highestDownSpeed = 0;
    }
    AnimBool("isJumping", false);
    AnimBool("isInteracting", false);
    LeaveFallingState();
    // A swimmer is left out, or the fade would pull the body out of its swimming animation.
    if (Animator* a = animator.get(); a && a->hasController() && !isSwimming && !nonSwimResetStateName.empty())
        a->CrossFade(nonSwimResetStateName, nonSwimResetCrossFade);
}

// ---- depth ----

bool SwimSystem::GroundBelow(float& groundY) const {
    Transform* t = playerTransform.get();
    if (!t) return false;
    RaycastHit hit;
    // The ray starts 0.25 above the player's position, so ground level with that position still
    // lies below its origin. A reach of 3.5 therefore finds ground down to 3.25 below the
    // position.
    if (!Physics::Raycast(t->position() + Vector3::up() * 0.25f, Vector3::down(), hit, groundCheckDistance,
                          groundLayer))
        return false;
    groundY = hit.point.y;
    return true;
}

// Finding no ground within reach counts as deep. With the surface at 10 and ground at 8.5 the
// depth is 1.5 and passes the 1.2 minimum; ground at 9 gives 1.0 and fails.
bool SwimSystem::DeepEnoughToSwim() const {
    if (groundLayer == 0) return true;
    float groundY = 0;
    if (!GroundBelow(groundY)) return true;
    return DecisionSurface() - groundY >= minSwimWaterDepth;
}

// The opposite of DeepEnoughToSwim, on the same limit, so the two must change together. Near that
// limit only minSecondsBetweenTransitions keeps swimming from flickering on and off.
bool SwimSystem::Shallow() const {
    if (groundLayer == 0) return false;
    float groundY = 0;
    if (!GroundBelow(groundY)) return false;
    return DecisionSurface() - groundY < minSwimWaterDepth;
}

void SwimSystem::TryStartSwimming(bool force) {
    float now = Now();
    // Forcing skips only the pause between transitions; this start-up block and the depth test
    // still apply.
    if (now - startTime < blockSwimAtStartSeconds) return;
    if (isSwimming || !isInWater) return;
    if (!force && now - lastTransitionTime < minSecondsBetweenTransitions) return;
    if (DeepEnoughToSwim()) SetSwimming(true);
}

// ---- the probe ----

bool SwimSystem::Probe(float& surfaceY) {
    Transform* t = playerTransform.get();
    if (!t) return false;
    Vector3 centre = t->position() + Vector3::up() * waterProbeUpOffset;
    // Triggers must be included, because a water volume turns its box into one. At most as many
    // colliders as probeHits has slots are looked at.
    int n = Physics::OverlapSphereNonAlloc(centre, waterProbeRadius, std::span<Collider*>(probeHits), waterVolumeMask,
                                           QueryTriggerInteraction::Collide);
    bool found = false;
    for (int i = 0; i < n; ++i) {
        Collider* c = probeHits[static_cast<size_t>(i)];
        // Each slot is emptied once read, so the member array keeps no collider pointer after the
        // probe.
        probeHits[static_cast<size_t>(i)] = nullptr;
        if (!c) continue;
        WaterVolume* v = c->GetComponentInParent<WaterVolume>();
        if (!v) continue;
        // The first volume is taken without comparing, since the caller's starting 0 would
        // otherwise beat a surface at -3.
        if (!found || v->waterSurfaceY > surfaceY) surfaceY = v->waterSurfaceY;
        found = true;
    }
    return found;
}

// ---- the frame step ----

void SwimSystem::Update() {
    float now = Now();
    float dt = Time::deltaTime();
    // A trigger entry has already set isInWater and run OnWaterBecameTrue; this copy keeps the
    // step below from running it again.
    bool wasInWater = isInWater;

    // 1. The back-up probe, while no trigger reports water or just after switching on.
    bool probeFound = false;
    bool forceStart = false;
    if (now >= nextProbeTime && (waterContacts == 0 || now <= forceProbeUntil)) {
        nextProbeTime = now + Mathf::Max(0.02f, waterProbeInterval);
        float surface = 0;
        if (Probe(surface)) {
            probeFound = true;
            lastWaterSeenTime = now;
            if (!hasSurface) {
                waterSurfaceY = surface;
                waterSurfaceYVel = 0;
            }
            targetSurfaceY = surface;
            hasSurface = true;
            // Lets a player who is switched on while already in water start swimming without
            // waiting out the transition pause.
            forceStart = now <= forceProbeUntil;
        }
    }

    // 2. Out of water once nothing has reported it for the grace time.
    if (waterContacts == 0 && !probeFound && now - lastWaterSeenTime > waterExitGraceSeconds) {
        // With a grace time of 0.25, a contact lost at 5.0 keeps the player in water until just
        // past 5.25, so short gaps between reports do not toggle swimming. This exit ignores the
        // transition pause.
        isInWater = false;
        if (isSwimming) SetSwimming(false);
        // The layer and the sounds need their step on this early return too, or they would freeze
        // halfway through a fade.
        UpdateFallLayer(false);
        UpdateAudio();
        return;
    }

    // 3. In water.
    isInWater = true;
    if (!wasInWater) OnWaterBecameTrue();
    if (hasSurface)
        waterSurfaceY = Mathf::SmoothDamp(waterSurfaceY, targetSurfaceY, waterSurfaceYVel, waterLevelSmoothTime, dt);
    LeaveFallingState();
    if (isSwimming) {
        // Leaving for lack of depth waits for the pause: after a switch at 20.0 it can happen from
        // 21.2 on.
        if (now - lastTransitionTime >= minSecondsBetweenTransitions && Shallow()) SetSwimming(false);
    } else {
        TryStartSwimming(forceStart);
    }

    // From here deep concerns only the fall layer. Its limit is lower than the one for swimming,
    // 1.2 times 0.6 or 0.72, so the layer also fades out in water too shallow to swim in.
    bool deep = isSwimming || groundLayer == 0;
    if (!deep) {
        float groundY = 0;
        deep = !GroundBelow(groundY) ||
               DecisionSurface() - groundY >= minSwimWaterDepth * Mathf::Max(0.05f, depthToDisableFallLayerMultiplier);
    }
    UpdateFallLayer(deep);
    UpdateAudio();
}

void SwimSystem::LeaveFallingState() {
    Animator* a = animator.get();
    if (!a || !a->hasController() || fallLayerIndex < 0) return;
    // This runs again and again while in water, so it acts only in the falling state. Otherwise it
    // would keep clearing interaction holds that have nothing to do with a fall.
    if (a->GetCurrentAnimatorStateInfo(fallLayerIndex).name != fallStateName) return;
    if (PlayerManager* m = playerManager.get()) m->isInteracting = false;
    a->SetBool("isInteracting", false);
    a->SetBool("isJumping", false);
    if (!nonSwimResetStateName.empty())
        a->CrossFadeInFixedTime(nonSwimResetStateName, fallExitCrossFade, fallLayerIndex);
}

void SwimSystem::UpdateFallLayer(bool deep) {
    Animator* a = animator.get();
    if (!a || !a->hasController() || fallLayerIndex < 0) return;
    float target = deep ? 0.0f : 1.0f;
    // At a speed of 10 a full fade takes 0.1 seconds, and the weight stops at the target.
    currentFallLayerWeight = Mathf::MoveTowards(currentFallLayerWeight, target, fallLayerFadeSpeed * Time::deltaTime());
    a->SetLayerWeight(fallLayerIndex, currentFallLayerWeight);
}

// ---- audio ----

void SwimSystem::PrepareSource(AudioSource* source, const AudioClipPtr& clip, bool play) {
    if (!source) return;
    source->loop = true;
    if (source->clip != clip) source->clip = clip;
    if (play && !source->isPlaying()) {
        // Begins silent so that the FadeSource call that follows raises it gently. A source still
        // fading out is already playing and keeps its volume.
        source->volume = 0;
        source->Play();
    }
}

void SwimSystem::FadeSource(AudioSource* source, float target) {
    if (!source) return;
    target = Mathf::Clamp01(target);
    // The step is the share of a full sweep: with a 0.25 second fade and a 0.02 second frame it is
    // 0.08. The lower bound prevents a division by zero.
    float step = Time::deltaTime() / Mathf::Max(0.01f, audioFadeTime);
    source->volume = Mathf::Clamp01(Mathf::MoveTowards(source->volume, target, step));
    // A source only stops once it has faded out, not while it is fading in from silence.
    if (source->isPlaying() && source->volume <= audioStopThreshold && target <= audioStopThreshold) {
        source->Stop();
        source->volume = 0;
    }
}

void SwimSystem::UpdateAudio() {
    AudioSource* idle = waterIdleSource.get();
    AudioSource* stroke = swimMoveSource.get();
    if (!idle && !stroke) return;
    float idleTarget = 0, strokeTarget = 0;
    if (isInWater) {
        // Strokes need swimming as well as input, so a player who only wades hears the idle loop.
        bool moving =
            isSwimming && (inputManager ? inputManager->moveAmount > swimMoveThreshold : currentAnimSwimSpeed > 0.15f);
        PrepareSource(idle, waterIdleLoop, !moving);
        PrepareSource(stroke, swimMoveLoop, moving);
        if (moving)
            strokeTarget = swimMoveMaxVolume;
        else
            idleTarget = waterIdleMaxVolume;
    }
    // Runs out of water too, where both targets are 0, so the loops die away instead of cutting
    // off.
    FadeSource(idle, idleTarget);
    FadeSource(stroke, strokeTarget);
}

// ---- swimming on and off ----

void SwimSystem::SetSwimming(bool on) {
    // Protects the stored settings: switching on twice would store the water drag and the missing
    // gravity as the values to restore.
    if (on == isSwimming) return;
    isSwimming = on;
    lastTransitionTime = Now();
    Rigidbody* rb = playerRigidbody.get();
    Animator* a = animator.get();
    // An animator without a controller is treated as none, so one null test covers the writes
    // below.
    if (a && !a->hasController()) a = nullptr;
    if (on) {
        if (rb) {
            cachedUseGravity = rb->useGravity();
            cachedDrag = rb->drag();
            cachedAngularDrag = rb->angularDrag();
            cachedConstraints = rb->constraints();
            cachedInterpolation = rb->interpolation();
            rb->SetUseGravity(false);
            rb->SetDrag(waterDrag);
            rb->SetAngularDrag(waterAngularDrag);
            // Adds to the constraints already set: the body cannot tip over, while turning about Y
            // stays as it was.
            rb->SetConstraints(cachedConstraints | kFreezeRotationX | kFreezeRotationZ);
            rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
        }
        // Repeats the clearing done on entering water, because swimming can begin much later, once
        // the player has waded deep enough.
        if (PlayerManager* m = playerManager.get()) m->isInteracting = false;
        if (PlayerMovement* m = playerMovement.get()) {
            m->isGrounded = false;
            m->isJumping = false;
            m->highestDownSpeed = 0;
        }
        if (a) {
            a->SetBool("isSwimming", true);
            a->SetBool("isJumping", false);
            a->SetBool("isInteracting", false);
            a->SetFloat("SwimSpeed", 0);
            a->CrossFade("Swimming", 0.12f);
        }
    } else {
        if (rb) {
            // Restores what was stored on the way in; changes made to these settings during the
            // swim are lost.
            rb->SetUseGravity(cachedUseGravity);
            rb->SetDrag(cachedDrag);
            rb->SetAngularDrag(cachedAngularDrag);
            rb->SetConstraints(cachedConstraints);
            rb->SetInterpolation(cachedInterpolation);
        }
        if (a) {
            a->SetBool("isSwimming", false);
            a->SetFloat("SwimSpeed", 0);
            if (!nonSwimResetStateName.empty()) a->CrossFade(nonSwimResetStateName, 0.08f);
        }
        currentAnimSwimSpeed = 0;
    }
}

// ---- the swim physics step ----

void SwimSystem::HandleSwimming() {
    if (!isSwimming || !isInWater) return;
    float dt = Time::deltaTime();
    Rigidbody* rb = playerRigidbody.get();
    InputManager* in = inputManager.get();
    Camera* cam = mainCamera.get();
    if (!cam) {
        // Looked up on each step until a camera is found. Without one the strokes are skipped, but
        // the hold near the surface still works.
        mainCamera = Camera::main();
        cam = mainCamera.get();
    }

    // Held near the surface.
    if (rb) {
        Vector3 p = rb->position();
        // Closes a share of the gap per step: 6.5 times a 0.02 second step is 13 percent. Clamping
        // makes a long step end on the target instead of beyond it.
        p.y = Mathf::Lerp(p.y, waterSurfaceY + surfaceOffsetY, Mathf::Clamp01(surfaceSnapSpeed * dt));
        rb->SetPosition(p);
        Vector3 v = rb->velocity();
        v.y = Mathf::Lerp(v.y, 0.0f, Mathf::Clamp01(verticalDamp * dt));
        rb->SetVelocity(v);
    }

    // Camera-relative strokes.
    if (rb && in && cam) {
        Vector3 v = rb->velocity();
        Vector3 flat{v.x, 0, v.z};
        float m = Vector2{in->horizontalInput, in->verticalInput}.magnitude();
        // Small input brakes the body, and the test also keeps the divisions by m below away from
        // zero.
        if (m < 0.08f) {
            flat = Vector3::MoveTowards(flat, Vector3{}, swimDeceleration * dt);
        } else {
            Transform* ct = cam->transform();
            Vector3 fwd = ct->forward();
            // The camera's axes are flattened and brought back to length one, so a tilted view
            // does not skew the mix of forward and sideways input.
            fwd.y = 0;
            fwd = fwd.normalized();
            Vector3 right = ct->right();
            right.y = 0;
            right = right.normalized();
            Vector3 dir = (fwd * (in->verticalInput / m) + right * (in->horizontalInput / m)).normalized();
            // With moveAmount at 0.5 the speed is 3.5 times 0.5, or 1.75, even with bInput set; at
            // 1 with bInput set it is 5.5.
            float speed =
                (in->bInput && in->moveAmount >= 0.6f ? swimFastSpeed : swimSpeed) * Mathf::Clamp01(in->moveAmount);
            Vector3 wanted = dir * speed;
            // Going from 2 to 3.5 uses the acceleration, while dropping from 5.5 to 3.5, or
            // turning at an unchanged speed, uses the deceleration.
            float rate = speed > flat.magnitude() ? swimAcceleration : swimDeceleration;
            flat = Vector3::MoveTowards(flat, wanted, rate * dt);
            if (dir.sqrMagnitude() > 0) {
                Quaternion target = Quaternion::LookRotation(dir, Vector3::up());
                rb->SetRotation(Quaternion::Slerp(rb->rotation(), target, Mathf::Clamp01(swimRotationSpeed * dt)));
            }
        }
        rb->SetVelocity({flat.x, rb->velocity().y, flat.z});
    }

    // The stroke animation: still, swimming, fast.
    if (animator && animator->hasController() && in) {
        // The fast stroke asks for 0.7 where the fast speed asks for 0.6, so between the two the
        // body moves fast with the ordinary stroke.
        float target = in->moveAmount <= 0.1f ? 0.0f : (in->bInput && in->moveAmount >= 0.7f ? 2.0f : 1.0f);
        currentAnimSwimSpeed =
            Mathf::SmoothDamp(currentAnimSwimSpeed, target, animSwimSpeedVel, swimSpeedSmoothTime, dt);
        animator->SetFloat("SwimSpeed", currentAnimSwimSpeed);
    }
}

}  // namespace kd
