/*
 * Drives the train around a closed spline as a fraction of its length, from 0 to 1, and places
 * each coach from that one value. Update chooses between speeding up and braking and starts a stop
 * near the target station, while FixedUpdate moves the fraction and the coaches. The stop sequence
 * holds Update back with isDoorCycleRunning, lets FixedUpdate ease the train onto the station,
 * works the doors and then picks the next target. Start must find a valid track and at least one
 * station, or the component switches itself off.
 */
#include "metro/Train.h"

#include <algorithm>

#include "city/SplineTrack.h"

namespace kd {

void Train::Start() {
    // The track's stations are taken only together with its spline, and only if the train has none
    // of its own.
    if (spline.controlPoints().empty())
        if (SplineTrack* track = GetComponent<SplineTrack>()) {
            spline = track->spline;
            if (stations.empty())
                for (const TrackStation& s : track->stations)
                    stations.push_back({s.name, s.normalizedDistance, s.stopDuration});
        }
    if (!spline.IsValid() || stations.empty()) {
        SetEnabled(false);
        return;
    }
    splineLength = spline.GetLength();
    SortStationsByDistance();
    // Records the closed position of each door before anything moves it. AnimateDoors measures
    // from these and skips a door that has no entry.
    for (const Coach& c : coaches)
        for (Transform* d : {c.leftDoor.get(), c.rightDoor.get()})
            if (d) doorInitialPositions[d] = d->localPosition();
    targetStationIndex = 0;
    normalizedTime = stations[0].normalizedDistance;
    SetStatus("Stopped at ");
    UpdateAllCoaches(true);
    StartSequence(WarmUp(std::max(1, warmupAlignFrames)));
}

// Places the coaches again at the end of the first frames, overriding whatever else moved them
// during those frames.
Sequence Train::WarmUp(int frames) {
    for (int i = 0; i < frames; ++i) {
        co_await EndOfFrame();
        UpdateAllCoaches(true);
    }
}

// Puts the stations in the order the train meets them, so the next target is simply the next
// index. Stations at 0.1, 0.5 and 0.8 become 0.8, 0.5, 0.1 when running in reverse.
void Train::SortStationsByDistance() {
    std::vector<Station> sorted = stations;
    if (reverseDirection)
        std::stable_sort(sorted.begin(), sorted.end(), [](const Station& a, const Station& b) {
            return a.normalizedDistance > b.normalizedDistance;
        });
    else
        std::stable_sort(sorted.begin(), sorted.end(), [](const Station& a, const Station& b) {
            return a.normalizedDistance < b.normalizedDistance;
        });
    stations = std::move(sorted);
}

const Train::Station* Train::TargetStation() const {
    if (stations.empty()) return nullptr;
    return &stations[static_cast<size_t>(std::clamp(targetStationIndex, 0, static_cast<int>(stations.size()) - 1))];
}

float Train::DistanceToTarget() const {
    const Station* s = TargetStation();
    if (!s) return 0;
    float a = normalizedTime, b = s->normalizedDistance;
    if (reverseDirection) std::swap(a, b);
    // Wraps past the end of the loop. On a 1000 m track, from 0.9 to 0.1 is 0.1 + 1 - 0.9 = 0.2,
    // or 200 m. In reverse the ends were swapped above, so a train at 0.1 bound for 0.9 also gets
    // 200 m.
    float d = (b >= a ? b - a : b + 1 - a) * splineLength;
    if (leaving_ && d < 2) d += splineLength;
    return std::max(0.0f, d);
}

const char* Train::DoorState() const { return doorState_; }

// The text is compared and kept by address, so callers must pass strings that outlive the train,
// such as literals.
void Train::SetStatus(const char* what) {
    // Made anew only when it changes: a running train writes it every frame.
    if (statusWhat_ == what && statusIndex_ == targetStationIndex) return;
    statusWhat_ = what;
    statusIndex_ = targetStationIndex;
    ++statusChanges;
    const Station* s = TargetStation();
    status.assign(what);
    if (s) status += s->name;
}

void Train::Update() {
    if (isDoorCycleRunning) {
        currentSpeed = 0;
        return;
    }
    const Station* s = TargetStation();
    if (!s) return;
    const float d = DistanceToTarget();
    const float dt = Time::deltaTime();
    // Speed squared over twice the deceleration is the distance needed to stop. At 30 m/s and 2.5
    // m/s² that is 900 / 5 = 180 m, so braking starts there.
    if (d <= currentSpeed * currentSpeed / (2 * deceleration)) {
        SetStatus("Braking for ");
        currentSpeed = Mathf::MoveTowards(currentSpeed, 0, deceleration * dt);
    } else {
        SetStatus("En-route to ");
        currentSpeed = Mathf::MoveTowards(currentSpeed, maxSpeed, acceleration * dt);
    }
    if (d < 2) {
        SetStatus("Arrived at ");
        StartSequence(StationStopSequence());
    }
}

void Train::FixedUpdate() {
    const float step = Time::fixedDeltaTime();
    if (isFinalAlignPhase) {
        finalAlignTimer += step;
        const float f = Mathf::Clamp01(finalAlignTimer / std::max(finalAlignmentTime, 0.0001f));
        // Start or target may lie above 1 when the short way crosses the end of the loop, and
        // Repeat brings the result back into range.
        normalizedTime = Mathf::Repeat(finalAlignStart + (finalAlignTarget - finalAlignStart) * f, 1);
        UpdateAllCoaches(true);
        if (finalAlignTimer >= finalAlignmentTime) {
            // Ends on the station's own value, free of rounding from the blend and of the wrap,
            // which would turn a station at exactly 1 into 0.
            normalizedTime = finalAlignExact;
            UpdateAllCoaches(true);
            isFinalAlignPhase = false;
        }
        return;
    }
    if (currentSpeed > 0 && !isDoorCycleRunning) {
        // At 30 m/s with a 0.02 s step on a 1000 m track this is 0.0006. The cap keeps a very
        // short track or a long step from making the train jump.
        const float n = std::min(currentSpeed * step / std::max(splineLength, 0.0001f), maxNormalizedStep);
        if (!reverseDirection) {
            normalizedTime += n;
            if (normalizedTime >= 1) normalizedTime -= 1;
        } else {
            normalizedTime -= n;
            if (normalizedTime < 0) normalizedTime += 1;
        }
        if (n > 0) leaving_ = false;
    }
    // For a short time after the doors close the coaches are set exactly on the track, and only
    // then does their rotation go back to being smoothed.
    if (isDepartAlignPhase) {
        departTimer += step;
        UpdateAllCoaches(true);
        if (departTimer >= departAlignTime) isDepartAlignPhase = false;
    } else {
        UpdateAllCoaches(false);
    }
}

Sequence Train::StationStopSequence() {
    currentSpeed = 0;
    isDoorCycleRunning = true;
    // What the stop needs of its station, copied: the name stays behind (a string would be
    // allocated at every stop).
    const float stopDuration = TargetStation()->stopDuration;
    const float t = normalizedTime, s = TargetStation()->normalizedDistance;
    // Picks the shorter way round. From 0.98 to a station at 0.02 the blend runs 0.98 to 1.02;
    // from 0.02 to one at 0.98 it runs 1.02 down to 0.98. Without this the train would sweep back
    // over nearly the whole loop.
    if (std::abs(s - t) <= 0.5f) {
        finalAlignStart = t;
        finalAlignTarget = s;
    } else if (t > s) {
        finalAlignStart = t;
        finalAlignTarget = s + 1;
    } else {
        finalAlignStart = t + 1;
        finalAlignTarget = s;
    }
    finalAlignExact = s;
    finalAlignTimer = 0;
    // Hands the movement to FixedUpdate, which clears the flag once the train is in place; the
    // loop below waits for that.
    isFinalAlignPhase = true;
    while (isFinalAlignPhase) co_await NextFrame();
    co_await WaitSeconds(delayBeforeOpening);

    doorState_ = "opening";
    OnDoorsOpening.Invoke();
    co_await StartSequence(AnimateDoors(true));
    doorState_ = "open";
    OnDoorsOpened.Invoke();
    co_await WaitSeconds(stopDuration);
    doorState_ = "closing";
    OnDoorsClosing.Invoke();
    co_await StartSequence(AnimateDoors(false));
    doorState_ = "closed";
    OnDoorsClosed.Invoke();
    ++stops;

    UpdateAllCoaches(true);
    // Moved on only after OnDoorsClosed, so handlers of all four door events still see the station
    // being served as the target.
    targetStationIndex = (targetStationIndex + 1) % static_cast<int>(stations.size());
    SetStatus("Leaving for ");
    isDoorCycleRunning = false;
    leaving_ = true;
    isDepartAlignPhase = true;
    departTimer = 0;
}

Sequence Train::AnimateDoors(bool open) {
    float timer = 0;
    while (timer < doorAnimationTime) {
        timer += Time::deltaTime();
        const float p = Mathf::Clamp01(timer / doorAnimationTime);
        // Eases in and out: a quarter of the time gives 0.0625 * 2.5 = 0.156 of the way, and half
        // gives 0.5.
        const float s = p * p * (3 - 2 * p);
        for (const Coach& c : coaches) {
            for (int side = 0; side < 2; ++side) {
                Transform* d = side == 0 ? c.leftDoor.get() : c.rightDoor.get();
                if (!d) continue;
                auto it = doorInitialPositions.find(d);
                if (it == doorInitialPositions.end()) continue;
                const Vector3 closed = it->second;
                // One offset serves both doors, taken away on the left and added on the right, so
                // they slide apart.
                const Vector3 opened = side == 0 ? closed - c.doorOpenOffset : closed + c.doorOpenOffset;
                d->SetLocalPosition(open ? Vector3::Lerp(closed, opened, s) : Vector3::Lerp(opened, closed, s));
            }
        }
        co_await NextFrame();
    }
}

// Returns a unit direction of travel even where the spline's tangent vanishes. It then tries a
// point slightly ahead, next one slightly behind, and last the world's forward axis.
Vector3 Train::StableForward(float u, Vector3 tangent) const {
    Vector3 f = tangent;
    if (f.sqrMagnitude() <= 1e-8f) {
        float u2 = u + 0.0005f;
        if (u2 >= 1) u2 -= 1;
        f = spline.EvaluatePosition(u2) - spline.EvaluatePosition(u);
        if (f.sqrMagnitude() < 1e-8f) {
            float u0 = u - 0.0005f;
            if (u0 < 0) u0 += 1;
            f = spline.EvaluatePosition(u) - spline.EvaluatePosition(u0);
            if (f.sqrMagnitude() < 1e-8f) f = Vector3::forward();
        }
    }
    const float m = f.magnitude();
    f = m > 1e-5f ? f / m : Vector3::zero();
    return reverseDirection ? -f : f;
}

void Train::UpdateAllCoaches(bool forceAlign) {
    const float length = splineLength > 0 ? splineLength : spline.GetLength();
    if (length < 0.1f) return;
    const float step = Time::fixedDeltaTime();
    // Coaches turn up to twice as fast when slow. With a 0.02 s step and a smooth speed of 5, the
    // share turned per step is 0.2 at rest and 0.1 from 2 m/s up.
    const float rate = step * rotationSmoothSpeed * (2 - Mathf::Clamp01(currentSpeed * 0.5f));
    float o = 0;
    for (const Coach& c : coaches) {
        Transform* m = c.model.get();
        // A coach without a model takes up no room, as its offset is not added.
        if (!m) continue;
        // The first coach sits at the train's own position and each offset sets the gap to the
        // next one. With the train at 0.01 and 20 m used on a 1000 m track this gives -0.01, which
        // wraps to 0.99.
        float u = normalizedTime - o / length;
        while (u < 0) u += 1;
        u = std::fmod(u, 1.0f);
        Vector3 pos, tangent, up;
        spline.Evaluate(u, pos, tangent, up);
        Vector3 f = StableForward(u, tangent);
        if (c.orientationMode == CoachOrientationMode::TangentBackward) f = -f;
        if (c.useNegativeZForward) f = -f;
        if (c.extraYaw180) f = Quaternion::AngleAxis(180, Vector3::up()) * f;
        Quaternion goal = Quaternion::LookRotation(f, Vector3::up()) * Quaternion::Euler(c.rotationOffset);
        if (forceAlign) {
            m->SetPositionAndRotation(pos, goal);
        } else {
            const Quaternion cur = m->rotation();
            // A quaternion and its negative are the same rotation; choosing the sign nearer the
            // current one makes the Slerp turn the short way.
            if (Quaternion::Dot(goal, cur) < 0) goal = {-goal.x, -goal.y, -goal.z, -goal.w};
            const Quaternion q = Quaternion::Slerp(cur, goal, rate);
            // A coach standing still (at a stop, once turned in) is left alone: its colliders and
            // everything under it keep their poses, and the physics has nothing to move.
            if ((m->position() - pos).sqrMagnitude() < 1e-10f && Quaternion::Angle(cur, q) < 1e-3f) {
                o += c.distanceOffset;
                continue;
            }
            m->SetPositionAndRotation(pos, q);
        }
        o += c.distanceOffset;
    }
}

}  // namespace kd
