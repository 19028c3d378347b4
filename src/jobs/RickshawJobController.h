#pragma once
// The passenger job of one auto-rickshaw, on its root. Seated in the rickshaw with no job, the
// player presses "AutoMission": a passenger is placed by the road (a pickup prepared while driving,
// else a point found half a second later), walks up once the rickshaw is near and boards after it
// has stood still close by for a short hold; a drop point 120 to 280 m away is marked and the fare
// fixed; after a hold inside the drop radius the passenger gets out and the fare is paid. Leaving
// the rickshaw during a job arms a return timer whose end cancels the job with a penalty. Every
// hold and timer counts scaled time in the frame step, so a rickshaw switched off by distance
// resumes them with the time they had left.
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/scene/Core.h"
#include "vehicles/RickshawJob.h"

namespace kd {

class Animator;
class AudioSource;
class CapsuleCollider;
class Collider;
class GameManager;
class GameObject;
class MeshRenderer;
class Rigidbody;
class RickshawNPC;
class Text;
class TrafficSpawner;
class Waypoint;

class RickshawJobController : public Component, public RickshawJob {
public:
    enum class State { None = 0, WaitingSelect = 1, ToPickup = 2, ToDrop = 3 };

    // Job cycle settings.
    Ref<TrafficSpawner> trafficSpawner;
    Ref<GameManager> gameManager;
    Ref<Rigidbody> vehicleRb;
    std::vector<Template> passengerPrefabs;
    Ref<Transform> seatAnchor;
    float seatYOffset = 0.1f;
    float dropRadius = 6;
    float dropExitDelay = 2.5f;
    float exitIgnoreCollisionTime = 4;
    float vehicleStoppedSpeed = 0.15f;
    float vehicleStoppedPosSpeed = 0.08f;
    Vector2 enterHoldDelayRange{2, 3};
    Ref<GameObject> autoMissionButtonGO;
    Ref<Text> missionStatusText;
    float missionTextShowSeconds = 2.2f;
    Color missionStartedColor{1, 1, 1, 1};
    Color missionReceivedColor{0, 1, 0, 1};
    Color missionCanceledColor{1, 0, 0, 1};
    int cancelPenalty = 25;
    int rewardMin = 20, rewardMax = 100, rewardJitter = 12;
    Ref<AudioSource> moneySfxSource;
    AudioClipPtr moneyInClip, moneyOutClip;
    float moneySfxVolume = 1;
    float selectionDelay = 0.5f;
    float approachStartDistance = 22;
    float enterRange = 8;
    float postSeatReturnSeconds = 10;
    float exitDuringPickupReturnSeconds = 10;
    bool despawnExitedNpcByDistance = true;
    Vector2 exitNpcDespawnDistanceRange{60, 110};
    float exitNpcDespawnMinSeconds = 3;
    float exitNpcHardTimeoutSeconds = 45;
    float exitNpcCheckInterval = 0.5f;

    // Pickup, drop and guidance settings.
    Template npcArrowPrefab;
    float npcArrowSpinY = 45;
    Ref<Transform> customPickupRoot;
    float pickupMinDistance = 10, pickupMaxDistance = 200;
    float footpathOffset = 3.2f;
    bool precachePickup = true;
    float precacheInterval = 0.75f;
    float precacheMinMove = 10;
    float minDropDistance = 120, maxDropDistance = 280;
    Template dropBeamPrefab;
    float dropBeamLifetime = 120;
    bool dropBeamForceRoadCenter = true;
    float dropBeamRoadLateralOffset = 0, dropBeamRoadForwardOffset = 0;
    float dropBeamUpOffset = 0.05f;
    float dropBeamGroundRay = 8;
    float exitSideOffset = 2.2f, exitForwardOffset = 0.5f, exitGroundRay = 8;
    Ref<Transform> arrowAnchor;
    Template roofArrowPrefab;
    Color roofColorIdle{1, 0, 0, 1};
    Color roofColorTracking{0, 1, 0, 1};
    float roofAimSlerp = 6;
    float roofScaleInTime = 0.25f;

