#pragma once
// The traffic pool and the road graph's one list. A fixed pool of traffic cars is made from
// templates on the first frame; every spawnInterval seconds up to maxSpawnPerTick pooled cars are
// placed on road waypoints in a ring around the player, handed to their two AI components, given
// a driver figure and registered with the vehicle lists so the player can take them. Cars come
// back through ReturnCarToPool: from their route follower (far, stuck) or from their pool marker
// when anything else switches them off (the vehicle culling).
#include <array>
#include <string>
#include <vector>

#include "city/CarPrefabInfo.h"
#include "platform/scene/Core.h"
#include "platform/scene/Layers.h"

namespace kd {

class CarWaypointNavigator;
class Collider;
class TrafficPooledCar;
class Waypoint;

class TrafficSpawner : public Component {
public:
    enum class ReturnReason { Far, Stuck, Culled };

    static Ref<TrafficSpawner> Instance;

    Ref<Transform> playerTransform;
    std::vector<CarPrefabInfo> carPrefabs;
    std::vector<Template> npcDriverPrefabs;
    float npcYOffset = 0, npcZOffset = 0;
    float minSpawnDistance = 120, maxSpawnDistance = 420;
    int maxActiveCars = 14;
    float spawnInterval = 2;
    int maxSpawnPerTick = 2;
    float carSpawnReuseCooldown = 10;
    float despawnDistance = 800;
    float disableMeshDistance = 650;
    float groundSnapUp = 4, groundSnapDown = 12;
    int groundMask = LayerMask::AllLayers;
    std::vector<Ref<Waypoint>> allSpawnWaypoints;

    // Derived and working state.
    float minSpawnSqr = 0, maxSpawnSqr = 0;
    // Live traffic cars (AI drivers scan it for a leader ahead); room for every car is kept.
    std::vector<Ref<GameObject>> activeCars;
    const std::vector<Ref<GameObject>>& ActiveCars() const { return activeCars; }
    int pooledCount() const { return poolCount_; }
    const std::vector<Ref<GameObject>>& poolStorage() const { return pool_; }

    // Counters for the report.
    int spawned = 0, returnedFar = 0, returnedStuck = 0, returnedCulled = 0, rerouted = 0;
    int standingNow = 0, standingMax = 0;
    float longestStandNow = 0, longestStand = 0;

    void Awake() override;
    void Start() override;
    void Update() override;

    // Clamps the settings to sound values and recomputes the squared distances.
    void ValidateSettings();
    // Fills allSpawnWaypoints from the scene when it is empty; the list a scene set stays as it
    // is. Safe to call more than once and by any taker before the spawner's own first frame;
    // once it holds nodes it never changes again.
    void EnsureWaypointList();
    bool TrySpawnOne();
    void ReturnCarToPool(GameObject* car, ReturnReason why = ReturnReason::Far);
    // One spawn tick (what the loop runs every spawnInterval seconds).
    void Tick();

private:
    void BuildPool();
    void WakePool();
    void Enqueue(GameObject* car);
    GameObject* Dequeue();
    bool InQueue(const GameObject* car) const;
    void SeatDriver(GameObject* car);
    GameObject* MakeDriverFigure(GameObject* car);
    void TrackStanding();

    bool duplicate_ = false;
    bool listBuilt_ = false;
    bool poolBuilt_ = false;
    bool loopRunning_ = false;
    float tickTimer_ = 0;
    float loopInterval_ = 2;
    std::vector<Ref<GameObject>> pool_;  // a ring of fixed size
    int poolHead_ = 0, poolCount_ = 0;
    std::vector<float> cooldownUntil_;  // by index in allSpawnWaypoints
    std::vector<int> candidates_, ready_;
    std::vector<TrafficPooledCar*> markers_;  // this frame's standing cars, kept for its storage
    // The parts of each live car the standing count reads, entry by entry of activeCars, found
    // again only where the list has changed since the last frame.
    struct LiveParts {
        Ref<GameObject> car;
        Ref<TrafficPooledCar> marker;
        Ref<CarWaypointNavigator> route;
    };
    std::vector<LiveParts> liveParts_;
    static std::array<Collider*, 16> overlapBuf_;
};

}  // namespace kd
