/*
 * Sends police cars after the player while he is wanted, up to as many at once as the wanted
 * level, and takes cars and officers back when they are too far from him. Start fills the pools
 * and listens to the wanted level; Update then runs a timed check that leads through TrySpawnCar
 * and GetBestSpawnIndex to SpawnCar. A dispatched car stays in activePoliceCars and spawnedCars
 * until it converts, is wrecked or is returned for distance, and leaving the first list frees its
 * place for another. Officers come out through SpawnOfficerFromCar and go back through
 * ReturnOfficer.
 */
#include "police/PoliceManager.h"

#include <algorithm>
#include <limits>

#include "platform/physics/Physics.h"
#include "police/AICombat.h"
#include "police/PoliceAudio.h"
#include "police/PoliceCar.h"
#include "police/PoliceOfficer.h"
#include "police/WantedLevel.h"
#include "vehicles/CarInteraction.h"

namespace kd {

Ref<PoliceManager> PoliceManager::Instance;

namespace {

// Pool cars are named after their prefab with a suffix, so a prefab is matched by prefix: "Patrol"
// matches "Patrol_Pool_3".
bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void PoliceManager::Awake() {
    // The first manager to wake keeps the role; a later one destroys its own object and leaves
    // Instance alone.
    if (Instance && Instance.get() != this) {
        Destroy(gameObject());
        return;
    }
    Instance = this;
}

void PoliceManager::OnDestroy() {
    // The callback holds a bare this, so it must be removed before the manager goes. subscribedTo_
    // remembers the object that was subscribed to, which stays right even if wantedLevelScript is
    // pointed elsewhere later.
    if (WantedLevel* w = subscribedTo_.get()) w->OnLevelChanged.Unsubscribe(wantedToken_);
    subscribedTo_ = nullptr;
    // A duplicate destroyed in Awake also comes through here, and must not clear the Instance of
    // the manager that stays.
    if (Instance.get() == this) Instance = nullptr;
}

void PoliceManager::Start() {
    if (!player)
        if (GameObject* p = GameObject::FindWithTag("Player")) player = p->transform();
    if (!wantedLevelScript) wantedLevelScript = FindObjectOfType<WantedLevel>();
    // The spawn points have to be loaded before candidates_ is reserved from their number below.
    LoadSpawnPoints();
    InitPools();
    if (WantedLevel* w = wantedLevelScript.get()) {
        wantedToken_ = w->OnLevelChanged.Subscribe([this](int level) { OnWantedChanged(level); });
        subscribedTo_ = w;
    }
    candidates_.reserve(spawnPoints.size());
    activeOfficers.reserve(static_cast<size_t>(std::max(poolSize, 1)) * 2);
    activePoliceCars.reserve(static_cast<size_t>(std::max(poolSize, 1)) * 2);
    spawnedCars.reserve(static_cast<size_t>(std::max(poolSize, 1)) * 2);
    const float now = Time::time();
    nextCheckT_ = now + spawnCheckInterval;
    nextCleanupT_ = now + 2;
    // Update does nothing until this is set, so no check runs on empty pools or unset timers.
    started_ = true;
}

// Takes the direct children of the parent, in order. Without a parent the list stays empty,
// GetBestSpawnIndex answers -1 and no car is sent.
void PoliceManager::LoadSpawnPoints() {
    spawnPoints.clear();
    if (Transform* parent = spawnPointsParent.get())
        for (int i = 0; i < parent->childCount(); ++i) spawnPoints.emplace_back(parent->GetChild(i));
}

GameObject* PoliceManager::MakePoolInstance(const Template& prefab) {
    GameObject* car = Instantiate(prefab, transform());
    if (!car) return nullptr;
    // The number is the pool size before this car is added, so the first one ends in _Pool_0.
    // GetInactiveFromPool depends on the name beginning with the prefab's.
    car->SetName(prefab.name() + "_Pool_" + std::to_string(carPool.size()));
    car->SetActive(false);
    carPool.emplace_back(car);
    // Subscribed once, as it is made: a dispatch then makes nothing.
    if (PoliceCar* pc = car->GetComponent<PoliceCar>()) Subscribe(pc);
    return car;
}

void PoliceManager::Subscribe(PoliceCar* car) {
    // A non-zero token means the car is already subscribed. OnCarReady sets it back to 0, which
    // lets SpawnCar subscribe the car again without ever doubling the callback.
    if (car->dispatchSubscription) return;
    car->dispatchSubscription = car->onStopAndReady.Subscribe([this](PoliceCar* c) { OnCarReady(c); });
}

void PoliceManager::InitPools() {
    if (policeCarPrefabs.empty()) return;
    // The whole pool, twice its size (the most cars a scene life sends), is made now, with an
    // officer for each car, his ragdoll and his gun's impacts, all switched off: a chase then
    // makes nothing while it is played.
    const int cap = std::max(poolSize, 0) * 2;
    carPool.reserve(static_cast<size_t>(cap));
    officerPool.reserve(static_cast<size_t>(cap));
    ragdolls_.reserve(static_cast<size_t>(cap));
    // The prefabs take turns: with 3 prefabs and a cap of 8 they are used in the order 0, 1, 2, 0,
    // 1, 2, 0, 1.
    for (int i = 0; i < cap; ++i) MakePoolInstance(policeCarPrefabs[static_cast<size_t>(i) % policeCarPrefabs.size()]);
    // One officer is made per car, not per prefab, so that every car of the same kind can have its
    // officer out at once. A car without a valid officer prefab adds none.
    for (size_t i = 0; i < carPool.size(); ++i) {
        const PoliceCar* car = carPool[i] ? carPool[i]->GetComponent<PoliceCar>() : nullptr;
        if (!car || !car->assignedOfficerPrefab.valid()) continue;
        GameObject* officer = Instantiate(car->assignedOfficerPrefab, transform());
        if (!officer) continue;
        officer->SetActive(false);
        officerPool.emplace_back(officer);
        PoliceOfficer* o = officer->GetComponent<PoliceOfficer>();
        if (!o) continue;
        if (AICombat* gun = o->combat.get()) gun->PrepareImpacts();
        // A ragdoll of his own: taking one here would hand every officer the one the first made.
        if (o->ragdollPrefab.valid())
            if (GameObject* doll = MakeRagdoll(o->ragdollPrefab, transform()->position(), Quaternion::identity(),
                                               std::numeric_limits<float>::infinity()))
                doll->SetActive(false);
    }
}

// Without a wanted level script the level counts as 0, which means not wanted.
int PoliceManager::Level() const {
    const WantedLevel* w = wantedLevelScript.get();
    return w ? w->currentWantedLevel() : 0;
}

bool PoliceManager::IsWantedActive() const { return wantedLevelScript && Level() >= 1; }

void PoliceManager::Update() {
    if (!started_) return;
    const float now = Time::time();
    // The hold is ended before the check below, so a check falling in the same frame can already
    // send the next car.
    if (isSpawning && now >= spawnHoldUntil_) isSpawning = false;
    // The spawn loop: a check every spawnCheckInterval, after the attempt it started has ended.
    if (now >= nextCheckT_) {
        bool started = false;
        // At most one car goes out per check: at level 3 with one car active, the other two need
        // two checks.
        if (wantedLevelScript && Level() >= 1 && static_cast<int>(activePoliceCars.size()) < Level() && !isSpawning) {
            TrySpawnCar();
            started = isSpawning;
        }
        // The wait counts from the end of the hold when a car was tried. With an interval of 2 s
        // and now at 10, the next check is at 12.5 after an attempt and at 12 otherwise.
        nextCheckT_ = (started ? spawnHoldUntil_ : now) + spawnCheckInterval;
    }
    if (now >= nextCleanupT_) {
        nextCleanupT_ = now + 2;
        CleanupDistantPolice();
    }
    ExpireRagdolls(now);
}

// Expired dolls are only switched off, which is what makes them free for TakeRagdoll. One whose
// until is infinity never expires here.
void PoliceManager::ExpireRagdolls(float now) {
    for (Ragdoll& r : ragdolls_)
        if (GameObject* d = r.doll.get(); d && d->activeSelf() && now >= r.until) d->SetActive(false);
}

GameObject* PoliceManager::TakeRagdoll(const Template& prefab, Vector3 position, Quaternion rotation, float lifetime) {
    // A lifetime of 0 or less keeps the doll until something else switches it off.
    const float until = lifetime > 0 ? Time::time() + lifetime : std::numeric_limits<float>::infinity();
    for (Ragdoll& r : ragdolls_) {
        GameObject* d = r.doll.get();
        // A doll is free when it is switched off, and is matched by the exact prefab name, so a
        // pooled doll must not be renamed.
        if (!d || d->activeSelf() || d->name() != prefab.name()) continue;
        // The parts still lie as they did at the end of the last fall. They go back to their
        // recorded local poses while the doll is off, before the root is placed and switched on.
        for (const PartPose& p : r.parts) p.part->SetLocalPositionAndRotation(p.position, p.rotation);
        d->transform()->SetPositionAndRotation(position, rotation);
        d->SetActive(true);
        r.until = until;
        return d;
    }
    return MakeRagdoll(prefab, position, rotation, until);
}

GameObject* PoliceManager::MakeRagdoll(const Template& prefab, Vector3 position, Quaternion rotation, float until) {
    GameObject* d = Instantiate(prefab, position, rotation);
    if (!d) return nullptr;
    Ragdoll r{Ref<GameObject>(d), until, {}};
    Transform* root = d->transform();
    // The poses are recorded straight after the doll is made, before physics can move the parts.
    // Only direct children of the root are recorded, so deeper transforms are not restored on
    // reuse.
    for (int i = 0; i < root->childCount(); ++i) {
        Transform* part = root->GetChild(i);
        r.parts.push_back({part, part->localPosition(), part->localRotation()});
    }
    ragdolls_.push_back(std::move(r));
    return d;
}

// Skips the wait for the next timed check but still respects the hold after the last attempt and
// the limit set by the level.
void PoliceManager::SpawnImmediateForKill() {
    if (isSpawning || !wantedLevelScript) return;
    const int level = Level();
    if (level >= 1 && static_cast<int>(activePoliceCars.size()) < level) TrySpawnCar();
}

void PoliceManager::TrySpawnCar() {
    if (isSpawning) return;
    isSpawning = true;
    int level = Level();
    // Both callers here have already checked for a level of at least 1; called at level 0, this
    // allows a single car.
    if (level <= 0) level = 1;
    if (static_cast<int>(activePoliceCars.size()) < level) {
        const int sp = GetBestSpawnIndex();
        if (sp >= 0) {
            SpawnCar(sp);
            // isSpawning stays true for half a second and Update clears it, so two cars are not
            // sent in quick succession. When no spawn point is found it is cleared at once below.
            spawnHoldUntil_ = Time::time() + 0.5f;
            return;
        }
    }
    isSpawning = false;
}

bool PoliceManager::IsAreaClear(Vector3 position, float radius) const {
    // An empty mask turns the occupancy test off, and every point counts as clear.
    if (carOccupancyMask == 0) return true;
    return Physics::OverlapSphereNonAlloc(position, radius, overlap_, carOccupancyMask,
                                          QueryTriggerInteraction::Ignore) == 0;
}

// Tells whether a straight line from one unit above the player's position reaches the point
// unblocked and within playerMaxViewDistance. The direction he is looking in plays no part.
bool PoliceManager::IsVisible(Vector3 position) const {
    const Transform* p = player.get();
    if (!p) return false;
    const Vector3 origin = p->position() + Vector3::up();
    if ((position - p->position()).magnitude() > playerMaxViewDistance) return false;
    const Vector3 to = position - origin;
    const float d = to.magnitude();
    // Too short a distance would make the division by d below meaningless.
    if (d <= 0.001f) return false;
    // With an empty mask nothing can block the line, so the distance alone decides.
    if (playerVisibilityMask == 0) return true;
    return !Physics::Raycast(origin, to / d, d, playerVisibilityMask, QueryTriggerInteraction::Ignore);
}

int PoliceManager::GetNearestClearPoint() const {
    const Transform* p = player.get();
    if (!p) return -1;
    int best = -1;
    float bestD = Mathf::Infinity;
    for (size_t i = 0; i < spawnPoints.size(); ++i) {
        const Transform* sp = spawnPoints[i].get();
        if (!sp) continue;
        const float d = (sp->position() - p->position()).magnitude();
        // The distance tests come first, so the physics query runs only for points that would beat
        // the best so far.
        if (d < minSpawnDistance || d > maxSpawnDistance || d >= bestD) continue;
        if (!IsAreaClear(sp->position(), 7)) continue;
        best = static_cast<int>(i);
        bestD = d;
    }
    return best;
}

// Prefers clear points in the player's line of sight and takes them in turn; when there are none,
// it falls back to the nearest clear point, seen or not. Returns -1 when neither exists.
int PoliceManager::GetBestSpawnIndex() {
    const Transform* p = player.get();
    if (spawnPoints.empty() || !p) return -1;
    candidates_.clear();
    for (size_t i = 0; i < spawnPoints.size(); ++i) {
        const Transform* sp = spawnPoints[i].get();
        if (!sp) continue;
        const float d = (sp->position() - p->position()).magnitude();
        if (d < minSpawnDistance || d > maxSpawnDistance) continue;
        if (!IsAreaClear(sp->position(), 7) || !IsVisible(sp->position())) continue;
        candidates_.push_back({static_cast<int>(i), d});
    }
    if (candidates_.empty()) return GetNearestClearPoint();
    std::sort(candidates_.begin(), candidates_.end(),
              [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    const int n = static_cast<int>(candidates_.size());
    // rrPtr is a rank in the list sorted by distance, not a spawn point index, and the double
    // modulo keeps it in 0..n-1 even if negative. With 3 candidates and rrPtr at 4 this picks rank
    // 1, the second nearest, and leaves rrPtr at 5 % 3 = 2 for the next call.
    const int pick = candidates_[static_cast<size_t>(((rrPtr % n) + n) % n)].index;
    rrPtr = (rrPtr + 1) % n;
    return pick;
}

void PoliceManager::SpawnCar(int spIdx) {
    if (policeCarPrefabs.empty() || spIdx < 0 || spIdx >= static_cast<int>(spawnPoints.size())) return;
    const Template& prefab =
        policeCarPrefabs[static_cast<size_t>(Random::Range(0, static_cast<int>(policeCarPrefabs.size())))];
    if (!prefab.valid()) return;
    GameObject* car = GetInactiveFromPool(prefab);
    Transform* sp = spawnPoints[static_cast<size_t>(spIdx)].get();
    if (!car || !sp) return;
    // The car is placed while still switched off, so whatever runs on activation finds it at the
    // spawn point.
    car->transform()->SetPositionAndRotation(sp->position(), sp->rotation());
    car->SetActive(true);
    if (!IsPursuing(car)) activePoliceCars.emplace_back(car);
    if (!InSpawned(car)) spawnedCars.emplace_back(car);
    ++stats.dispatched;
    if (PoliceCar* pc = car->GetComponent<PoliceCar>()) {
        pc->manager = this;
        pc->player = player;
        Subscribe(pc);
        pc->ResetState();
        // The reset comes before initiateTravel is set, so it cannot undo the order to drive.
        pc->initiateTravel = true;
        // The newest car takes over the siren, and the one that had it fades out.
        SetPrimarySirenCar(pc);
    }
}

GameObject* PoliceManager::GetInactiveFromPool(const Template& prefab) {
    for (const Ref<GameObject>& ref : carPool) {
        GameObject* car = ref.get();
        // A converted car the vehicle culling switched off is an ordinary car now: never sent again.
        if (!car || car->activeSelf() || !StartsWith(car->name(), prefab.name()) || InSpawned(car)) continue;
        // Cars that have lost their PoliceCar behaviour, through conversion or as wrecks, stay in
        // carPool but cannot be dispatched.
        if (!car->GetComponent<PoliceCar>()) continue;
        return car;
    }
    // Converted and wrecked cars keep their entries, so this limits the cars made, not the cars
    // free: with a poolSize of 4 a ninth is refused.
    if (static_cast<int>(carPool.size()) < poolSize * 2) return MakePoolInstance(prefab);
    return nullptr;
}

void PoliceManager::SetPrimarySirenCar(PoliceCar* car) {
    // Naming the current primary again must not fade its own siren, hence the comparison. Passing
    // null only silences the old one.
    if (PoliceCar* old = primarySirenCar.get(); old && old != car) {
        old->isPrimarySiren = false;
        old->RequestSirenFadeOut(old->sirenFadeOutTime);
    }
    primarySirenCar = car;
    if (car) car->isPrimarySiren = true;
}

// Only ends the subscription. The car still counts against the wanted level until
// NotifyPoliceCarConverted or NotifyPoliceCarWrecked drops it.
void PoliceManager::OnCarReady(PoliceCar* car) {
    if (!car) return;
    car->onStopAndReady.Unsubscribe(car->dispatchSubscription);
    car->dispatchSubscription = 0;
}

// Takes the car out of the chase, so the next check may send a replacement. Its carPool entry
// remains.
void PoliceManager::NotifyPoliceCarConverted(PoliceCar* car) {
    if (!car) return;
    if (primarySirenCar.get() == car) {
        car->isPrimarySiren = false;
        car->RequestSirenFadeOut(car->sirenFadeOutTime);
        primarySirenCar = nullptr;
    }
    Drop(activePoliceCars, car->gameObject());
    Drop(spawnedCars, car->gameObject());
    ++stats.converted;
}

void PoliceManager::NotifyPoliceCarWrecked(PoliceCar* car) {
    if (!car) return;
    if (primarySirenCar.get() == car) primarySirenCar = nullptr;
    car->isPrimarySiren = false;
    Drop(activePoliceCars, car->gameObject());
    Drop(spawnedCars, car->gameObject());
    ++stats.wrecked;
}

void PoliceManager::SpawnOfficerFromCar(PoliceCar* car) {
    if (!car || !player || !car->assignedOfficerPrefab.valid()) return;
    GameObject* officer = TakePooledOfficer(car->assignedOfficerPrefab);
    // An officer made here because the pool had none joins officerPool when ReturnOfficer takes
    // him back.
    if (!officer) officer = Instantiate(car->assignedOfficerPrefab, transform());
    if (!officer) return;
    officer->SetActive(true);
    ++stats.officersMade;
    if (PoliceOfficer* o = officer->GetComponent<PoliceOfficer>()) {
        o->manager = this;
        o->target = player;
        o->initiateCombat = true;
        o->ResetState();
    }
    if (PoliceAudio* voice = officer->GetComponentInChildren<PoliceAudio>(true)) {
        voice->exitPlayed = false;  // a pooled officer speaks again as he gets out
        voice->PlayExitLineOnce();
    }
    bool listed = false;
    // A reused officer may still be listed, and a second entry would have him handled twice.
    for (const Ref<GameObject>& r : activeOfficers) listed = listed || r.get() == officer;
    if (!listed) activeOfficers.emplace_back(officer);
    if (CarInteraction* ci = CarInteraction::Instance.get()) ci->AddCarToList(car->gameObject());
}

void PoliceManager::OnWantedChanged(int level) {
    // Only the fall to 0 needs an answer here; a rise is picked up by the check in Update.
    // Officers and cars stay in their lists, and CleanupDistantPolice returns them by the calm
    // distance.
    if (level != 0) return;
    if (PoliceCar* primary = primarySirenCar.get()) {
        primary->isPrimarySiren = false;
        primary->RequestSirenFadeOut(primary->sirenFadeOutTime);
    }
    primarySirenCar = nullptr;
    for (const Ref<GameObject>& r : activeOfficers) {
        GameObject* g = r.get();
        if (!g) continue;
        if (PoliceOfficer* o = g->GetComponent<PoliceOfficer>()) {
            o->initiateCombat = false;
            if (AICombat* gun = o->combat.get()) gun->WeaponFireEnable = false;
        }
    }
    for (const Ref<GameObject>& r : activePoliceCars) {
        GameObject* g = r.get();
        if (!g) continue;
        if (PoliceCar* pc = g->GetComponent<PoliceCar>()) {
            pc->isPrimarySiren = false;
            pc->RequestSirenFadeOut(pc->sirenFadeOutTime);
        }
    }
}

void PoliceManager::CleanupDistantPolice() {
    const Transform* p = player.get();
    if (!p) return;
    const bool wanted = wantedLevelScript && Level() >= 1;
    // With a carDespawnDistance of 400 and a calmDespawnDistance of 150, a car 300 away is kept
    // while the player is wanted and returned once the level is 0.
    const float carD = wanted ? carDespawnDistance : calmDespawnDistance;
    const float officerD = wanted ? officerDespawnDistance : calmDespawnDistance;
    const Vector3 at = p->position();
    // The loop runs backwards because ReturnPoliceCar erases the car from this same list; the
    // entries still to be visited have lower indices and do not shift.
    for (size_t i = activePoliceCars.size(); i-- > 0;) {
        GameObject* car = activePoliceCars[i].get();
        if (!car) {
            activePoliceCars.erase(activePoliceCars.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if ((car->transform()->position() - at).magnitude() > carD) ReturnPoliceCar(car);
    }
    std::erase_if(spawnedCars, [](const Ref<GameObject>& r) { return !r; });
    for (size_t i = activeOfficers.size(); i-- > 0;) {
        GameObject* o = activeOfficers[i].get();
        if (!o) {
            activeOfficers.erase(activeOfficers.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        if ((o->transform()->position() - at).magnitude() > officerD) ReturnOfficer(o);
    }
}

void PoliceManager::ReturnPoliceCar(GameObject* car) {
    if (!car) return;
    Drop(activePoliceCars, car);
    Drop(spawnedCars, car);
    if (PoliceCar* pc = car->GetComponent<PoliceCar>()) {
        if (primarySirenCar.get() == pc) {
            pc->isPrimarySiren = false;
            pc->RequestSirenFadeOut(pc->sirenFadeOutTime);
            primarySirenCar = nullptr;
        }
        // The car is shut down while its object is still active, and only then switched off.
        pc->DisableCar();
    }
    car->SetActive(false);
    car->transform()->SetParent(transform(), true);
}

void PoliceManager::ReturnOfficer(GameObject* officer) {
    if (!officer) return;
    Drop(activeOfficers, officer);
    // An object without its PoliceOfficer could not be set up for another chase, so it is
    // destroyed instead of pooled.
    if (!officer->GetComponent<PoliceOfficer>()) {
        Destroy(officer);
        return;
    }
    officer->SetActive(false);
    officer->transform()->SetParent(transform(), true);
    // Officers from InitPools are already in the pool; a second entry for one would only lengthen
    // the search.
    bool pooled = false;
    for (const Ref<GameObject>& r : officerPool) pooled = pooled || r.get() == officer;
    if (!pooled) officerPool.emplace_back(officer);
}

GameObject* PoliceManager::TakePooledOfficer(const Template& prefab) {
    for (const Ref<GameObject>& r : officerPool) {
        GameObject* o = r.get();
        // Officers keep the name they were made with, unlike pool cars, so the whole name is
        // compared.
        if (o && !o->activeSelf() && o->name() == prefab.name()) return o;
    }
    return nullptr;
}

// Converted and wrecked cars have left activePoliceCars and do not count as nearby police. The
// distance itself is excluded: a car exactly that far away is not near.
bool PoliceManager::CheckForNearbyPolice(float distance) const {
    const Transform* p = player.get();
    if (!p) return false;
    const Vector3 at = p->position();
    for (const Ref<GameObject>& r : activePoliceCars)
        if (const GameObject* g = r.get(); g && (g->transform()->position() - at).magnitude() < distance) return true;
    for (const Ref<GameObject>& r : activeOfficers)
        if (const GameObject* g = r.get(); g && (g->transform()->position() - at).magnitude() < distance) return true;
    return false;
}

bool PoliceManager::IsPursuing(const GameObject* car) const {
    for (const Ref<GameObject>& r : activePoliceCars)
        if (r.get() == car) return true;
    return false;
}

bool PoliceManager::InSpawned(const GameObject* car) const {
    for (const Ref<GameObject>& r : spawnedCars)
        if (r.get() == car) return true;
    return false;
}

// Removes every entry for the object and changes nothing when it is not listed, so callers need
// not check first.
void PoliceManager::Drop(std::vector<Ref<GameObject>>& list, const GameObject* g) {
    std::erase_if(list, [g](const Ref<GameObject>& r) { return r.get() == g; });
}

}  // namespace kd
