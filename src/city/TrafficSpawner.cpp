/*
 * Keeps a fixed ring of ready-made cars and places them on waypoints in a band around the player.
 * Start builds the waypoint list and the ring; Update counts down to Tick, which prunes activeCars
 * and calls TrySpawnOne to move cars from the ring onto the road, and ReturnCarToPool moves them
 * back. The flags on a car's marker must change in step with these moves, because switching a car
 * off runs the marker's OnDisable, which can call back into ReturnCarToPool.
 */
#include "city/TrafficSpawner.h"

#include <algorithm>

#include "city/CarNavigatorScript.h"
#include "city/CarWaypointNavigator.h"
#include "city/TrafficPooledCar.h"
#include "city/Waypoint.h"
#include "platform/base/Random.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Time.h"
#include "vehicles/CarInteraction.h"

namespace kd {

Ref<TrafficSpawner> TrafficSpawner::Instance;
std::array<Collider*, 16> TrafficSpawner::overlapBuf_{};

namespace {
constexpr size_t kMinWaypointRoom = 256;
constexpr size_t kMinCarRoom = 64;
// Bounds the raycasts and overlap tests one spawn may cost when many waypoints are blocked.
constexpr int kMaxSpotTries = 32;

// Squared distance on the ground plane, height ignored. Limits compared with it must be squared
// too: 0.16 stands for 0.4 m and 400 for 20 m.
float FlatSqr(Vector3 a, Vector3 b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

// Parks a body for its time in the pool. TrySpawnOne reverses the kinematic and gravity settings
// when the car goes out.
void Still(Rigidbody* rb) {
    if (!rb) return;
    rb->SetVelocity({});
    rb->SetAngularVelocity({});
    rb->SetIsKinematic(true);
    rb->SetUseGravity(false);
}

// A layer without a name adds no bit. If neither layer is named, the test covers all layers, since
// an empty mask would find every spot free.
int CarMask() {
    int mask = 0;
    if (!LayerMask::LayerToName(LayerMask::Car).empty()) mask |= 1 << LayerMask::Car;
    if (!LayerMask::LayerToName(LayerMask::Player).empty()) mask |= 1 << LayerMask::Player;
    return mask ? mask : LayerMask::AllLayers;
}

void PutOnCarLayer(GameObject* car) {
    if (!car->CompareTag("Car")) car->SetTag("Car");
    if (!LayerMask::LayerToName(LayerMask::Car).empty()) car->SetLayer(LayerMask::Car);
}
}  // namespace

void TrafficSpawner::Awake() {
    if (TrafficSpawner* other = Instance.get(); other && other != this && !other->IsDestroying()) {
        // The spawner already living stays in charge. The flag keeps Start and Update idle should
        // they still run on this one.
        duplicate_ = true;
        Destroy(gameObject());
        return;
    }
    Instance = this;
    ValidateSettings();
}

void TrafficSpawner::ValidateSettings() {
    // Keeps the band from being empty: with a minimum of 120 and a maximum of 100, the maximum
    // becomes 125.
    if (maxSpawnDistance < minSpawnDistance) maxSpawnDistance = minSpawnDistance + 5;
    if (despawnDistance < disableMeshDistance + 50) despawnDistance = disableMeshDistance + 50;
    if (spawnInterval < 0.25f) spawnInterval = 0.25f;
    if (maxSpawnPerTick <= 0) maxSpawnPerTick = 1;
    // Waypoints are tested against these squares, 14400 and 176400 for the default 120 and 420, so
    // a later change of either distance needs another call here.
    minSpawnSqr = minSpawnDistance * minSpawnDistance;
    maxSpawnSqr = maxSpawnDistance * maxSpawnDistance;
}

void TrafficSpawner::EnsureWaypointList() {
    if (listBuilt_) return;
    if (allSpawnWaypoints.empty())
        for (Waypoint* w : FindObjectsOfType<Waypoint>()) allSpawnWaypoints.emplace_back(w);
    // Asked before the scene holds its nodes (while it is being built): ask again later.
    if (allSpawnWaypoints.empty()) return;
    listBuilt_ = true;
    const size_t room = std::max(kMinWaypointRoom, allSpawnWaypoints.size());
    // Entries match allSpawnWaypoints by index, so that list must keep its order from here on. The
    // value far in the past makes every waypoint ready at once.
    cooldownUntil_.assign(allSpawnWaypoints.size(), -1e30f);
    candidates_.reserve(room);
    ready_.reserve(room);
}

void TrafficSpawner::Start() {
    if (duplicate_) return;
    if (!playerTransform)
        if (GameObject* p = GameObject::FindWithTag("Player")) playerTransform = p->transform();
    EnsureWaypointList();
    // Must come before loopRunning_ is worked out, which needs the number of pooled cars.
    BuildPool();
    // The loop runs on this copy, so changing spawnInterval later doesn't alter its pace. The
    // first tick comes one full interval after Start.
    loopInterval_ = spawnInterval;
    tickTimer_ = loopInterval_;
    loopRunning_ = playerTransform && !allSpawnWaypoints.empty() && poolCount_ > 0;
}

void TrafficSpawner::BuildPool() {
    if (poolBuilt_) return;
    poolBuilt_ = true;
    int total = 0;
    for (const CarPrefabInfo& info : carPrefabs)
        if (info.prefab.valid() && info.count > 0) total += info.count;
    const size_t room = std::max(kMinCarRoom, static_cast<size_t>(total));
    // The ring never grows: the head and tail wrap on pool_.size(), and the room covers the sum of
    // all counts.
    pool_.assign(room, Ref<GameObject>());
    poolHead_ = poolCount_ = 0;
    activeCars.reserve(room);
    markers_.reserve(room);
    liveParts_.reserve(room);
    for (const CarPrefabInfo& info : carPrefabs) {
        if (!info.prefab.valid()) continue;
        for (int i = 0; i < info.count; ++i) {
            GameObject* car = Instantiate(info.prefab, transform()->position(), transform()->rotation(), transform());
            if (!car) continue;
            car->SetActive(false);
            PutOnCarLayer(car);
            auto* marker = car->GetComponent<TrafficPooledCar>();
            if (!marker) marker = car->AddComponent<TrafficPooledCar>();
            marker->Bind(this);
            // Measured once, still off: the largest flat half-extent of all its colliders.
            float half = 0;
            for (Collider* c : car->GetComponentsInChildren<Collider>(true)) {
                const Bounds b = c->bounds();
                half = std::max({half, b.extents.x, b.extents.z});
            }
            // The margin is 0.4 m: a half-extent of 2.3 gives 2.7, while anything under 2.0 gets
            // the floor of 2.4, the same radius TrySpawnOne uses for a car without a marker.
            marker->clearanceRadius = std::max(half + 0.4f, 2.4f);
            MakeDriverFigure(car);
            Still(car->GetComponent<Rigidbody>());
            Enqueue(car);
        }
    }
    WakePool();
}

void TrafficSpawner::WakePool() {
    // Every pooled car is switched on together and off again, before any frame of its own: what
    // the engine keeps for things switched on (particle lists, the physics system's wheel list,
    // the trail list) is sized for the whole pool out at once now, at load, rather than on the
    // cars' first outings in play (one car made at a time is on alone, and the others' room was
    // made as they first went out). Nothing steps in between, so it leaves nothing behind, and
    // the pass leaves the game's random numbers where they were.
    const RandomSource kept = Random::Current();
    for (int i = 0; i < poolCount_; ++i)
        if (GameObject* car = pool_[static_cast<size_t>((poolHead_ + i) % static_cast<int>(pool_.size()))].get())
            car->SetActive(true);
    for (int i = 0; i < poolCount_; ++i)
        if (GameObject* car = pool_[static_cast<size_t>((poolHead_ + i) % static_cast<int>(pool_.size()))].get()) {
            // Bind left each marker pooled, so its OnDisable returns early here and the ring stays
            // as it is during the walk.
            car->SetActive(false);
            // Switching the route follower on shows the driver figure: it waits off with its car.
            if (Transform* figure = car->transform()->Find("NPC_Driver")) figure->gameObject()->SetActive(false);
        }
    Random::Current() = kept;
}

void TrafficSpawner::Enqueue(GameObject* car) {
    if (poolCount_ >= static_cast<int>(pool_.size())) return;  // never: the ring holds every car made
    // The first free slot after the last car, wrapped: with 64 slots, head 62 and 3 cars waiting,
    // it is (62 + 3) % 64 = 1.
    const int at = (poolHead_ + poolCount_) % static_cast<int>(pool_.size());
    pool_[static_cast<size_t>(at)] = car;
    ++poolCount_;
}

// Takes the car that has waited longest. The caller must check that poolCount_ is above zero. The
// result is null if the car was destroyed while waiting, and its place is given up all the same.
GameObject* TrafficSpawner::Dequeue() {
    Ref<GameObject>& slot = pool_[static_cast<size_t>(poolHead_)];
    GameObject* car = slot.get();
    slot = nullptr;
    poolHead_ = (poolHead_ + 1) % static_cast<int>(pool_.size());
    --poolCount_;
    return car;
}

bool TrafficSpawner::InQueue(const GameObject* car) const {
    for (int i = 0; i < poolCount_; ++i)
        if (pool_[static_cast<size_t>((poolHead_ + i) % static_cast<int>(pool_.size()))].get() == car) return true;
    return false;
}

void TrafficSpawner::Update() {
    if (duplicate_) return;
    // Runs ahead of the loop check, so the standing figures are kept up even when no spawn loop
    // runs.
    TrackStanding();
    if (!loopRunning_) return;
    tickTimer_ -= Time::deltaTime();
    if (tickTimer_ > 0) return;
    // Adding the interval instead of resetting carries the overshoot along: at -0.1 with an
    // interval of 2 the next wait is 1.9 s. After a very long frame the timer may stay below zero,
    // and the following frames tick one by one until it has caught up.
    tickTimer_ += loopInterval_;
    Tick();
}

void TrafficSpawner::Tick() {
    if (!playerTransform) return;
    // Walks backwards so that erasing an entry doesn't shift one that is still to be checked.
    for (size_t i = activeCars.size(); i-- > 0;) {
        GameObject* c = activeCars[i].get();
        if (!c || c->IsDestroying() || !c->activeInHierarchy())
            activeCars.erase(activeCars.begin() + static_cast<long>(i));
    }
    int attempts = 0;
    while (static_cast<int>(activeCars.size()) < maxActiveCars && poolCount_ > 0 && attempts < maxSpawnPerTick) {
        ++attempts;
        // The first failure ends the tick. With 13 of 14 cars out, a single success ends it too,
        // whatever maxSpawnPerTick allows.
        if (!TrySpawnOne()) break;
    }
}

// Picks the waypoints in range first, then takes a car, then looks for a clear spot. Until a car
// is dequeued a failure leaves the ring untouched; after that a usable car must go through requeue
// or it would be lost to the pool.
bool TrafficSpawner::TrySpawnOne() {
    if (poolCount_ <= 0 || !playerTransform || allSpawnWaypoints.empty()) return false;
    const float now = Time::time();
    const Vector3 player = playerTransform->position();
    candidates_.clear();
    ready_.clear();
    for (size_t i = 0; i < allSpawnWaypoints.size(); ++i) {
        const Waypoint* w = allSpawnWaypoints[i].get();
        if (!w) continue;
        const float d = FlatSqr(w->transform()->position(), player);
        if (d < minSpawnSqr || d > maxSpawnSqr) continue;
        candidates_.push_back(static_cast<int>(i));
        if (i >= cooldownUntil_.size() || cooldownUntil_[i] <= now) ready_.push_back(static_cast<int>(i));
    }
    if (candidates_.empty()) return false;
    // Waypoints off their cooldown are preferred, but when all those in range are cooling down
    // they are used anyway, so a short road doesn't stop the traffic.
    const std::vector<int>& from = ready_.empty() ? candidates_ : ready_;

    GameObject* car = Dequeue();
    if (!car || car->IsDestroying()) return false;  // gone for good (blown up)
    auto* marker = car->GetComponent<TrafficPooledCar>();
    if (marker) marker->MarkActive();
    auto* rb = car->GetComponent<Rigidbody>();
    // Puts the car at the back of the ring, so the next attempt starts with another one if any
    // waits. MarkActive clears both marker flags again when this car's turn comes.
    auto requeue = [&] {
        if (marker) marker->MarkPooled();
        Enqueue(car);
        return false;
    };
    if (!rb) return requeue();

    const float clearance = marker ? marker->clearanceRadius : 2.4f;
    const int count = static_cast<int>(from.size());
    const int start = Random::Range(0, count);
    const int tries = std::min(count, kMaxSpotTries);
    const int mask = CarMask();
    Waypoint* chosen = nullptr;
    int chosenIndex = -1;
    Vector3 spot;
    Quaternion heading;
    for (int k = 0; k < tries && !chosen; ++k) {
        // A random start followed by neighbours in order, wrapped, so no entry is tried twice: 5
        // entries from start 3 give 3, 4, 0, 1, 2.
        const int idx = from[static_cast<size_t>((start + k) % count)];
        Waypoint* w = allSpawnWaypoints[static_cast<size_t>(idx)].get();
        if (!w) continue;
        const Vector3 wp = w->transform()->position();
        Quaternion rot = w->transform()->rotation();
        // The car faces one randomly chosen successor, flattened to the ground plane. At a dead
        // end, or with the successor within 0.1 m, the waypoint's own rotation stays.
        if (Waypoint* next = w->GetRandomNextWaypoint()) {
            Vector3 d = next->transform()->position() - wp;
            d.y = 0;
            if (d.sqrMagnitude() > 0.01f) rot = Quaternion::LookRotation(d.normalized(), Vector3::up());
        }
        Vector3 fwd = rot * Vector3::forward();
        fwd.y = 0;
        // GetPosition draws a new lane point on each call, so a waypoint that was blocked once may
        // pass later. The car stands 1.5 m ahead of that point along its heading.
        Vector3 p = w->GetPosition() + fwd.normalized() * 1.5f;
        p.y = wp.y + 0.05f;
        RaycastHit hit;
        const float up = std::max(groundSnapUp, 0.1f);
        // With the defaults the ray starts 4 m above the waypoint and is 16 m long, reaching 12 m
        // below it. On a miss the height stays 5 cm above the waypoint.
        if (Physics::Raycast({p.x, wp.y + up, p.z}, Vector3::down(), hit, std::max(groundSnapUp + groundSnapDown, 0.2f),
                             groundMask, QueryTriggerInteraction::Ignore))
            p.y = hit.point.y + 0.05f;
        // Only the number of hits matters; the buffer's contents aren't read, which is why one
        // static array can serve each test.
        const int n = Physics::OverlapSphereNonAlloc(p + Vector3::up() * 0.25f, clearance, overlapBuf_, mask,
                                                     QueryTriggerInteraction::Ignore);
        if (n > 0) continue;
        chosen = w;
        chosenIndex = idx;
        spot = p;
        heading = rot;
    }
    if (!chosen) return requeue();

    auto* nav = car->GetComponent<CarWaypointNavigator>();
    auto* driver = car->GetComponent<CarNavigatorScript>();
    if (!nav || !driver) return requeue();  // a car the player drove: never spawned again
    // Undoes Still first, so the velocities are cleared on a body that is dynamic again.
    rb->SetIsKinematic(false);
    rb->SetUseGravity(true);
    rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
    rb->SetCollisionDetectionMode(CollisionDetectionMode::ContinuousDynamic);
    rb->SetConstraints(kFreezeRotationX | kFreezeRotationZ);
    rb->SetAngularVelocity({});
    rb->SetVelocity({});
    rb->SetPosition(spot);
    rb->SetRotation(heading);
    // Drag is raised to a minimum and never lowered: an angular drag of 5 stays 5, while 0.05
    // becomes 3. The values stay with the pooled body.
    rb->SetAngularDrag(std::max(rb->angularDrag(), 3.0f));
    rb->SetDrag(std::max(rb->drag(), 0.05f));

    nav->currentWaypoint = chosen;
    // The same floor as in ValidateSettings, applied again because both fields are public and may
    // have changed since.
    nav->removeCarDistance = std::max(despawnDistance, disableMeshDistance + 50);
    nav->disableMeshDistance = disableMeshDistance;
    // The route, the bindings and the pose are all set before SetActive, so the components start
    // their outing with the new waypoint and not the last one.
    nav->BindRuntime(this, playerTransform.get());
    nav->SetEnabled(true);
    driver->SetEnabled(true);
    car->transform()->SetPositionAndRotation(spot, heading);
    car->SetActive(true);

    // Has to follow the placing of the car, because the seat's position is read in world space.
    SeatDriver(car);
    if (std::find(activeCars.begin(), activeCars.end(), car) == activeCars.end()) activeCars.emplace_back(car);
    if (CarInteraction* ci = CarInteraction::Instance.get()) ci->AddCarToList(car);
    // The index is one into allSpawnWaypoints, not into the candidate list. A spawn at 30 s with a
    // cooldown of 10 keeps this waypoint out of ready_ until 40 s.
    if (chosenIndex >= 0 && static_cast<size_t>(chosenIndex) < cooldownUntil_.size())
        cooldownUntil_[static_cast<size_t>(chosenIndex)] = now + std::max(carSpawnReuseCooldown, 0.05f);
    if (marker) {
        // The marker still holds the figures of its last outing, which would count as standing
        // time at the new spot.
        marker->standTime = 0;
        marker->standAnchor = spot;
    }
    ++spawned;
    return true;
}

GameObject* TrafficSpawner::MakeDriverFigure(GameObject* car) {
    if (npcDriverPrefabs.empty()) return nullptr;
    const Template& t =
        npcDriverPrefabs[static_cast<size_t>(Random::Range(0, static_cast<int>(npcDriverPrefabs.size())))];
    if (!t.valid()) return nullptr;
    GameObject* figure = Instantiate(t, car->transform()->position(), car->transform()->rotation(), car->transform());
    if (!figure) return nullptr;
    // SeatDriver, WakePool and ReturnCarToPool find the figure by this name, so it must match
    // theirs.
    figure->SetName("NPC_Driver");
    figure->SetActive(false);
    return figure;
}

void TrafficSpawner::SeatDriver(GameObject* car) {
    // Each pooled car keeps its own figure, made with the pool and switched off while the car
    // waits in it, so a spawn makes nothing.
    Transform* figureT = car->transform()->Find("NPC_Driver");
    GameObject* figure = figureT ? figureT->gameObject() : MakeDriverFigure(car);
    if (!figure) return;
    Transform* seat = car->transform()->Find("DriverSeat");
    if (!seat) seat = car->transform();
    // The offsets are turned with the seat, so they mean up and forward as the seat sees them,
    // whichever way the car faces.
    const Vector3 at = seat->position() + seat->rotation() * Vector3{0, npcYOffset, npcZOffset};
    figure->transform()->SetPositionAndRotation(at, seat->rotation());
    figure->SetActive(true);
    if (auto* agent = figure->GetComponent<NavMeshAgent>()) {
        NavMeshHit hit;
        // With walkable ground within 5 m the figure is moved from the seat to that point before
        // its agent is enabled. Otherwise it stays at the seat with the agent off.
        if (NavMesh::SamplePosition(figure->transform()->position(), hit, 5, NavMesh::AllAreas)) {
            figure->transform()->SetPosition(hit.position);
            agent->Warp(hit.position);
            agent->SetEnabled(true);
        } else {
            agent->SetEnabled(false);
        }
    }
}

// Takes the car off the road in a fixed order: out of activeCars, AI parts off, body stilled,
// marker set, object off, then into the ring. A car that is null, being destroyed or already
// queued is left alone.
void TrafficSpawner::ReturnCarToPool(GameObject* car, ReturnReason why) {
    if (!car || car->IsDestroying()) return;
    auto* marker = car->GetComponent<TrafficPooledCar>();
    if (InQueue(car)) return;  // already back: a second return would queue it twice
    std::erase_if(activeCars, [car](const Ref<GameObject>& c) { return c.get() == car; });
    if (auto* nav = car->GetComponent<CarWaypointNavigator>()) nav->SetEnabled(false);
    if (auto* driver = car->GetComponent<CarNavigatorScript>()) driver->SetEnabled(false);
    if (Transform* figure = car->transform()->Find("NPC_Driver")) figure->gameObject()->SetActive(false);
    PutOnCarLayer(car);
    Still(car->GetComponent<Rigidbody>());
    // Must precede SetActive: OnDisable then sees the returning flag, clears it and stops. Without
    // it the marker would call back into this method before the car is in the ring.
    if (marker) marker->MarkPooled();
    if (car->activeSelf()) {
        car->SetActive(false);
    } else if (marker) {
        marker->returning = false;  // already off: no switch-off will come to clear the flag
    }
    car->transform()->SetParent(transform(), true);
    Enqueue(car);
    if (CarInteraction* ci = CarInteraction::Instance.get()) ci->RemoveCarFromList(car);
    (why == ReturnReason::Far ? returnedFar : why == ReturnReason::Stuck ? returnedStuck : returnedCulled)++;
}

// Measures how long each traffic car has stayed near one spot, then how many long-standing cars
// are bunched together.
void TrafficSpawner::TrackStanding() {
    const float dt = Time::deltaTime();
    standingNow = 0;
    longestStandNow = 0;
    markers_.clear();
    if (liveParts_.size() != activeCars.size()) liveParts_.resize(activeCars.size());
    for (size_t i = 0; i < activeCars.size(); ++i) {
        GameObject* c = activeCars[i].get();
        LiveParts& parts = liveParts_[i];
        // Erasing from activeCars shifts the later entries, so a slot is looked up again whenever
        // its car differs. Slots that still match skip the component searches.
        if (parts.car.get() != c) {
            parts.car = c;
            parts.marker = c ? c->GetComponent<TrafficPooledCar>() : nullptr;
            parts.route = c ? c->GetComponent<CarWaypointNavigator>() : nullptr;
        }
        if (!c || !c->activeInHierarchy()) continue;
        TrafficPooledCar* m = parts.marker.get();
        // A car the player took and left is a parked car now, not traffic standing in the road.
        if (!m || !parts.route) continue;
        const Vector3 p = c->transform()->position();
        // The anchor moves only once the car is over 0.4 m away from it, so jitter on the spot
        // counts as standing, while a slow crawl resets the clock every 0.4 m or so.
        if (FlatSqr(p, m->standAnchor) > 0.16f) {
            m->standAnchor = p;
            m->standTime = 0;
        } else {
            m->standTime += dt;
        }
        longestStandNow = std::max(longestStandNow, m->standTime);
        if (m->standTime > 10) markers_.push_back(m);
    }
    // The largest group of cars standing over 10 s within 20 m of one another's spot.
    for (const TrafficPooledCar* a : markers_) {
        int group = 0;
        // Each car counts itself, so a lone one makes a group of 1. For cars at 0, 15 and 30 m in
        // a line the middle one reaches both others and the result is 3.
        for (const TrafficPooledCar* b : markers_)
            if (FlatSqr(a->standAnchor, b->standAnchor) <= 400) ++group;
        standingNow = std::max(standingNow, group);
    }
    // These are raw pointers, so they mustn't outlast the frame in which the cars were checked.
    markers_.clear();
    standingMax = std::max(standingMax, standingNow);
    longestStand = std::max(longestStand, longestStandNow);
}

}  // namespace kd
