#pragma once
// Fills the city around the player with walking pedestrians from two fixed pools, one for the
// streets and one for the beach, and keeps the hand-placed standing bystanders switched on only
// near the player. City pedestrians appear on a footpath beside a road waypoint (or at hand-placed
// points) 25 to 100 m away and walk the road graph; beach pedestrians appear in small fanned
// groups at the beach points and patrol between them. A used point rests a few seconds.
//
// Both loops are timers in Update on scaled time (the spawn tick a whole spawnInterval after the
// first frame, the bystander check at once and then every staticCheckInterval), so a tick
// allocates nothing. The rest times are kept per index of each point list.
#include <vector>

#include "city/NpcPrefabInfo.h"
#include "platform/scene/Core.h"

namespace kd {

class TrafficSpawner;
class Waypoint;

class NPCSpawner : public Component {
public:
    static Ref<NPCSpawner> Instance;

    Ref<TrafficSpawner> trafficSpawner;
    Ref<Transform> playerTransform;
    std::vector<NpcPrefabInfo> cityNpcPrefabs, beachNpcPrefabs;
    Ref<Transform> beachSpawnPointsParent;
    bool useCityCustomSpawns = false;
    Ref<Transform> citySpawnPointsParent;
    std::vector<Ref<Transform>> staticNpcParents;
    bool includeInactiveStaticChildren = true;
    float staticEnableDistance = 120, staticDisableDistance = 160;
    float staticCheckInterval = 1.25f;
    float footpathOffset = 3;
    float maxSpawnPointSearchRadius = 5;
    float minSpawnDistance = 25, maxSpawnDistance = 100;
    float yHeightOffset = 0;
    int maxActiveCityNpcs = 20, maxActiveBeachNpcs = 10;
    float spawnInterval = 5;
    float npcWalkSpeed = 2;
    float disableMeshDistance = 75, despawnDistance = 150;
    float citySpawnReuseCooldown = 6;
    bool beachBurstSpawn = true;
    int beachBurstMin = 2, beachBurstMax = 4;
    float beachBurstAngleSpread = 140;
    float beachInitialYawJitter = 25;
    float beachSpawnReuseCooldown = 8;

    // Working state.
    std::vector<Ref<GameObject>> activeCityNpcs, activeBeachNpcs;
    std::vector<Ref<Waypoint>> cityWaypoints;
    std::vector<Ref<Transform>> beachSpawnPoints, cityCustomSpawns;
    std::vector<Ref<GameObject>> staticNpcs;
    float staticEnableSqr = 0, staticDisableSqr = 0;
    int footpathAreaMask = -1;

    // Counters of the run, for the report.
    int citySpawned = 0, beachSpawned = 0, returned = 0;

    void Awake() override;
    void Start() override;
    void Update() override;

    void ReturnNpcToPool(GameObject* npc);
    // One tick of each loop (what the timers run).
    void SpawnTick();
    void CullStatics();
    // The single spawns (each does nothing when its pool is empty or there is no player).
    bool SpawnCity();
    bool SpawnBeachGroup();
    bool SpawnBeachSingle();

    int cityPooled() const { return cityPool_.count; }
    int beachPooled() const { return beachPool_.count; }
    // The rest time of a point list's entry (for tests): -infinity when it never rested.
    float WaypointRestUntil(const Waypoint* w) const;
    float BeachPointRestUntil(const Transform* t) const;

private:
    struct Ring {
        std::vector<Ref<GameObject>> slots;
        int head = 0, count = 0;
        void Reset(size_t room);
        void Push(GameObject* g);
        GameObject* Pop();
        bool Contains(const GameObject* g) const;
    };
    void BuildPools();
    // Switches every pooled body on and off once at a point on the mesh (see the source).
    void WakePools();
    bool WakePoint(Vector3& at) const;
    void CollectStatics();
    // The point chosen among those within the band (reservoir over the ready ones, else the
    // soonest to end its rest); -1 for none. With allowResting false only ready points count.
    template <typename F>
    int ChoosePoint(int n, F&& positionOf, const std::vector<float>& restUntil, bool allowResting) const;
    bool Place(GameObject* npc, Vector3 nearPoint, Quaternion rotation, int areaMask);
    void StartWalker(GameObject* npc, Waypoint* start, bool beach);
    Waypoint* NearestWaypoint(Vector3 p) const;
    static bool Remove(std::vector<Ref<GameObject>>& list, const GameObject* g);

    bool duplicate_ = false;
    bool started_ = false;
    Ring cityPool_, beachPool_;
    std::vector<float> waypointRest_, beachRest_, customRest_;
    std::vector<int> shuffled_;
    Ref<Component> killReporter_;  // found once, handed to every pooled body
    float spawnTimer_ = 0, cullTimer_ = 0;
};

}  // namespace kd
