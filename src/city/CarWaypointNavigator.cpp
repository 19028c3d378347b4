/*
 * Steers a traffic car along a chain of waypoints by moving the driver's currentDestination ahead
 * of it. The current, next and next-but-one nodes give the points A, B and C, and the planner aims
 * along A to B or round an arc toward C. Whatever changes the nodes must call SampleLaneNodes and
 * clear usingArc, since the route geometry is read from those points. Update also hides the car at
 * a distance, returns it to the pool farther out, and runs StuckTest, which has a standing car
 * re-routed or removed.
 */
#include "city/CarWaypointNavigator.h"

#include <cmath>

#include "city/CarNavigatorScript.h"
#include "city/TrafficSpawner.h"
#include "city/Waypoint.h"
#include "platform/base/Mathf.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/scene/Time.h"

namespace kd {

namespace {
Vector3 Flat(Vector3 v) { return {v.x, 0, v.z}; }
Vector3 FlatDir(Vector3 v) {
    v = Flat(v);
    const float m = v.magnitude();
    return m > 1e-5f ? v / m : Vector3::zero();
}
// The signed angle from a to b about world up, positive clockwise seen from above.
float SignedAngle(Vector3 a, Vector3 b) { return std::atan2(a.z * b.x - a.x * b.z, Vector3::Dot(a, b)); }
Vector3 UpCross(Vector3 d) { return {d.z, 0, -d.x}; }  // up × d
Vector3 RotateAboutUp(Vector3 v, float rad) {
    // Clockwise seen from above for a positive angle, matching SignedAngle.
    const float c = std::cos(rad), s = std::sin(rad);
    return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
}
float FlatDist(Vector3 a, Vector3 b) { return Flat(a - b).magnitude(); }
}  // namespace

void CarWaypointNavigator::Awake() {
    for (MeshRenderer* m : GetComponentsInChildren<MeshRenderer>(true)) carRenderers.emplace_back(m);
    if (!car) car = GetComponent<CarNavigatorScript>();
    rb = GetComponent<Rigidbody>();
    if (!car || !rb) SetEnabled(false);
}

// Fills only the references still empty, so what BindRuntime set stays. The spawner's two
// distances replace this car's own on each call.
void CarWaypointNavigator::FindPeers() {
    if (!playerRef)
        if (GameObject* p = GameObject::FindWithTag("Player")) playerRef = p->transform();
    if (!spawner) spawner = TrafficSpawner::Instance;
    if (TrafficSpawner* s = spawner.get()) {
        removeCarDistance = s->despawnDistance;
        disableMeshDistance = s->disableMeshDistance;
    }
}

// A car that is switched on again starts visible and with its stuck clocks at zero. A
// currentWaypoint already set is kept and the route starts from it; the nearest node is only the
// fallback.
void CarWaypointNavigator::OnEnable() {
    if (!car || !rb) return;
    SetHidden(false);
    aliveT = stuckT = blockedT = 0;
    reroutedInPlace = false;
    lastPos = transform()->position();
    FindPeers();
    if (!currentWaypoint) currentWaypoint = NearestWaypoint();
    BuildRoute(true);
}

void CarWaypointNavigator::Start() {
    if (!car || !rb || started_) return;
    started_ = true;
    FindPeers();
    if (!currentWaypoint) currentWaypoint = NearestWaypoint();
    BuildRoute(true);
}

void CarWaypointNavigator::BindRuntime(TrafficSpawner* owner, Transform* player) {
    spawner = owner;
    playerRef = player;
}

void CarWaypointNavigator::StripAI() { Destroy(this); }

void CarWaypointNavigator::ReturnToPool() {
    TrafficSpawner* s = spawner.get();
    if (!s) s = TrafficSpawner::Instance.get();
    if (s)
        s->ReturnCarToPool(gameObject(), TrafficSpawner::ReturnReason::Far);
    else
        gameObject()->SetActive(false);
}

float CarWaypointNavigator::Lookahead() const {
    const float v = rb ? Flat(rb->velocity()).magnitude() : 0.0f;
    return Mathf::Clamp(lookaheadMin + v * lookaheadTimeGain, lookaheadMin, lookaheadMax);
}

// With alongHeading, nodes facing 90 degrees or more away from the car are passed over, so the
// result can be null even on a map full of nodes. The scene is searched only when the spawner has
// no list to offer.
Waypoint* CarWaypointNavigator::NearestWaypoint(bool alongHeading) const {
    const Vector3 p = transform()->position();
    const Vector3 f = Flat(transform()->forward());
    Waypoint* best = nullptr;
    float bestSqr = Mathf::Infinity;
    auto consider = [&](Waypoint* w) {
        if (!w || (alongHeading && Vector3::Dot(Flat(w->transform()->forward()), f) <= 0)) return;
        const float d = (w->transform()->position() - p).sqrMagnitude();
        if (d < bestSqr) {
            bestSqr = d;
            best = w;
        }
    };
    TrafficSpawner* s = spawner.get();
    if (s && !s->allSpawnWaypoints.empty()) {
        for (const Ref<Waypoint>& w : s->allSpawnWaypoints) consider(w.get());
    } else {
        for (Waypoint* w : FindObjectsOfType<Waypoint>()) consider(w);
    }
    return best;
}

Waypoint* CarWaypointNavigator::NearestWaypointAlongHeading() const {
    Waypoint* w = NearestWaypoint(true);
    return w ? w : NearestWaypoint(false);
}

Vector3 CarWaypointNavigator::LanePoint(const Waypoint* w) const {
    if (!w) return transform()->position();
    const Vector3 lane = w->GetPosition();
    return {lane.x, w->transform()->position().y, lane.z};
}

void CarWaypointNavigator::SampleLaneNodes() {
    A = LanePoint(currentWaypoint.get());
    B = LanePoint(nextWp.get());
    C = LanePoint(nextNextWp.get());
    AB_len = (B - A).magnitude();
    BC_len = (C - B).magnitude();
    // B is pushed out to minSegmentLen from A, keeping the direction of the pair, or taking the
    // car's heading where they lie within about 3 cm and have none.
    if (AB_len < minSegmentLen) {
        Vector3 d = Flat(B - A);
        d = d.sqrMagnitude() < 0.001f ? Flat(transform()->forward()).normalized() : d.normalized();
        B = A + d * minSegmentLen;
        AB_len = minSegmentLen;
    }
}

float CarWaypointNavigator::SegmentT(Vector3 p, Vector3 P, Vector3 Q) const {
    const Vector3 d = Q - P;
    const float l2 = d.sqrMagnitude();
    if (l2 < 0.0001f) return 1;
    return Mathf::Clamp01(Vector3::Dot(p - P, d) / l2);
}

// Projects the car onto AB and goes L farther, but not past B. On a 20 m segment, 5 m along with L
// = 6, t is 0.25 and s 0.55, so the aim is 11 m from A.
Vector3 CarWaypointNavigator::StraightTarget(Vector3 p, float L) const {
    const float len = std::max(AB_len, 0.001f);
    const Vector3 u = (B - A) / len;
    const float t = Mathf::Clamp01(Vector3::Dot(p - A, u) / len);
    const float s = Mathf::Clamp01(t + L / len);
    return A + (B - A) * s;
}

float CarWaypointNavigator::TurnAngleDeg() const {
    if (!nextWp || !nextNextWp) return 0;
    const Vector3 d1 = Flat((B - A).normalized()), d2 = Flat((C - B).normalized());
    const float m = d1.magnitude() * d2.magnitude();
    if (m < 1e-6f) return 0;
    // Rounding can put the cosine just outside -1 to 1, where acos has no value.
    return std::acos(Mathf::Clamp(Vector3::Dot(d1, d2) / m, -1.0f, 1.0f)) * Mathf::Rad2Deg;
}

// On success corner is the crossing of the lane in and the lane out, which can lie beyond B. With
// A (0, 0), B (0, 10) and C (6, 14) in x and z, C facing +x, s is 4 and the corner (0, 14). On
// false, corner may already be written and must not be used.
bool CarWaypointNavigator::FindLaneCorner(Vector3& corner, Vector3& outDir) const {
    const Waypoint* b = nextWp.get();
    const Waypoint* c = nextNextWp.get();
    if (!b || !c || c->previousWaypoint.get() == b) return false;  // the same road goes on
    const Vector3 d1 = FlatDir(B - A), d3 = FlatDir(c->transform()->forward());
    if (d1.sqrMagnitude() < 0.5f || d3.sqrMagnitude() < 0.5f) return false;
    // Where the line through B along d1 meets the line through C along d3.
    const float cross = d1.x * d3.z - d1.z * d3.x;
    // For unit directions cross is the sine of the turn, so a near reversal can be refused as well
    // as a near straight: 170 degrees has a sine of only 0.17.
    if (std::fabs(cross) < std::sin(std::max(minTurnAngleDeg, 1.0f) * Mathf::Deg2Rad)) return false;  // parallel
    const Vector3 bc = Flat(C - B);
    const float s = (bc.x * d3.z - bc.z * d3.x) / cross;  // along d1 from B
    corner = B + d1 * s;
    corner.y = B.y;
    if (s < 0 || Vector3::Dot(Flat(C - corner), d3) < 0) return false;  // behind the car, or past C
    outDir = d3;
    return true;
}

void CarWaypointNavigator::BuildArc() {
    Vector3 corner = B, d1 = Flat((B - A).normalized()), d2 = Flat((C - B).normalized());
    laneCorner = FindLaneCorner(M, exitDir);
    if (laneCorner) {
        corner = M;
        d1 = FlatDir(B - A);
        d2 = exitDir;
    }
    const float theta = std::acos(Mathf::Clamp(Vector3::Dot(d1, d2), -1.0f, 1.0f));
    // Distance from the corner to where a circle of cornerRadius touches each leg: 6 m for a
    // radius of 6 and a right angle.
    const float t = cornerRadius * std::tan(theta * 0.5f);
    float tIn = t >= 0.7f * AB_len ? 0.7f * AB_len : t;
    float tOut = t >= 0.7f * BC_len ? 0.7f * BC_len : t;
    if (laneCorner) tIn = tOut = std::min(t, 0.7f * FlatDist(M, A));  // the lane out goes on past C
    E = corner - d1 * tIn;
    X = corner + d2 * tOut;
    E.y = X.y = B.y;
    turnSign = d1.z * d2.x - d1.x * d2.z >= 0 ? 1.0f : -1.0f;
    Vector3 nIn = turnSign > 0 ? UpCross(d1) : -UpCross(d1);
    Vector3 nOut = turnSign > 0 ? UpCross(d2) : -UpCross(d2);
    nIn = nIn.magnitude() < 1e-5f ? Vector3::zero() : nIn.normalized();
    nOut = nOut.magnitude() < 1e-5f ? Vector3::zero() : nOut.normalized();
    // Shortened legs no longer fit cornerRadius exactly, so the two candidate centres are averaged
    // and R is measured anew. A 90 degree turn with radius 8 and both legs cut to 7 gives centres
    // 1.4 m apart and an R of about 7.5.
    center = ((E + nIn * cornerRadius) + (X + nOut * cornerRadius)) * 0.5f;
    R = (center - E).magnitude();
    totalAngleRad = turnSign * SignedAngle((E - center).normalized(), (X - center).normalized());
}

// Measures how far round the arc the car is, adds L as an angle and stops at X: with R = 8 and L =
// 4 the aim is 0.5 rad ahead. A car still short of E counts as zero done.
Vector3 CarWaypointNavigator::ArcTarget(Vector3 p, float L) const {
    const Vector3 a0 = (E - center).normalized();
    Vector3 v = Flat(p - center);
    v = v.magnitude() < 0.01f ? a0 : v.normalized();
    const float total = std::fabs(totalAngleRad);
    const float done = Mathf::Clamp(turnSign * SignedAngle(a0, v), 0.0f, total);
    const float target = done + std::min(total - done, L / std::max(R, 0.1f));
    return center + RotateAboutUp(a0, turnSign * target) * R;
}

Vector3 CarWaypointNavigator::StraightBeyondB(float L) const {
    if (laneCorner) {
        Vector3 r = X + exitDir * std::max(L, 1.0f);
        r.y = B.y;
        return r;
    }
    Vector3 d = FlatDir(C - B);
    if (FlatDist(C, B) < 0.01f) d = FlatDir(B - A);
    Vector3 r = B + d * std::max(L, 1.0f);
    r.y = B.y;
    return r;
}

// InitializeHeading turns the body at once rather than easing it; settle then lets the driver keep
// steering for that long even below its rotation speed gate.
void CarWaypointNavigator::TurnToLane(float settle) {
    Vector3 d = Flat(B - A);
    if (d.sqrMagnitude() < 0.001f) d = Flat(transform()->forward());
    if (CarNavigatorScript* c = car.get()) c->InitializeHeading(d, settle);
}

void CarWaypointNavigator::BuildRoute(bool turnToLane) {
    Waypoint* cur = currentWaypoint.get();
    Waypoint* next = cur ? cur->GetRandomNextWaypoint() : nullptr;
    // At a dead end the nearest node can be the current one again; A and B then coincide and
    // SampleLaneNodes extends the segment along the car's heading.
    if (!next) next = NearestWaypoint();
    nextWp = next;
    nextNextWp = next ? next->GetRandomNextWaypoint() : nullptr;
    SampleLaneNodes();
    usingArc = false;
    if (turnToLane) TurnToLane(0.15f);
    if (CarNavigatorScript* c = car.get()) c->currentDestination = StraightTarget(transform()->position(), Lookahead());
}

// The node already drawn as next-but-one becomes the next, so the car takes the exit its arc was
// built for instead of drawing another.
void CarWaypointNavigator::Advance() {
    Waypoint* next = nextWp.get();
    currentWaypoint = next ? next : NearestWaypoint();
    Waypoint* nn = nextNextWp.get();
    if (!nn && currentWaypoint) nn = currentWaypoint->GetRandomNextWaypoint();
    nextWp = nn;
    nextNextWp = nn ? nn->GetRandomNextWaypoint() : nullptr;
    SampleLaneNodes();
    usingArc = false;
    TurnToLane(0.1f);
    if (CarNavigatorScript* c = car.get()) c->currentDestination = StraightTarget(transform()->position(), Lookahead());
}

void CarWaypointNavigator::RunPlanner() {
    const Vector3 p = transform()->position();
    const float L = Lookahead();
    const float r = DistanceLeftOnSegment(p);
    Vector3 target;
    if (nextWp && nextNextWp && r <= preTurnPlanMeters && TurnAngleDeg() >= minTurnAngleDeg) {
        if (!usingArc) {
            BuildArc();
            usingArc = true;
        }
        // w rises from 0 at arcBlendMeters from X to 1 at X, and s smooths it (0.25 becomes about
        // 0.16), so the aim slides from the arc to the road out without a jump.
        const float w = Mathf::Clamp01(1 - (p - X).magnitude() / std::max(arcBlendMeters, 0.01f));
        const float s = w * w * (3 - 2 * w);
        if (laneCorner) {
            // Round a junction's corner the car aims no more than half the radius ahead along the
            // arc (a longer look-ahead cuts across the corner of the block); short of the arc it
            // keeps to the lane in, aiming along it no farther than E.
            const float La = std::min(L, 0.5f * std::max(R, 0.1f));
            const Vector3 d1 = FlatDir(B - A);
            const float toE = Vector3::Dot(Flat(E - p), d1);
            // With R = 8 and L = 6, La is 4. At 10 m before E the aim is 4 m short of E; at 3 m
            // before it, 1 m into the arc.
            if (toE >= La)
                target = E - d1 * std::max(toE - L, 0.0f);
            else if (toE > 0)
                target = ArcTarget(E, La - toE);
            else
                target = Vector3::Lerp(ArcTarget(p, La), StraightBeyondB(L), s);
        } else {
            target = Vector3::Lerp(ArcTarget(p, L), StraightBeyondB(L), s);
        }
    } else {
        usingArc = false;
        target = StraightTarget(p, L);
    }
    if (CarNavigatorScript* c = car.get()) c->currentDestination = target;
}

void CarWaypointNavigator::SetHidden(bool hidden) {
    for (const Ref<MeshRenderer>& m : carRenderers)
        if (MeshRenderer* r = m.get()) r->SetEnabled(!hidden);
    if (!npcDriver)
        if (Transform* t = transform()->Find("NPC_Driver")) npcDriver = t->gameObject();
    if (GameObject* d = npcDriver.get()) d->SetActive(!hidden);
    wasDisabledByDistance = hidden;
}

void CarWaypointNavigator::Update() {
    CarNavigatorScript* driver = car.get();
    if (!driver || !rb) return;
    if (!playerRef) {
        if (GameObject* p = GameObject::FindWithTag("Player"))
            playerRef = p->transform();
        else if (Camera* cam = Camera::main())
            playerRef = cam->transform();
    }
    Transform* player = playerRef.get();
    if (!player) return;
    const float dt = Time::deltaTime();
    const float D = (player->position() - transform()->position()).magnitude();
    // The limit is held at least 50 beyond the mesh distance, so there is always a band where a
    // car is hidden but kept: removeCarDistance 100 with disableMeshDistance 120 gives 170.
    if (D > std::max(removeCarDistance, disableMeshDistance + 50)) {
        ReturnToPool();
        return;
    }
    if (D > disableMeshDistance && !wasDisabledByDistance) {
        SetHidden(true);
        driver->SetEnabled(false);
    } else if (D <= disableMeshDistance && wasDisabledByDistance) {
        SetHidden(false);
        driver->SetEnabled(true);
        if (!currentWaypoint) currentWaypoint = NearestWaypoint();
        BuildRoute(true);
        aliveT = stuckT = blockedT = 0;
        reroutedInPlace = false;
        lastPos = transform()->position();
    }
    if (!driver->enabled()) return;
    aliveT += dt;
    RunPlanner();
    if (switchTimer > 0) switchTimer -= dt;
    const bool shouldAdvance = usingArc ? (transform()->position() - X).magnitude() <= 1.25f
                                        : DistanceLeftOnSegment(transform()->position()) <= 1.2f;
    if (shouldAdvance && switchTimer <= 0) {
        // A turn round the lanes' corner ends on the road out: the link node is passed too.
        const bool skipLink = usingArc && laneCorner;
        Advance();
        if (skipLink) Advance();
        switchTimer = switchCooldown;
    }
    StuckTest(dt);
}

// After the grace time lastPos is an anchor, not the previous frame's position: it moves only
// after 0.4 m of ground, so a car creeping along still clears its clocks in the end while one
// rocking on the spot does not.
void CarWaypointNavigator::StuckTest(float dt) {
    const Vector3 p = transform()->position();
    if (aliveT < stuckGrace) {
        lastPos = p;
        return;
    }
    if (Flat(p - lastPos).sqrMagnitude() >= 0.16f) {
        stuckT = blockedT = 0;
        reroutedInPlace = false;
        lastPos = p;
        return;
    }
    const float v = rb ? rb->velocity().magnitude() : 0.0f;
    CarNavigatorScript* driver = car.get();
    // Waiting behind something has its own clock and limit, so a car in a queue is not judged by
    // stuckSeconds. Entering either state zeroes the other's clock.
    if (driver && driver->waitingForFront && v <= stuckSpeed) {
        stuckT = 0;
        blockedT += dt;
        if (blockedT >= blockedJamSeconds) {
            blockedT = 0;
            ResolveStuck();
        }
    } else {
        blockedT = 0;
        if (v <= stuckSpeed)
            stuckT += dt;
        else
            stuckT = 0;
        if (stuckT >= stuckSeconds) {
            stuckT = 0;
            ResolveStuck();
        }
    }
}

// Tests flat angle and distance only, not walls between. The cone setting is a half angle: 60
// covers 120 degrees in all. A player looking straight up or down has no flat direction and counts
// as not seeing the car.
bool CarWaypointNavigator::InPlayerView(const Transform* player) const {
    const Vector3 toCar = Flat(transform()->position() - player->position());
    const float dist = toCar.magnitude();
    const Vector3 pf = Flat(player->forward());
    if (pf.sqrMagnitude() < 0.001f || dist <= 1e-4f) return false;
    const float cosA = Vector3::Dot(pf.normalized(), toCar / dist);
    const float cone = std::max(stuckDespawnFrontConeDeg, 1.0f) * Mathf::Deg2Rad;
    return cosA >= std::cos(cone) && dist <= stuckDespawnFrontMaxDistance;
}

void CarWaypointNavigator::ResolveStuck() {
    bool mayGo = true;
    Transform* player = playerRef.get();
    // With a player to consider, the car is taken away only when it is far enough and out of view;
    // otherwise it is re-routed first, and if that did not free it, the knot distance applies
    // instead, still out of view. With no player or the check off it goes at once.
    if (preventStuckDespawnNearPlayer && player) {
        const float dist = FlatDist(transform()->position(), player->position());
        const bool seen = InPlayerView(player);
        mayGo = dist >= stuckDespawnMinPlayerDistance && !seen;
        // Re-routed last time and still standing on the same spot: the re-route did not help.
        if (!mayGo && reroutedInPlace && !seen && dist >= knotDespawnMinPlayerDistance) mayGo = true;
    }
    if (mayGo) {
        TrafficSpawner* s = spawner.get();
        if (!s) s = TrafficSpawner::Instance.get();
        if (s)
            s->ReturnCarToPool(gameObject(), TrafficSpawner::ReturnReason::Stuck);
        else
            gameObject()->SetActive(false);
        return;
    }
    // The road it re-joins runs the way it faces: the nearest node of the oncoming lane would
    // send it into a U-turn across the traffic.
    currentWaypoint = NearestWaypointAlongHeading();
    reroutedInPlace = true;
    Waypoint* next = currentWaypoint ? currentWaypoint->GetRandomNextWaypoint() : nullptr;
    if (!next) next = NearestWaypoint();
    nextWp = next;
    nextNextWp = next ? next->GetRandomNextWaypoint() : nullptr;
    SampleLaneNodes();
    usingArc = false;
    // Unlike BuildRoute, this path does not turn the body, so a car in view does not snap round;
    // the driver eases it toward the new aim.
    if (CarNavigatorScript* c = car.get()) c->currentDestination = StraightTarget(transform()->position(), Lookahead());
    if (freezeRbOnNearPlayerStuck)
        if (Rigidbody* body = rb.get()) {
            body->SetAngularVelocity({});
            // The vertical speed is kept so that a falling car goes on falling.
            body->SetVelocity({0, body->velocity().y, 0});
        }
    if (TrafficSpawner* s = spawner.get() ? spawner.get() : TrafficSpawner::Instance.get()) ++s->rerouted;
}

}  // namespace kd
