/*
 * Runs a passenger job for one vehicle as a state machine driven by Update, with its waits kept as
 * countdown fields. BeginMission places a passenger at a cached pose or after a short delay,
 * EnterPassenger seats it and sets the drop, and ExitAndFinish pays the fare. CancelJob and
 * PenalizeAndEnd handle the costly failures, and these outcomes meet in EndJob, which clears the
 * job's state. Passengers who got out or were left behind outlive the job in removals_, which is
 * ticked whether or not a job is active.
 */
#include "jobs/RickshawJobController.h"

#include <fmt/format.h>
#include <algorithm>

#include "city/TrafficSpawner.h"
#include "city/Waypoint.h"
#include "core/GameManager.h"
#include "jobs/RickshawMissionUI.h"
#include "jobs/RickshawNPC.h"
#include "jobs/RickshawNPCAudio.h"
#include "jobs/WorldArrow.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Text.h"

namespace kd {

// These are shared by all controllers: two running money totals and the controller that last wrote
// to the status text.
int RickshawJobController::paidSinceLoad = 0;
int RickshawJobController::penaltiesSinceLoad = 0;
Ref<RickshawJobController> RickshawJobController::textOwner_;

namespace {
constexpr const char* kMarkerName = "JobMarker";

// Casts straight down through all layers, ignoring triggers. The point is written on a hit alone,
// so callers must keep a fallback for false.
bool GroundHit(Vector3 from, float length, Vector3& point) {
    RaycastHit hit;
    if (!Physics::Raycast(from, Vector3::down(), hit, length, LayerMask::AllLayers, QueryTriggerInteraction::Ignore))
        return false;
    point = hit.point;
    return true;
}
}  // namespace

// ---- creation ----

void RickshawJobController::Awake() {
    ResolveMissionUI();
    if (!trafficSpawner) trafficSpawner = FindObjectOfType<TrafficSpawner>();
    if (!gameManager) gameManager = GameManager::Instance();
    if (!moneySfxSource) {
        // An AudioSource already on this object is taken over and given the same settings as a new
        // one. A spatialBlend of 0 makes the sound independent of distance.
        AudioSource* s = GetComponent<AudioSource>();
        if (!s) s = gameObject()->AddComponent<AudioSource>();
        s->playOnAwake = false;
        s->loop = false;
        s->spatialBlend = 0;
        moneySfxSource = s;
    }
    if (Text* t = missionStatusText.get(); t && t->gameObject()->activeSelf()) t->gameObject()->SetActive(false);
    // The body may sit on a parent of this object. Without one, the collider search below starts
    // from this object instead.
    if (!vehicleRb) vehicleRb = GetComponentInParent<Rigidbody>(true);
    GameObject* body = vehicleRb ? vehicleRb->gameObject() : gameObject();
    vehicleColliders = body->GetComponentsInChildren<Collider>(true);
    // Seeding the sample with the current place and time keeps the first speed estimate from
    // measuring a jump from the world origin.
    lastSpeedSamplePos = transform()->position();
    lastSpeedSampleT = Time::time();
    approxSpeed = 0;
    // These are starting capacities, not limits; the lists still grow when more entries arrive.
    spawnedPassengers.reserve(4);
    removals_.reserve(8);
    markers_.reserve(4);
}

// Fills just the references that are still empty, so those already assigned are kept. It runs in
// Awake, in Start and again from ShowMissionText, because the UI object may appear later than this
// one. The search includes inactive objects.
void RickshawJobController::ResolveMissionUI() {
    if (autoMissionButtonGO && missionStatusText) return;
    RickshawMissionUI* ui = RickshawMissionUI::Instance.get();
    if (!ui) ui = FindObjectOfType<RickshawMissionUI>(true);
    if (!ui) return;
    if (!autoMissionButtonGO) autoMissionButtonGO = ui->autoMissionButtonGO;
    if (!missionStatusText) missionStatusText = ui->missionStatusText;
}

void RickshawJobController::Start() {
    ResolveMissionUI();
    if (TrafficSpawner* ts = trafficSpawner.get(); ts && wps.empty()) {
        ts->EnsureWaypointList();
        wps = ts->allSpawnWaypoints;
    }
    // The band can hold at most one index per waypoint, so with this capacity picking a waypoint
    // needs no allocation while driving.
    band_.reserve(wps.size());
    if (Transform* root = customPickupRoot.get())
        for (Transform* c : root->children())
            if (c->gameObject()->activeInHierarchy()) customPickupPoints.push_back(c);
    EnsureRoofArrow();
    SetRoofArrow(false);
    SetButton(false);
    lastPrecacheAtPos = transform()->position();
    nextPrecacheT = 0;
}

// Passengers who got out have no parent, so they would stay in the scene after this vehicle is
// gone. The drop beam is a child of the marker and goes with it.
void RickshawJobController::OnDestroy() {
    for (const Ref<RickshawNPC>& p : spawnedPassengers)
        if (p) Destroy(p->gameObject());
    spawnedPassengers.clear();
    if (dropMarker) Destroy(dropMarker->gameObject());
}

void RickshawJobController::SetButton(bool on) {
    if (GameObject* b = autoMissionButtonGO.get(); b && b->activeSelf() != on) b->SetActive(on);
}

// ---- the vehicle interaction's calls ----

void RickshawJobController::OnPlayerEnterVehicle() {
    inCar = true;
    if (!jobActive) SetButton(true);
    // Getting back in time drops the countdown altogether, so the next exit starts with a full
    // allowance rather than the rest of the old one.
    returnTimerArmed = false;
    returnTimerLeft = 0;
}

void RickshawJobController::OnPlayerExitVehicle() {
    inCar = false;
    if (!jobActive) {
        SetButton(false);
        return;
    }
    // With a passenger aboard the driver gets the post-seat allowance; before boarding, the pickup
    // one applies. When it runs out, Update calls CancelJob.
    ArmReturnTimer(state == State::ToDrop || hasPassenger ? postSeatReturnSeconds : exitDuringPickupReturnSeconds);
}

void RickshawJobController::ArmReturnTimer(float seconds) {
    // A running countdown is never extended. If 5 seconds are left when EnterPassenger asks for
    // 30, the 5 stand.
    if (returnTimerArmed) return;
    returnTimerArmed = true;
    returnTimerLeft = Mathf::Max(seconds, 1.0f);
}

// ---- the frame ----

void RickshawJobController::TickVehicleSpeed() {
    const float now = Time::time();
    const float dt = now - lastSpeedSampleT;
    // With almost no time passed, as when time stands still, the division would blow up, so the
    // last estimate stays. Otherwise 0.5 units moved in 0.02 seconds gives a speed of 25.
    if (dt <= 0.0001f) return;
    const Vector3 p = transform()->position();
    approxSpeed = Vector3::Distance(p, lastSpeedSamplePos) / dt;
    lastSpeedSamplePos = p;
    lastSpeedSampleT = now;
}

// The physics velocity is preferred, and the speed estimated from positions serves vehicles
// without a Rigidbody. Each source has its own threshold, held at 0.001 or more so that a setting
// of zero can still be met by a vehicle at rest.
bool RickshawJobController::IsVehicleStopped() const {
    if (const Rigidbody* rb = vehicleRb.get())
        return rb->velocity().magnitude() <= Mathf::Max(vehicleStoppedSpeed, 0.001f);
    return approxSpeed <= Mathf::Max(vehicleStoppedPosSpeed, 0.001f);
}

void RickshawJobController::Update() {
    const float dt = Time::deltaTime();
    TickVehicleSpeed();
    if (inCar && !jobActive && !hasPassenger) {
        // The pose search comes before the button check, so a press in the very first idle frame
        // can already use the pose found in it.
        if (precachePickup) TickPrecachePickup();
        if (VirtualInput::GetButtonDown("AutoMission")) BeginMission();
    }
    RoofArrowTick();
    NpcArrowTick();
    if (scaleIn_ >= 0) {
        // The roof arrow grows from nothing to its size over roofScaleInTime.
        if (GameObject* a = roofArrow.get()) {
            // The end test precedes the step, so full size is shown for a frame before the growth
            // is closed. With a frame of 0.125 s and roofScaleInTime of 0.5, scaleIn_ goes 0.25,
            // 0.5, 0.75, 1, and the fifth frame sets it to -1, which means no growth is running.
            if (scaleIn_ >= 1) {
                a->transform()->SetLocalScale(Vector3::one());
                scaleIn_ = -1;
            } else {
                scaleIn_ += Mathf::Clamp01(dt / Mathf::Max(roofScaleInTime, 0.01f));
                float s = Mathf::Min(scaleIn_, 1.0f);
                a->transform()->SetLocalScale({s, s, s});
            }
        } else {
            scaleIn_ = -1;
        }
    }
    if (missionTextLeft > 0) {
        missionTextLeft -= dt;
        if (missionTextLeft <= 0 && textOwner_.get() == this)
            if (Text* t = missionStatusText.get()) t->gameObject()->SetActive(false);
    }
    TickRemovals(dt);
    // What stands above must go on without a job: the final message still has to hide and former
    // passengers still have to be removed. Everything below needs an active job.
    if (!jobActive) return;

    if (placementPending) {
        placementLeft -= dt;
        if (placementLeft <= 0) {
            placementPending = false;
            SpawnPassengerAtPickup();
            // Spawning can end the job at once, for instance when the driver has left, and the
            // steps below must not run on cleared state.
            if (!jobActive) return;
        }
    }
    if (returnTimerArmed) {
        if (inCar) {
            returnTimerArmed = false;
        } else {
            returnTimerLeft -= dt;
            if (returnTimerLeft <= 0) {
                returnTimerArmed = false;
                CancelJob();
                return;
            }
        }
    }

    const Vector3 root = transform()->position();
    if (state == State::ToPickup) {
        RickshawNPC* p = npc.get();
        // This path goes straight to EndJob, past PenalizeAndEnd, which is why no money is taken.
        // hasPassenger keeps it to the time before boarding.
        if (p && p->isDead && !hasPassenger) {
            // The passenger was killed before it boarded: the job is off, at no cost.
            lastMissionSuccess = false;
            ShowMissionText("Rickshaw Mission Canceled", missionCanceledColor);
            EndJob();
            return;
        }
        if (!p) return;
        const float d = Vector3::Distance(root, p->transform()->position());
        if (!p->isApproaching && d <= approachStartDistance) p->BeginApproach();
        if (!hasPassenger && d <= enterRange && IsVehicleStopped()) {
            // The delay is drawn once when the vehicle comes to rest in range, then counted down.
            // If it moves or leaves range the hold is dropped, and the next stop draws a new
            // delay: a 0.9 s hold broken after 0.6 s does not resume with 0.3 s.
            if (!enterHoldRunning) {
                // The two ends of the range may be given in either order. The floor of 0.1 s below
                // keeps boarding from being instant.
                float lo = Mathf::Min(enterHoldDelayRange.x, enterHoldDelayRange.y);
                float hi = Mathf::Max(enterHoldDelayRange.x, enterHoldDelayRange.y);
                enterHoldRunning = true;
                enterHoldLeft = Mathf::Max(Random::Range(lo, hi), 0.1f);
            } else {
                enterHoldLeft -= dt;
                if (enterHoldLeft <= 0) {
                    enterHoldRunning = false;
                    EnterPassenger();
                }
            }
        } else {
            enterHoldRunning = false;
        }
        // A passenger seated in this frame is not tested against the drop until the next one, even
        // though the state has already changed.
        return;
    }
    if (state == State::ToDrop) {
        Transform* m = dropMarker.get();
        // Unlike boarding, the drop does not require the vehicle to stand still. Staying within
        // dropRadius for dropExitDelay is enough, and leaving the circle restarts the hold.
        if (m && Vector3::Distance(root, m->position()) <= dropRadius) {
            if (!dropExitInProgress) {
                dropExitInProgress = true;
                dropHoldLeft = Mathf::Max(dropExitDelay, 0.1f);
            } else {
                dropHoldLeft -= dt;
                if (dropHoldLeft <= 0) {
                    dropExitInProgress = false;
                    ExitAndFinish();
                }
            }
        } else {
            dropExitInProgress = false;
        }
    }
}

// ---- the job cycle ----

void RickshawJobController::BeginMission() {
    // The prefab list must not be empty, because SpawnPassengerAtPosition draws an index from it
    // without checking.
    if (jobActive || passengerPrefabs.empty()) return;
    jobActive = true;
    everStarted = true;
    state = State::WaitingSelect;
    missionReward = 0;
    missionRewardReady = false;
    SetButton(false);
    EnsureRoofArrow();
    ShowRoofArrowScaleIn();
    SetRoofColor(roofColorIdle);
    ShowMissionText("Mission Started", missionStartedColor);
    // A cached pose serves one mission: the flag is cleared before use, so the next idle period
    // has to find another. Without a cached pose the passenger appears after selectionDelay,
    // through the placement countdown in Update.
    if (precachePickup && hasCachedPickup) {
        hasCachedPickup = false;
        SpawnPassengerAtPosition(cachedPickupPos, cachedPickupRot);
    } else {
        placementPending = true;
        placementLeft = Mathf::Max(selectionDelay, 0.05f);
    }
}

void RickshawJobController::SpawnPassengerAtPosition(Vector3 pos, Quaternion rot) {
    // The driver must be inside when the passenger appears. This is tested before anything is
    // created, so the early exit has no object to remove.
    if (!inCar) {
        PenalizeAndEnd(true);
        return;
    }
    missionPickupPos = pos;
    const Template& t =
        passengerPrefabs[static_cast<size_t>(Random::Range(0, static_cast<int>(passengerPrefabs.size())))];
    GameObject* g = Instantiate(t, pos, rot);
    RickshawNPC* p = g ? g->GetComponent<RickshawNPC>() : nullptr;
    if (!p) {
        // An instance without the needed component would stay in the scene with nobody tracking
        // it, so it is destroyed before the job ends.
        if (g) Destroy(g);
        PenalizeAndEnd(true);
        return;
    }
    npc = p;
    lastPassenger = p;
    npcAnim = g->GetComponentInChildren<Animator>(true);
    npcCaps.clear();
    for (CapsuleCollider* c : g->GetComponentsInChildren<CapsuleCollider>(true)) npcCaps.push_back(c);
    spawnedPassengers.push_back(p);
    if (RickshawNPCAudio* voice = g->GetComponent<RickshawNPCAudio>()) voice->Bind(this);
    // The distance passed on is 60% of enterRange but at least 2. An enterRange of 5 gives 3,
    // while an enterRange of 3 would give 1.8 and is raised to 2.
    p->ArmPickupWait(transform(), Mathf::Max(enterRange * 0.6f, 2.0f), &wps, pos);
    EnsureNpcArrow(true);
    SetRoofColor(roofColorTracking);
    // The state changes last, once npc and its parts are set, since Update and RoofTarget read npc
    // as soon as they see ToPickup.
    state = State::ToPickup;
}

void RickshawJobController::EnterPassenger() {
    RickshawNPC* p = npc.get();
    // Update has just checked the same conditions; repeating them keeps any other call from
    // seating a second passenger or boarding a moving vehicle.
    if (!p || hasPassenger || !IsVehicleStopped()) return;
    hasPassenger = true;
    // The capsules go off before the passenger is placed on the seat, where they would otherwise
    // overlap the vehicle's own colliders.
    for (const Ref<CapsuleCollider>& c : npcCaps)
        if (c) c->SetEnabled(false);
    Transform* t = p->transform();
    if (Transform* seat = seatAnchor.get()) {
        t->SetParent(seat, false);
        t->SetLocalPositionAndRotation({0, seatYOffset, 0}, Quaternion::identity());
    }
    if (Animator* a = npcAnim.get(); a && a->runtimeAnimatorController) a->SetBool("Sit", true);
    p->EnterVehiclePoseLock();
    RemoveArrowFor(p);
    // Boarding can complete with the driver outside. If the exit already armed the countdown, this
    // call changes nothing.
    if (!inCar) ArmReturnTimer(postSeatReturnSeconds);
    // Earlier passengers still walking away are destroyed now. Their entries in removals_ then
    // hold empty references, which TickRemovals discards.
    DespawnAllExcept(p);
    // Old markers must go before SetDrop makes the new one, while dropMarker is still empty from
    // the last EndJob and so protects none of them.
    RemoveAllOldJobMarkers();
    SetDrop();
}

void RickshawJobController::SetDrop() {
    Transform* m = ChooseDropOnRoadCenter();
    dropMarker = m;
    if (m) {
        if (dropBeamPrefab) {
            // The beam is a child of the marker. A set lifetime may end it early without affecting
            // the drop, because Update measures the distance to the marker.
            GameObject* beam = Instantiate(dropBeamPrefab, m->position(), Quaternion::identity(), m);
            dropBeam = beam;
            if (beam && dropBeamLifetime > 0) Destroy(beam, dropBeamLifetime);
        }
        // The fare is fixed at boarding from the straight line between the spawn point and the
        // drop, so the route driven does not change it.
        missionReward = ComputeRewardByDistance(missionPickupPos, m->position());
        missionRewardReady = true;
    }
    state = State::ToDrop;
}

int RickshawJobController::BaseReward(float d) const {
    float span = maxDropDistance - minDropDistance;
    // Equal distances would divide by zero and give rewardMin instead. With distances 100 to 500
    // and rewards 50 to 150, a trip of 300 gives t = 200 / 400 = 0.5 and a fare of 100. Trips
    // outside the range are clamped, which matters because a waypoint can be picked from outside
    // the band.
    float t = span == 0 ? 0.0f : Mathf::Clamp01((d - minDropDistance) / span);
    return Mathf::RoundToInt(static_cast<float>(rewardMin) + static_cast<float>(rewardMax - rewardMin) * t);
}

int RickshawJobController::ComputeRewardByDistance(Vector3 pickup, Vector3 drop) const {
    int fare = BaseReward(Vector3::Distance(pickup, drop));
    const int j = std::abs(rewardJitter);
    // The integer range leaves out its upper end, hence j + 1. A fare of 100 with a jitter of 10
    // lands between 90 and 110.
    if (j > 0) fare += Random::Range(-j, j + 1);
    // The jitter cannot push the fare past the reward limits. They are sorted first because
    // std::clamp requires its low bound not to exceed the high one.
    return std::clamp(fare, std::min(rewardMin, rewardMax), std::max(rewardMin, rewardMax));
}

// Leaves npc and hasPassenger as they are. The EndJob that follows needs hasPassenger still true
// to see that this passenger did board.
void RickshawJobController::LetPassengerOut() {
    RickshawNPC* p = npc.get();
    if (!p) return;
    if (RickshawNPCAudio* voice = p->GetComponent<RickshawNPCAudio>()) voice->PlayExitImmediate();
    // The passenger is detached from the seat with its world pose kept, so it no longer rides with
    // the vehicle when it is given its exit position.
    p->transform()->SetParent(nullptr, true);
    p->ExitVehicleResume(ComputeExitPos(), vehicleColliders, exitIgnoreCollisionTime);
    p->SupplyWaypointGraph(&wps);
    StartRemoval(p);
}

void RickshawJobController::ExitAndFinish() {
    // If the passenger no longer exists there is nobody to let out: the job ends with neither fare
    // nor penalty.
    if (!npc) {
        EndJob();
        return;
    }
    lastMissionSuccess = true;
    LetPassengerOut();
    const int fare = missionRewardReady ? missionReward : 0;
    if (GameManager* gm = gameManager.get()) gm->playerMoney += fare;
    paidSinceLoad += fare;
    PlayMoney(moneyInClip);
    ShowMissionText(fmt::format("+{0} Received", fare), missionReceivedColor);
    EndJob();
}

void RickshawJobController::CancelJob() {
    lastMissionSuccess = false;
    // The passenger must get out before PenalizeAndEnd, since EndJob clears the reference to it.
    if (hasPassenger) LetPassengerOut();
    PenalizeAndEnd(true);
}

void RickshawJobController::PenalizeAndEnd(bool showCancelMessage) {
    lastMissionSuccess = false;
    if (GameManager* gm = gameManager.get()) {
        int before = gm->playerMoney;
        gm->playerMoney = std::max(0, gm->playerMoney - cancelPenalty);
        // The balance stops at zero and the total counts what was really taken: a penalty of 50
        // against a balance of 30 leaves 0 and adds 30.
        penaltiesSinceLoad += before - gm->playerMoney;
    }
    PlayMoney(moneyOutClip);
    if (showCancelMessage)
        ShowMissionText(fmt::format("-{0} Rickshaw Mission Canceled", cancelPenalty), missionCanceledColor);
    EndJob();
}

void RickshawJobController::EndJob() {
    // A passenger who never boarded is no longer this job's: it stops walking up, falls silent
    // and wanders off, and goes like one who got out.
    RickshawNPC* left = hasPassenger ? nullptr : npc.get();
    // The passenger left behind has to be worked out before these flags are cleared. One who
    // boarded has already been queued for removal by LetPassengerOut and must not be sent off
    // again.
    jobActive = false;
    hasPassenger = false;
    state = State::None;
    enterHoldRunning = false;
    placementPending = false;
    // The arrow is a child of the passenger, who may walk on after the job, so it has to be
    // destroyed by itself.
    if (npcArrow) Destroy(npcArrow.get());
    npcArrow = nullptr;
    if (dropMarker) Destroy(dropMarker->gameObject());
    dropMarker = nullptr;
    if (dropBeam) Destroy(dropBeam.get());
    dropBeam = nullptr;
    // A dead passenger is neither sent walking nor queued for removal. It stays in
    // spawnedPassengers until the next boarding clears that list or this controller is destroyed.
    if (left && !left->isDead) {
        if (RickshawNPCAudio* voice = left->GetComponent<RickshawNPCAudio>()) voice->Unbind();
        left->WalkAwayUnboarded();
        StartRemoval(left);
    }
    npc = nullptr;
    npcAnim = nullptr;
    npcCaps.clear();
    SetRoofArrow(false);
    scaleIn_ = -1;
    // With the driver outside the button stays hidden; OnPlayerEnterVehicle shows it again.
    if (inCar) SetButton(true);
    returnTimerArmed = false;
    dropExitInProgress = false;
    // This lifts the time limit in TickPrecachePickup, so a pose still cached can be replaced as
    // soon as the vehicle has moved far enough.
    nextPrecacheT = 0;
}

// ---- passengers who got out ----

void RickshawJobController::StartRemoval(RickshawNPC* p) {
    if (!p || !despawnExitedNpcByDistance) return;
    // One entry per passenger is enough; a second would run its own clock and draw its own
    // distance.
    for (const Removal& r : removals_)
        if (r.target.get() == p) return;
    float lo = Mathf::Min(exitNpcDespawnDistanceRange.x, exitNpcDespawnDistanceRange.y);
    float hi = Mathf::Max(exitNpcDespawnDistanceRange.x, exitNpcDespawnDistanceRange.y);
    Removal r;
    r.target = p;
    r.distance = Random::Range(lo, hi);
    // The first distance check waits at least this long, so a passenger does not vanish right
    // after getting out even if the vehicle speeds off.
    r.nextCheck = Mathf::Max(exitNpcDespawnMinSeconds, 0.0f);
    removals_.push_back(r);
}

void RickshawJobController::TickRemovals(float dt) {
    // Walking backwards lets an entry be erased without skipping the ones still to be visited.
    for (size_t i = removals_.size(); i-- > 0;) {
        Removal& r = removals_[i];
        RickshawNPC* p = r.target.get();
        if (!p) {
            removals_.erase(removals_.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        r.elapsed += dt;
        if (r.elapsed < r.nextCheck) continue;
        // The distance is looked at in intervals, not each frame. With a minimum of 5 s, an
        // interval of 1 s and a timeout of 60 s, checks start at 5 s and repeat about each second
        // until the passenger is far enough away or about 60 s have passed.
        r.nextCheck = r.elapsed + Mathf::Max(exitNpcCheckInterval, 0.05f);
        const bool timeUp = r.elapsed >= Mathf::Max(exitNpcHardTimeoutSeconds, 1.0f);
        if (timeUp || Vector3::Distance(p->transform()->position(), transform()->position()) >= r.distance) {
            // r refers into the list and is invalid after the erase, so the passenger is passed on
            // through p, which was read before.
            removals_.erase(removals_.begin() + static_cast<std::ptrdiff_t>(i));
            DespawnPassenger(p);
        }
    }
}

void RickshawJobController::DespawnPassenger(RickshawNPC* p) {
    // The same pass also drops references to passengers that something else has destroyed.
    spawnedPassengers.erase(std::remove_if(spawnedPassengers.begin(), spawnedPassengers.end(),
                                           [&](const Ref<RickshawNPC>& r) { return !r || r.get() == p; }),
                            spawnedPassengers.end());
    if (npc.get() == p) npc = nullptr;
    Destroy(p->gameObject());
}

void RickshawJobController::DespawnAllExcept(RickshawNPC* keep) {
    for (size_t i = spawnedPassengers.size(); i-- > 0;) {
        RickshawNPC* p = spawnedPassengers[i].get();
        if (p == keep) continue;
        // The entry leaves the list even when its passenger is already gone, so after this no one
        // but the kept passenger remains.
        spawnedPassengers.erase(spawnedPassengers.begin() + static_cast<std::ptrdiff_t>(i));
        if (p) Destroy(p->gameObject());
    }
}

// ---- texts and sounds ----

void RickshawJobController::ShowMissionText(const std::string& text, Color c) {
    if (!missionStatusText) ResolveMissionUI();
    Text* t = missionStatusText.get();
    if (!t) return;
    t->text = text;
    t->color = c;
    if (!t->gameObject()->activeSelf()) t->gameObject()->SetActive(true);
    // A new message restarts the countdown rather than adding to it, and shows for at least a
    // quarter of a second.
    missionTextLeft = Mathf::Max(missionTextShowSeconds, 0.25f);
    // Another rickshaw's hide timer must not cut this message short: only the last writer hides.
    textOwner_ = this;
}

void RickshawJobController::PlayMoney(const AudioClipPtr& clip) {
    if (AudioSource* s = moneySfxSource.get(); s && clip) s->PlayOneShot(clip, Mathf::Clamp01(moneySfxVolume));
}

// ---- pickups ----

Waypoint* RickshawJobController::ChooseWaypointInBand(float lo, float hi) {
    if (wps.empty()) return nullptr;
    band_.clear();
    const Vector3 root = transform()->position();
    // Comparing squares saves a root per waypoint. For a band of 30 to 80 the limits are 900 and
    // 6400, so a waypoint offset by (30, 0, 40) passes with 2500.
    const float lo2 = lo * lo, hi2 = hi * hi;
    for (size_t i = 0; i < wps.size(); ++i) {
        Waypoint* w = wps[i].get();
        if (!w) continue;
        float d2 = (w->transform()->position() - root).sqrMagnitude();
        if (d2 >= lo2 && d2 <= hi2) band_.push_back(static_cast<int>(i));
    }
    if (!band_.empty())
        return wps[static_cast<size_t>(band_[static_cast<size_t>(Random::Range(0, static_cast<int>(band_.size())))])]
            .get();
    // With nothing in the band any waypoint will do, however near or far. The entry may refer to a
    // destroyed waypoint, so callers must handle null.
    return wps[static_cast<size_t>(Random::Range(0, static_cast<int>(wps.size())))].get();
}

void RickshawJobController::TickPrecachePickup() {
    const float now = Time::time();
    // Without a cached pose the search runs at once. With one, both the interval and the minimum
    // move must have passed, so a parked vehicle keeps the pose it has.
    if (hasCachedPickup) {
        if (now < nextPrecacheT) return;
        if (Vector3::Distance(transform()->position(), lastPrecacheAtPos) < precacheMinMove) return;
    }
    Vector3 pos;
    Quaternion rot;
    if (!TryComputePickupPose(pos, rot)) return;
    cachedPickupPos = pos;
    cachedPickupRot = rot;
    hasCachedPickup = true;
    lastPrecacheAtPos = transform()->position();
    nextPrecacheT = now + Mathf::Max(precacheInterval, 0.1f);
}

bool RickshawJobController::TryComputePickupPose(Vector3& pos, Quaternion& rot) {
    // With both sources present, custom points are used about half the time; without waypoints
    // they are always tried first. A point that has vanished falls through to the choices below.
    if (!customPickupPoints.empty() && (Random::value() < 0.5f || wps.empty())) {
        // Only standing points count; a point gone since the scene started is skipped.
        Transform* pt =
            customPickupPoints[static_cast<size_t>(Random::Range(0, static_cast<int>(customPickupPoints.size())))]
                .get();
        if (pt) {
            pos = pt->position();
            rot = pt->rotation();
            return true;
        }
    }
    if (Waypoint* w = ChooseWaypointInBand(pickupMinDistance, pickupMaxDistance)) {
        // A coin toss picks the side of the road, and the offset runs along the waypoint's own
        // right axis, so it follows the direction of the road.
        float side = Random::value() > 0.5f ? 1.0f : -1.0f;
        Vector3 p = w->transform()->position() + w->transform()->right() * (side * footpathOffset);
        Vector3 g;
        // The ray reaches from 4 above the point to 4 below it. For a point at height 10 it covers
        // 14 down to 6, and ground at 9.5 gives 9.52, just clear of the surface. Without a hit the
        // point keeps its height.
        pos = GroundHit(p + Vector3::up() * 4, 8, g) ? g + Vector3{0, 0.02f, 0} : p;
        rot = Quaternion::LookRotation(w->transform()->forward(), Vector3::up());
        return true;
    }
    // The last resort lies straight ahead, at least 20 units away, and is not snapped to the
    // ground. Because of it this method always yields a pose.
    pos = transform()->position() + transform()->forward() * Mathf::Max(pickupMinDistance, 20.0f);
    rot = Quaternion::LookRotation(transform()->forward(), Vector3::up());
    return true;
}

void RickshawJobController::SpawnPassengerAtPickup() {
    // The driver may have left during the selection delay, and that counts as a paid cancellation.
    if (!inCar) {
        PenalizeAndEnd(true);
        return;
    }
    if (!customPickupPoints.empty() && (Random::value() < 0.5f || wps.empty())) {
        Transform* pt =
            customPickupPoints[static_cast<size_t>(Random::Range(0, static_cast<int>(customPickupPoints.size())))]
                .get();
        if (pt) {
            SpawnPassengerAtPosition(pt->position(), pt->rotation());
            return;
        }
    }
    // A draw can land on a waypoint that no longer exists, so several are tried before the job is
    // given up.
    Transform* m = FindPickupWithRetries(6);
    if (!m) {
        PenalizeAndEnd(true);
        return;
    }
    // The marker served just to carry a position; it is copied out before the object is destroyed.
    Vector3 pos = m->position();
    Destroy(m->gameObject());
    SpawnPassengerAtPosition(pos, Quaternion::identity());
}

Transform* RickshawJobController::FindPickupWithRetries(int tries) {
    for (int i = 0; i < std::max(tries, 1); ++i) {
        Transform* m = ChoosePickupOnSidewalk();
        if (!m) continue;
        Vector3 g;
        // A marker with no ground beneath it is still accepted at its own height; a try fails only
        // when no marker could be made.
        if (GroundHit(m->position() + Vector3::up() * 4, 8, g)) m->SetPosition(g + Vector3{0, 0.02f, 0});
        return m;
    }
    return nullptr;
}

Transform* RickshawJobController::ChoosePickupOnSidewalk() {
    if (!wps.empty()) {
        Waypoint* w = ChooseWaypointInBand(pickupMinDistance, pickupMaxDistance);
        if (!w) return nullptr;
        float side = Random::value() > 0.5f ? 1.0f : -1.0f;
        return CreateMarker(w->transform()->position() + w->transform()->right() * (side * footpathOffset));
    }
    return CreateMarker(transform()->position() + transform()->forward() * Mathf::Max(pickupMinDistance, 20.0f));
}

// ---- drops ----

Vector3 RickshawJobController::ApplyRoadOffsets(Waypoint* wp, Vector3 basePos) const {
    // The offsets run along the waypoint's axes, so the same settings shift the drop consistently
    // on roads facing any way.
    if (!wp || !dropBeamForceRoadCenter) return basePos;
    if (Mathf::Abs(dropBeamRoadLateralOffset) > 0.001f) basePos += wp->transform()->right() * dropBeamRoadLateralOffset;
    if (Mathf::Abs(dropBeamRoadForwardOffset) > 0.001f)
        basePos += wp->transform()->forward() * dropBeamRoadForwardOffset;
    return basePos;
}

Vector3 RickshawJobController::SnapToGround(Vector3 p, float rayDist) const {
    Vector3 g;
    // The ray starts 6 above the point, and that stretch counts towards its length: from a height
    // of 10 with a length of 20 it covers 16 down to -4.
    return GroundHit(p + Vector3::up() * 6, Mathf::Max(rayDist, 0.5f), g) ? g : p;
}

Transform* RickshawJobController::CreateMarker(Vector3 pos) {
    // Markers have no parent, so they stay put while the vehicle drives. markers_ records them so
    // that this controller can later remove its own.
    GameObject* g = GameObject::Create(kMarkerName);
    g->transform()->SetPositionAndRotation(pos, Quaternion::identity());
    // Forget the ones already gone, then remember this one.
    markers_.erase(std::remove_if(markers_.begin(), markers_.end(), [](const Ref<GameObject>& m) { return !m; }),
                   markers_.end());
    markers_.push_back(g);
    return g->transform();
}

Transform* RickshawJobController::ChooseDropOnRoadCenter() {
    Vector3 base;
    if (!wps.empty()) {
        // The band is measured from where the vehicle stands at boarding, not from the passenger's
        // spawn point, which the fare uses.
        Waypoint* w = ChooseWaypointInBand(minDropDistance, maxDropDistance);
        if (!w) return nullptr;
        base = ApplyRoadOffsets(w, w->transform()->position());
    } else {
        base = transform()->position() + transform()->forward() * minDropDistance;
    }
    // The upward offset is added after the snap, so it counts from the ground when there is a hit
    // and from the base point otherwise.
    Vector3 p = SnapToGround(base, dropBeamGroundRay) + Vector3::up() * dropBeamUpOffset;
    return CreateMarker(p);
}

Vector3 RickshawJobController::ComputeExitPos() const {
    const Transform* t = transform();
    // Subtracting the right axis puts the exit on the vehicle's left, at least 0.2 from its
    // origin.
    Vector3 p = t->position() - t->right() * Mathf::Max(exitSideOffset, 0.2f) + t->forward() * exitForwardOffset;
    Vector3 g;
    return GroundHit(p + Vector3::up() * 6, Mathf::Max(exitGroundRay, 0.5f), g) ? g + Vector3{0, 0.02f, 0} : p;
}

void RickshawJobController::RemoveAllOldJobMarkers() {
    // Only this job's leftovers: another rickshaw's drop marker stays where it is.
    for (const Ref<GameObject>& m : markers_)
        if (GameObject* g = m.get(); g && g->activeInHierarchy() && (!dropMarker || g != dropMarker->gameObject()))
            Destroy(g);
    // Entries are dropped by comparison with the current drop marker, so the result does not
    // depend on when Destroy takes effect. With no drop marker the list ends up empty.
    markers_.erase(std::remove_if(markers_.begin(), markers_.end(),
                                  [&](const Ref<GameObject>& m) {
                                      return !m || !dropMarker || m.get() != dropMarker->gameObject();
                                  }),
                   markers_.end());
}

// ---- guidance ----

void RickshawJobController::EnsureRoofArrow() {
    Transform* anchor = arrowAnchor.get();
    if (!anchor) return;
    if (!roofArrow) {
        // A child already under the anchor is adopted as the arrow before the prefab is
        // considered.
        if (anchor->childCount() > 0)
            roofArrow = anchor->GetChild(0)->gameObject();
        else if (roofArrowPrefab)
            roofArrow = Instantiate(roofArrowPrefab, anchor);
        if (GameObject* a = roofArrow.get()) roofRend = a->GetComponentInChildren<MeshRenderer>(true);
    }
    if (GameObject* a = roofArrow.get()) {
        if (a->transform()->parent() != anchor) a->transform()->SetParent(anchor, false);
        // Each call shrinks the arrow to nothing, so it stays invisible until ShowRoofArrowScaleIn
        // lets Update grow it.
        a->transform()->SetLocalScale(Vector3::zero());
    }
}

void RickshawJobController::SetRoofArrow(bool on) {
    if (GameObject* a = roofArrow.get(); a && a->activeSelf() != on) a->SetActive(on);
}

void RickshawJobController::ShowRoofArrowScaleIn() {
    GameObject* a = roofArrow.get();
    if (!a) return;
    SetRoofArrow(true);
    scaleIn_ = 0;
    a->transform()->SetLocalScale(Vector3::zero());
}

void RickshawJobController::SetRoofColor(Color c) {
    MeshRenderer* r = roofRend.get();
    if (!r) return;
    MaterialPtr m = r->material();
    if (!m) return;
    // Shaders name their main colour differently, so the property is looked up before it is set.
    if (m->HasColor("_BaseColor"))
        m->SetColor("_BaseColor", c);
    else if (m->HasColor("_Color"))
        m->SetColor("_Color", c);
}

Color RickshawJobController::RoofColor() const {
    MeshRenderer* r = roofRend.get();
    MaterialPtr m = r ? r->material() : nullptr;
    if (!m) return Color::clear();
    return m->HasColor("_BaseColor") ? m->GetColor("_BaseColor") : m->GetColor("_Color");
}

// Gives no target while a passenger is still being placed, or when the target is gone; the arrow
// then keeps its last direction.
Transform* RickshawJobController::RoofTarget() const {
    if (!jobActive) return nullptr;
    if (state == State::ToPickup && npc) return npc->transform();
    if (state == State::ToDrop && dropMarker) return dropMarker.get();
    return nullptr;
}

void RickshawJobController::RoofArrowTick() {
    if (!jobActive) return;
    GameObject* a = roofArrow.get();
    if (!a || !a->activeInHierarchy()) return;
    if (Transform* t = RoofTarget()) AimRoofToSmooth(t);
}

void RickshawJobController::AimRoofToSmooth(Transform* t) {
    Transform* arrow = roofArrow ? roofArrow->transform() : nullptr;
    if (!arrow || !t) return;
    Vector3 d = t->position() - arrow->position();
    // Dropping the height difference keeps the arrow level, turning about the vertical alone.
    d.y = 0;
    // Closer than 0.01 units on the level there is no usable direction, so the arrow stays as it
    // is.
    if (d.sqrMagnitude() < 0.0001f) return;
    Quaternion goal = Quaternion::LookRotation(d.normalized(), Vector3::up());
    // Each frame covers a share of the remaining turn: with 0.02 s and a roofAimSlerp of 6 that is
    // 12%. The cap at 1 keeps a long frame from overshooting.
    arrow->SetRotation(Quaternion::Slerp(arrow->rotation(), goal, Mathf::Min(Time::deltaTime() * roofAimSlerp, 1.0f)));
}

void RickshawJobController::EnsureNpcArrow(bool on) {
    RickshawNPC* p = npc.get();
    if (!p) return;
    // The arrow is created as a child of the passenger, so it moves along without being
    // repositioned each frame.
    if (!npcArrow && npcArrowPrefab) npcArrow = Instantiate(npcArrowPrefab, p->transform());
    if (GameObject* a = npcArrow.get()) {
        a->transform()->SetLocalPositionAndRotation({0, 1.9f, 0}, Quaternion::identity());
        // An arrow that follows its owner follows this passenger.
        if (WorldArrow* w = a->GetComponent<WorldArrow>()) w->owner = p->transform();
        if (a->activeSelf() != on) a->SetActive(on);
    }
}

void RickshawJobController::NpcArrowTick() {
    GameObject* a = npcArrow.get();
    if (!a || !a->activeInHierarchy()) return;
    // Scaling by frame time keeps the spin rate the same at any frame rate.
    a->transform()->Rotate(Vector3::up(), npcArrowSpinY * Time::deltaTime(), Space::Self);
}

void RickshawJobController::RemoveArrowFor(RickshawNPC* who) {
    if (who)
        if (WorldArrow* w = who->GetComponentInChildren<WorldArrow>(true)) Destroy(w->gameObject());
    // The search above finds an arrow by its component, including one built into the passenger;
    // this covers the job's own arrow, which may lack that component.
    if (npcArrow) Destroy(npcArrow.get());
    npcArrow = nullptr;
}

}  // namespace kd
