/*
 * Keeps city and beach pedestrians appearing around the player by recycling bodies that are all
 * built at start. Start fills two ring-buffer pools, gathers the spawn points and wakes the bodies
 * once; Update then runs two countdowns, one switching static pedestrians on and off by distance,
 * the other attempting spawns. A spawn picks a point neither too near nor too far from the player,
 * pops a body, puts it on the navigation mesh, switches it on, hands it to its walker and records
 * it as active. ReturnNpcToPool is the way back, using the active lists to tell which pool a body
 * belongs to. Each list of points has a parallel list of times until which a point rests, matched
 * by index.
 */
#include "city/NPCSpawner.h"

#include <algorithm>
#include <cmath>

#include "city/KillReporter.h"
#include "city/NPCAudio.h"
#include "city/NPCNavigator.h"
#include "city/NPCWaypointNavigator.h"
#include "city/TrafficSpawner.h"
#include "city/Waypoint.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"

namespace kd {

Ref<NPCSpawner> NPCSpawner::Instance;

namespace {
// Far below any game time, so a point that has not been used yet passes the "rest <= now" test
// from the first frame.
constexpr float kNever = -1e30f;

float Sqr(float v) { return v * v; }

// Pedestrians keep off the carriageway: their "all areas" look-ups leave out the road.
int NoRoad() { return NavMesh::AllAreas & ~(1 << NavArea::Road); }
}  // namespace

// Empties the ring and fixes its capacity, which Push does not grow.
void NPCSpawner::Ring::Reset(size_t room) {
    slots.assign(room, Ref<GameObject>());
    head = count = 0;
}

// Adds at the tail, wrapping round: with 4 slots, head 3 and count 2, the used slots are 3 and 0
// and the new body goes to slot 1. A full ring ignores the body.
void NPCSpawner::Ring::Push(GameObject* g) {
    if (count >= static_cast<int>(slots.size())) return;
    slots[static_cast<size_t>((head + count) % static_cast<int>(slots.size()))] = g;
    ++count;
}

// Takes the body that has waited longest. Slots whose reference now reads null are dropped on the
// way, so a positive count does not promise a body and callers still have to check for null.
GameObject* NPCSpawner::Ring::Pop() {
    while (count > 0) {
        Ref<GameObject>& s = slots[static_cast<size_t>(head)];
        GameObject* g = s.get();
        s = nullptr;
        head = (head + 1) % static_cast<int>(slots.size());
        --count;
        if (g) return g;
    }
    return nullptr;
}

bool NPCSpawner::Ring::Contains(const GameObject* g) const {
    for (int i = 0; i < count; ++i)
        if (slots[static_cast<size_t>((head + i) % static_cast<int>(slots.size()))].get() == g) return true;
    return false;
}

void NPCSpawner::Awake() {
    // A second live spawner removes its own object and sets the flag that keeps Start from
    // building anything. An instance already being destroyed does not count, so a successor can
    // take its place.
    if (NPCSpawner* other = Instance.get(); other && other != this && !other->IsDestroying()) {
        duplicate_ = true;
        Destroy(gameObject());
        return;
    }
    Instance = this;
}

// The order matters: the kill reporter is found before BuildPools hands it to the bodies, and the
// waypoints are loaded before WakePools, which may need one as a place to wake them.
void NPCSpawner::Start() {
    if (duplicate_) return;
    started_ = true;
    killReporter_ = KillReporter::Find();
    BuildPools();
    const int footpath = NavMesh::GetAreaFromName("Footpath");
    // An area index becomes a one-bit mask, so index 3 gives 8. Without a footpath area the mask
    // admits every area.
    footpathAreaMask = footpath >= 0 ? (1 << footpath) : NavMesh::AllAreas;
    if (TrafficSpawner* t = trafficSpawner.get()) {
        t->EnsureWaypointList();
        cityWaypoints = t->allSpawnWaypoints;
    }
    // ChoosePoint indexes the rest times without a bounds check, so each of these lists must be
    // resized whenever its points change.
    waypointRest_.assign(cityWaypoints.size(), kNever);
    beachSpawnPoints.clear();
    if (Transform* p = beachSpawnPointsParent.get())
        for (Transform* c : p->children()) beachSpawnPoints.emplace_back(c);
    beachRest_.assign(beachSpawnPoints.size(), kNever);
    // Room for every beach point, so that filling the list for a group spawn does not allocate
    // during play.
    shuffled_.reserve(beachSpawnPoints.size());
    cityCustomSpawns.clear();
    if (useCityCustomSpawns)
        if (Transform* p = citySpawnPointsParent.get())
            for (Transform* c : p->children()) cityCustomSpawns.emplace_back(c);
    customRest_.assign(cityCustomSpawns.size(), kNever);
    WakePools();

    CollectStatics();
    staticEnableSqr = Sqr(staticEnableDistance);
    staticDisableSqr = Sqr(staticDisableDistance);
    // The opening pass uses the enable distance alone, so a static pedestrian between the two
    // distances starts switched off. Without a player they all keep the state they had.
    if (Transform* player = playerTransform.get()) {
        const Vector3 pp = player->position();
        for (const Ref<GameObject>& g : staticNpcs)
            if (g) g->SetActive((g->transform()->position() - pp).sqrMagnitude() <= staticEnableSqr);
    }
    // The first spawn waits a full interval, while the first static check runs on the next Update.
    spawnTimer_ = spawnInterval;
    cullTimer_ = 0;
}

void NPCSpawner::BuildPools() {
    auto build = [this](const std::vector<NpcPrefabInfo>& list, const char* kind, Ring& pool,
                        std::vector<Ref<GameObject>>& active) {
        // Capacity is the sum of the positive counts of usable prefabs, which is the most the loop
        // below can push, so no body is lost to a full ring. The active list reserves the same
        // amount and need not grow even with the whole pool out.
        int total = 0;
        for (const NpcPrefabInfo& e : list)
            if (e.prefab.valid() && e.count > 0) total += e.count;
        pool.Reset(static_cast<size_t>(std::max(total, 1)));
        active.reserve(static_cast<size_t>(std::max(total, 1)));
        for (const NpcPrefabInfo& e : list) {
            if (!e.prefab.valid()) continue;
            // Made switched off, so the pooled bodies wake where they are first placed.
            const Template::Builder& make = e.prefab.builder();
            const Template off(e.prefab.name(), [&make] {
                GameObject* g = make();
                if (g) g->SetActive(false);
                return g;
            });
            for (int i = 0; i < e.count; ++i) {
                GameObject* g = Instantiate(off, transform()->position(), transform()->rotation(), transform());
                if (!g) continue;
                g->SetName(e.npcType + "_" + kind + "_" + std::to_string(i));
                g->SetActive(false);
                // The references must be set while the body is still asleep, because WakePools
                // switches it on soon after.
                if (auto* body = g->GetComponent<NPCNavigator>())
                    body->Prepare(playerTransform.get(), killReporter_.get());
                if (auto* voice = g->GetComponent<NPCAudio>()) voice->player = playerTransform;
                pool.Push(g);
            }
        }
    };
    build(cityNpcPrefabs, "City", cityPool_, activeCityNpcs);
    build(beachNpcPrefabs, "Beach", beachPool_, activeBeachNpcs);
}

// Finds somewhere to wake the pooled bodies: the mesh within 50 of the player, else within 10 of
// the first waypoint that has mesh near it. False means a mesh exists but neither search touched
// it.
bool NPCSpawner::WakePoint(Vector3& at) const {
    if (!NavMesh::world()) {
        // No mesh: the agents are not placed, so anywhere will do.
        at = transform()->position();
        return true;
    }
    NavMeshHit hit;
    if (Transform* player = playerTransform.get())
        if (NavMesh::SamplePosition(player->position(), hit, 50, NoRoad())) {
            at = hit.position;
            return true;
        }
    for (const Ref<Waypoint>& w : cityWaypoints)
        if (Waypoint* wp = w.get(); wp && NavMesh::SamplePosition(wp->transform()->position(), hit, 10, NoRoad())) {
            at = hit.position;
            return true;
        }
    return false;
}

void NPCSpawner::WakePools() {
    // Each pooled body is switched on once, on the mesh, and off again before any frame of its
    // own: its components wake, find their parts and size their lists, and its animator binds,
    // now rather than on the body's first spawn in the middle of play. Nothing steps in between,
    // so it leaves nothing behind. With no point on the mesh to wake them at, they wake on their
    // first spawn instead.
    Vector3 at;
    if (!WakePoint(at)) return;
    // Walks the rings in place instead of popping, so the queue order is unchanged afterwards.
    for (Ring* pool : {&cityPool_, &beachPool_})
        for (int i = 0; i < pool->count; ++i) {
            GameObject* g =
                pool->slots[static_cast<size_t>((pool->head + i) % static_cast<int>(pool->slots.size()))].get();
            if (!g || g->activeSelf()) continue;
            Transform* t = g->transform();
            const Vector3 was = t->position();
            const Quaternion turned = t->rotation();
            // The move comes before the switch-on so that the body's agent starts on the mesh; the
            // old pose is put back once it is off again.
            t->SetPosition(at);
            g->SetActive(true);
            g->SetActive(false);
            t->SetPositionAndRotation(was, turned);
        }
}

// Gathers the children of each parent with an explicit stack. The flag decides depth: when off,
// only direct children are listed; when on, every descendant is, and each is then switched on its
// own. Children are listed whether active or not, and the parents themselves are not added by
// their own entry.
void NPCSpawner::CollectStatics() {
    staticNpcs.clear();
    std::vector<Transform*> stack;
    for (const Ref<Transform>& g : staticNpcParents)
        if (g) stack.push_back(g.get());
    while (!stack.empty()) {
        Transform* t = stack.back();
        stack.pop_back();
        for (Transform* c : t->children()) {
            staticNpcs.emplace_back(c->gameObject());
            if (includeInactiveStaticChildren) stack.push_back(c);
        }
    }
}

void NPCSpawner::Update() {
    if (!started_) return;
    const float dt = Time::deltaTime();
    if (!staticNpcs.empty()) {
        cullTimer_ -= dt;
        if (cullTimer_ <= 0) {
            // The floor of 0.2 s keeps a zero or tiny interval from checking every static each
            // frame.
            cullTimer_ = std::max(staticCheckInterval, 0.2f);
            CullStatics();
        }
    }
    spawnTimer_ -= dt;
    if (spawnTimer_ <= 0) {
        // The timer restarts from the full interval and carries no remainder, so one long frame
        // gives a single tick, not several.
        spawnTimer_ = spawnInterval;
        SpawnTick();
    }
}

// Two distances keep a pedestrian at the edge from flickering: with 40 to enable and 50 to
// disable, one at 45 stays as it is, whichever state that is. Both are compared as squares to
// avoid a root for each.
void NPCSpawner::CullStatics() {
    Transform* player = playerTransform.get();
    if (!player) return;
    const Vector3 pp = player->position();
    for (const Ref<GameObject>& ref : staticNpcs) {
        GameObject* g = ref.get();
        if (!g) continue;
        const float s = (g->transform()->position() - pp).sqrMagnitude();
        if (!g->activeSelf() && s <= staticEnableSqr)
            g->SetActive(true);
        else if (g->activeSelf() && s >= staticDisableSqr)
            g->SetActive(false);
    }
}

// Makes at most one city attempt and one beach attempt. Their results are ignored, since a failed
// attempt simply gets another chance at the next tick.
void NPCSpawner::SpawnTick() {
    if (static_cast<int>(activeCityNpcs.size()) < maxActiveCityNpcs && cityPool_.count > 0) SpawnCity();
    if (static_cast<int>(activeBeachNpcs.size()) < maxActiveBeachNpcs && beachPool_.count > 0 &&
        !beachSpawnPoints.empty()) {
        if (beachBurstSpawn)
            SpawnBeachGroup();
        else
            SpawnBeachSingle();
    }
}

// Picks a random rested point between the minimum and maximum spawn distance from the player in
// one pass, without building a list. If all points in range are resting, allowResting yields the
// one that will be ready soonest, which makes the cool-down a preference and not a block. Returns
// -1 without a player or with no point in range; positionOf returns false to skip a lost point.
template <typename F>
int NPCSpawner::ChoosePoint(int n, F&& positionOf, const std::vector<float>& restUntil, bool allowResting) const {
    Transform* player = playerTransform.get();
    if (!player) return -1;
    const Vector3 pp = player->position();
    const float lo = Sqr(minSpawnDistance), hi = Sqr(maxSpawnDistance), now = Time::time();
    int chosen = -1, readyCount = 0, soonest = -1;
    float soonestT = 0;
    for (int i = 0; i < n; ++i) {
        Vector3 p;
        if (!positionOf(i, p)) continue;
        const float s = (p - pp).sqrMagnitude();
        if (s < lo || s > hi) continue;
        const float rest = restUntil[static_cast<size_t>(i)];
        if (rest <= now) {
            ++readyCount;
            // The nth ready point replaces the choice with chance 1/n, which leaves all equally
            // likely: of three, the first survives with 1/2 times 2/3, the second with 1/2 times
            // 2/3, and the third wins with 1/3.
            if (Random::Range(0, readyCount) == 0) chosen = i;
        } else if (soonest < 0 || rest < soonestT) {
            soonest = i;
            soonestT = rest;
        }
    }
    if (chosen >= 0) return chosen;
    return allowResting ? soonest : -1;
}

// Moves the body to the nearest permitted mesh position and switches it on. On failure nothing
// about the body has changed and the caller must give it back to its pool.
bool NPCSpawner::Place(GameObject* npc, Vector3 nearPoint, Quaternion rotation, int areaMask) {
    NavMeshHit hit;
    if (!NavMesh::SamplePosition(nearPoint, hit, maxSpawnPointSearchRadius, areaMask)) return false;
    const Vector3 at = hit.position + Vector3{0, yHeightOffset, 0};
    npc->transform()->SetPositionAndRotation(at, rotation);
    // An agent that is already enabled is warped too, so that its own position agrees with the
    // transform.
    if (auto* agent = npc->GetComponent<NavMeshAgent>(); agent && agent->enabled()) agent->Warp(at);
    npc->SetActive(true);
    return true;
}

// Nearest in a straight line, not by walking distance. Null only when no waypoint is left.
Waypoint* NPCSpawner::NearestWaypoint(Vector3 p) const {
    Waypoint* best = nullptr;
    float bestS = 0;
    for (const Ref<Waypoint>& w : cityWaypoints) {
        Waypoint* wp = w.get();
        if (!wp) continue;
        const float s = (wp->transform()->position() - p).sqrMagnitude();
        if (!best || s < bestS) {
            best = wp;
            bestS = s;
        }
    }
    return best;
}

// Runs after the body is switched on and placed. A body without a walker is skipped here but still
// counts as active for its spawner.
void NPCSpawner::StartWalker(GameObject* npc, Waypoint* start, bool beach) {
    if (auto* walker = npc->GetComponent<NPCWaypointNavigator>())
        walker->Initialize(start, playerTransform.get(), cityWaypoints, npcWalkSpeed, despawnDistance,
                           disableMeshDistance, beach);
}

// Custom points, when enabled and present, replace the waypoints entirely: a failure among them
// ends the attempt and does not fall through to the waypoints.
bool NPCSpawner::SpawnCity() {
    if (cityPool_.count == 0 || !playerTransform) return false;
    const float now = Time::time();
    if (useCityCustomSpawns && !cityCustomSpawns.empty()) {
        const int k = ChoosePoint(
            static_cast<int>(cityCustomSpawns.size()),
            [this](int i, Vector3& p) {
                Transform* t = cityCustomSpawns[static_cast<size_t>(i)].get();
                if (t) p = t->position();
                return t != nullptr;
            },
            customRest_, true);
        if (k < 0) return false;
        Transform* point = cityCustomSpawns[static_cast<size_t>(k)].get();
        // Popped only after a point is known, so an attempt with no point in range leaves the pool
        // untouched.
        GameObject* npc = cityPool_.Pop();
        if (!npc) return false;
        if (!Place(npc, point->position(), point->rotation(), NoRoad())) {
            npc->SetActive(false);
            cityPool_.Push(npc);
            return false;
        }
        StartWalker(npc, NearestWaypoint(npc->transform()->position()), false);
        activeCityNpcs.emplace_back(npc);
        // The rest begins only after a successful spawn, so a point that failed to place anyone
        // stays available.
        customRest_[static_cast<size_t>(k)] = now + std::max(citySpawnReuseCooldown, 0.05f);
        ++citySpawned;
        return true;
    }
    if (cityWaypoints.empty()) return false;
    const int k = ChoosePoint(
        static_cast<int>(cityWaypoints.size()),
        [this](int i, Vector3& p) {
            Waypoint* w = cityWaypoints[static_cast<size_t>(i)].get();
            if (w) p = w->transform()->position();
            return w != nullptr;
        },
        waypointRest_, true);
    if (k < 0) return false;
    Waypoint* wp = cityWaypoints[static_cast<size_t>(k)].get();
    GameObject* npc = cityPool_.Pop();
    if (!npc) return false;
    Transform* wt = wp->transform();
    // Steps sideways off the waypoint, to its right or left with even chance, towards the
    // pavement.
    const float side = Random::value() > 0.5f ? 1.0f : -1.0f;
    const Vector3 candidate = wt->position() + wt->right() * (footpathOffset * side);
    NavMeshHit hit;
    // The footpath is tried first; only if none is within reach does any area except the road
    // serve.
    bool found = NavMesh::SamplePosition(candidate, hit, maxSpawnPointSearchRadius, footpathAreaMask);
    if (!found) found = NavMesh::SamplePosition(candidate, hit, maxSpawnPointSearchRadius, NoRoad());
    if (!found) {
        npc->SetActive(false);
        cityPool_.Push(npc);
        return false;
    }
    Vector3 facing = wt->forward();
    // Faces a randomly chosen next waypoint, flattened to the ground. This choice sets the facing
    // only, as the walker is given wp itself as its start.
    if (Waypoint* next = wp->GetRandomNextWaypoint()) {
        Vector3 d = next->transform()->position() - wt->position();
        d.y = 0;
        if (d.sqrMagnitude() > 0.0001f) facing = d;
    }
    facing.y = 0;
    // A direction of almost no length cannot be turned into a rotation, so the waypoint's own
    // rotation stands in.
    const Quaternion rot =
        facing.sqrMagnitude() > 0.0001f ? Quaternion::LookRotation(facing.normalized(), Vector3::up()) : wt->rotation();
    const Vector3 at = hit.position + Vector3{0, yHeightOffset, 0};
    npc->transform()->SetPositionAndRotation(at, rot);
    if (auto* agent = npc->GetComponent<NavMeshAgent>(); agent && agent->enabled()) agent->Warp(at);
    npc->SetActive(true);
    StartWalker(npc, wp, false);
    activeCityNpcs.emplace_back(npc);
    waypointRest_[static_cast<size_t>(k)] = now + std::max(citySpawnReuseCooldown, 0.05f);
    ++citySpawned;
    return true;
}

// Places several bodies at once, each at a different point. Unlike the single spawn it leaves out
// resting points altogether, so it does nothing while every point in range rests.
bool NPCSpawner::SpawnBeachGroup() {
    if (beachPool_.count == 0 || !playerTransform) return false;
    Transform* player = playerTransform.get();
    const Vector3 pp = player->position();
    const float lo = Sqr(minSpawnDistance), hi = Sqr(maxSpawnDistance), now = Time::time();
    shuffled_.clear();
    for (size_t i = 0; i < beachSpawnPoints.size(); ++i) {
        Transform* t = beachSpawnPoints[i].get();
        if (!t) continue;
        const float s = (t->position() - pp).sqrMagnitude();
        if (s < lo || s > hi || beachRest_[i] > now) continue;
        shuffled_.push_back(static_cast<int>(i));
    }
    if (shuffled_.empty()) return false;
    // The upper bound of Range is exclusive, hence the + 1. The size is then cut to the room left
    // under the beach limit and to the pool: a draw of 6 with 2 places free becomes 2.
    int n = std::clamp(Random::Range(beachBurstMin, beachBurstMax + 1), 1, 16);
    n = std::min({n, maxActiveBeachNpcs - static_cast<int>(activeBeachNpcs.size()), beachPool_.count});
    if (n <= 0) return false;
    // A full shuffle, so the first n entries are n distinct points chosen at random.
    for (int i = static_cast<int>(shuffled_.size()) - 1; i >= 1; --i)
        std::swap(shuffled_[static_cast<size_t>(i)], shuffled_[static_cast<size_t>(Random::Range(0, i + 1))]);
    n = std::min(n, static_cast<int>(shuffled_.size()));
    bool any = false;
    for (int k = 0; k < n; ++k) {
        const size_t pi = static_cast<size_t>(shuffled_[static_cast<size_t>(k)]);
        Transform* point = beachSpawnPoints[pi].get();
        // Fans the group out evenly: a spread of 60 with three bodies gives turns of -30, 0 and 30
        // degrees from each point's own rotation, before jitter.
        const float f = n > 1 ? static_cast<float>(k) / static_cast<float>(std::max(n - 1, 1)) : 0.0f;
        const float turn = beachBurstAngleSpread * f - beachBurstAngleSpread * 0.5f +
                           Random::Range(-beachInitialYawJitter, beachInitialYawJitter);
        const Quaternion rot = Quaternion::AngleAxis(turn, Vector3::up()) * point->rotation();
        GameObject* npc = beachPool_.Pop();
        // An empty pool ends the group, while a failed placement below costs only that point. The
        // failed point is not replaced, so the group can come out smaller than n.
        if (!npc) break;
        if (!Place(npc, point->position(), rot, NoRoad())) {
            npc->SetActive(false);
            beachPool_.Push(npc);
            continue;
        }
        StartWalker(npc, NearestWaypoint(npc->transform()->position()), true);
        activeBeachNpcs.emplace_back(npc);
        beachRest_[pi] = now + std::max(beachSpawnReuseCooldown, 0.1f);
        ++beachSpawned;
        any = true;
    }
    return any;
}

// One body at one point, with jitter but no fan. It accepts a resting point when no other is in
// range.
bool NPCSpawner::SpawnBeachSingle() {
    if (beachPool_.count == 0 || !playerTransform) return false;
    const int k = ChoosePoint(
        static_cast<int>(beachSpawnPoints.size()),
        [this](int i, Vector3& p) {
            Transform* t = beachSpawnPoints[static_cast<size_t>(i)].get();
            if (t) p = t->position();
            return t != nullptr;
        },
        beachRest_, true);
    if (k < 0) return false;
    Transform* point = beachSpawnPoints[static_cast<size_t>(k)].get();
    GameObject* npc = beachPool_.Pop();
    if (!npc) return false;
    const Quaternion rot =
        Quaternion::AngleAxis(Random::Range(-beachInitialYawJitter, beachInitialYawJitter), Vector3::up()) *
        point->rotation();
    if (!Place(npc, point->position(), rot, NoRoad())) {
        npc->SetActive(false);
        beachPool_.Push(npc);
        return false;
    }
    StartWalker(npc, NearestWaypoint(npc->transform()->position()), true);
    activeBeachNpcs.emplace_back(npc);
    beachRest_[static_cast<size_t>(k)] = Time::time() + std::max(beachSpawnReuseCooldown, 0.1f);
    ++beachSpawned;
    return true;
}

// Fills the gap with the last entry, so removal moves nothing else but does not keep the order.
// Code looping over the list must allow for that.
bool NPCSpawner::Remove(std::vector<Ref<GameObject>>& list, const GameObject* g) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == g) {
            list[i] = list.back();
            list.pop_back();
            return true;
        }
    return false;
}