    // Run-time state.
    Ref<RickshawNPC> npc;
    Ref<Animator> npcAnim;
    std::vector<Ref<CapsuleCollider>> npcCaps;
    std::vector<Collider*> vehicleColliders;
    std::vector<Ref<Waypoint>> wps;
    bool inCar = false;
    bool jobActive = false;
    bool hasPassenger = false;
    bool lastMissionSuccess = true;
    State state = State::None;
    std::vector<Ref<RickshawNPC>> spawnedPassengers;
    bool returnTimerArmed = false;
    float returnTimerLeft = 0;
    bool dropExitInProgress = false;
    float dropHoldLeft = 0;
    bool enterHoldRunning = false;
    float enterHoldLeft = 0;
    bool placementPending = false;
    float placementLeft = 0;
    Vector3 missionPickupPos;
    int missionReward = 0;
    bool missionRewardReady = false;
    float missionTextLeft = -1;
    Vector3 lastSpeedSamplePos;
    float lastSpeedSampleT = 0;
    float approxSpeed = 0;
    Ref<GameObject> roofArrow;
    Ref<MeshRenderer> roofRend;
    Ref<GameObject> npcArrow;
    Ref<Transform> dropMarker;
    Ref<GameObject> dropBeam;
    std::vector<Ref<Transform>> customPickupPoints;
    bool hasCachedPickup = false;
    Vector3 cachedPickupPos;
    Quaternion cachedPickupRot;
    Vector3 lastPrecacheAtPos;
    float nextPrecacheT = 0;
    // The last passenger of this rickshaw while it exists (the report follows it after the job).
    Ref<RickshawNPC> lastPassenger;
    bool everStarted = false;

    // Fares paid and penalties taken in the city since it loaded (rupees), for the report.
    static int paidSinceLoad, penaltiesSinceLoad;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // RickshawJob: what the vehicle interaction calls.
    bool IsIdle() const override { return !jobActive; }
    void OnPlayerEnter() override { OnPlayerEnterVehicle(); }
    void OnPlayerExit() override { OnPlayerExitVehicle(); }
    void OnPlayerEnterVehicle();
    void OnPlayerExitVehicle();

    void BeginMission();
    bool IsVehicleStopped() const;
    int ComputeRewardByDistance(Vector3 pickup, Vector3 drop) const;
    // The fare's base before the jitter, for the tests.
    int BaseReward(float distance) const;
    void CancelJob();
    void PenalizeAndEnd(bool showCancelMessage);
    void EndJob();
    void ShowMissionText(const std::string& text, Color c);
    void ArmReturnTimer(float seconds);

    // Placement.
    void TickPrecachePickup();
    bool TryComputePickupPose(Vector3& pos, Quaternion& rot);
    void SpawnPassengerAtPickup();
    void SpawnPassengerAtPosition(Vector3 pos, Quaternion rot);
    Transform* FindPickupWithRetries(int tries);
    Transform* ChoosePickupOnSidewalk();
    Transform* ChooseDropOnRoadCenter();
    Vector3 ApplyRoadOffsets(Waypoint* wp, Vector3 basePos) const;
    Vector3 SnapToGround(Vector3 p, float rayDist) const;
    Transform* CreateMarker(Vector3 pos);
    Vector3 ComputeExitPos() const;
    void RemoveAllOldJobMarkers();
    // A waypoint of wps whose distance from the rickshaw lies in [lo, hi], uniformly; any
    // waypoint when none does; null without waypoints or when the one chosen is gone.
    Waypoint* ChooseWaypointInBand(float lo, float hi);

    // Guidance.
    void EnsureRoofArrow();
    void SetRoofArrow(bool on);
    void ShowRoofArrowScaleIn();
    void SetRoofColor(Color c);
    void RoofArrowTick();
    void AimRoofToSmooth(Transform* t);
    void EnsureNpcArrow(bool on);
    void NpcArrowTick();
    void RemoveArrowFor(RickshawNPC* who);
    // The roof arrow's colour now (clear without one).
    Color RoofColor() const;
    // What the roof arrow turns to now: the passenger, the drop marker, or null.
    Transform* RoofTarget() const;

private:
    void ResolveMissionUI();
    void TickVehicleSpeed();
    void EnterPassenger();
    void SetDrop();
    void ExitAndFinish();
    void LetPassengerOut();
    void StartRemoval(RickshawNPC* p);
    void TickRemovals(float dt);
    void DespawnPassenger(RickshawNPC* p);
    void DespawnAllExcept(RickshawNPC* keep);
    void PlayMoney(const AudioClipPtr& clip);
    void SetButton(bool on);

    struct Removal {
        Ref<RickshawNPC> target;
        float distance = 0;
        float elapsed = 0;
        float nextCheck = 0;
    };
    std::vector<Removal> removals_;
    std::vector<Ref<GameObject>> markers_;  // the "JobMarker"s this job made that may still stand
    static Ref<RickshawJobController> textOwner_;
    std::vector<int> band_;  // indices of wps in a band, reused by every search
    float scaleIn_ = -1;     // the roof arrow's scale-in factor while it grows
};

}  // namespace kd
