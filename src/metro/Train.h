#pragma once
// A metro train: runs for ever around a closed track, stops at each of its stations in turn,
// slides its coach doors open and shut, and tells the four moments of each door cycle through
// its events. Its coaches are separate models that the train places along the track behind its
// own position every physics step. On a line's object it takes the track and stations of the
// SplineTrack there when none are set.
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/scene/Core.h"
#include "platform/spline/Spline.h"

namespace kd {

enum class CoachOrientationMode { TangentForward = 0, TangentBackward = 1 };

class Train : public Component {
public:
    struct Coach {
        std::string coachName;
        Ref<Transform> model;
        Ref<Transform> leftDoor;
        Ref<Transform> rightDoor;
        Vector3 doorOpenOffset{1.5f, 0, 0};
        float distanceOffset = 20;
        Vector3 rotationOffset{0, 0, 0};
        bool useNegativeZForward = false;
        CoachOrientationMode orientationMode = CoachOrientationMode::TangentForward;
        bool extraYaw180 = false;
    };
    struct Station {
        std::string name;
        float normalizedDistance = 0;
        float stopDuration = 10;
    };

    float maxSpeed = 30;
    float acceleration = 2;
    float deceleration = 2.5f;
    bool reverseDirection = false;
    float rotationSmoothSpeed = 5;
    float finalAlignmentTime = 0.5f;
    float doorAnimationTime = 1;
    float delayBeforeOpening = 1;
    Spline spline;
    std::vector<Coach> coaches;
    std::vector<Station> stations;
    float departAlignTime = 0.2f;
    float maxNormalizedStep = 0.01f;
    int warmupAlignFrames = 3;

    float normalizedTime = 0;
    float currentSpeed = 0;
    int targetStationIndex = 0;
    std::string status = "Stopped";
    float splineLength = 0;
    bool isDoorCycleRunning = false;
    std::unordered_map<const Transform*, Vector3> doorInitialPositions;
    bool isFinalAlignPhase = false;
    float finalAlignTimer = 0;
    float finalAlignStart = 0;
    float finalAlignTarget = 0;
    float finalAlignExact = 0;
    bool isDepartAlignPhase = false;
    float departTimer = 0;

    Event<> OnDoorsOpening;
    Event<> OnDoorsOpened;
    Event<> OnDoorsClosing;
    Event<> OnDoorsClosed;

    void Start() override;
    void Update() override;
    void FixedUpdate() override;

    void UpdateAllCoaches(bool forceAlign);
    void SortStationsByDistance();
    float GetNormalizedTime() const { return normalizedTime; }
    void SetNormalizedTime(float t) { normalizedTime = Mathf::Clamp01(t); }

    // Metres along the track to the target station (0 without stations).
    float DistanceToTarget() const;
    // "closed", "opening", "open" or "closing".
    const char* DoorState() const;
    // Stops made since the start (doors closed at a station), and changes of the status.
    int stops = 0;
    int statusChanges = 0;
    // The station being served or run to, or null.
    const Station* TargetStation() const;

private:
    Sequence StationStopSequence();
    Sequence AnimateDoors(bool open);
    Sequence WarmUp(int frames);
    Vector3 StableForward(float u, Vector3 tangent) const;
    void SetStatus(const char* what);
    const char* doorState_ = "closed";
    const char* statusWhat_ = nullptr;
    int statusIndex_ = -1;
    // Set when the doors close and cleared when the train has moved: until then the station just
    // served counts a whole loop away, so a one-station line leaves instead of stopping again.
    bool leaving_ = false;
};

}  // namespace kd