// Membership of an active list decides the pool. A body in neither is switched off but not queued,
// so returning the same one twice cannot put it in a pool twice. The returned counter still rises
// for every non-null call.
void NPCSpawner::ReturnNpcToPool(GameObject* npc) {
    if (!npc) return;
    ++returned;
    if (Remove(activeCityNpcs, npc)) {
        npc->SetActive(false);
        if (!cityPool_.Contains(npc)) cityPool_.Push(npc);
    } else if (Remove(activeBeachNpcs, npc)) {
        npc->SetActive(false);
        if (!beachPool_.Contains(npc)) beachPool_.Push(npc);
    } else {
        npc->SetActive(false);
    }
}

// An unknown waypoint and one not yet used give the same answer, kNever.
float NPCSpawner::WaypointRestUntil(const Waypoint* w) const {
    for (size_t i = 0; i < cityWaypoints.size() && i < waypointRest_.size(); ++i)
        if (cityWaypoints[i].get() == w) return waypointRest_[i];
    return kNever;
}

float NPCSpawner::BeachPointRestUntil(const Transform* t) const {
    for (size_t i = 0; i < beachSpawnPoints.size() && i < beachRest_.size(); ++i)
        if (beachSpawnPoints[i].get() == t) return beachRest_[i];
    return kNever;
}

}  // namespace kd
