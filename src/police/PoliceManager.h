#pragma once
// The city's police dispatcher: keeps as many police cars pursuing the player as there are wanted
// stars, taking them from a pool and placing them at spawn points in a band around the player
// that are free of cars and in view. The car dispatched last sounds its siren. A car that has
// stopped and turned into an ordinary car gets its officer here and joins the vehicle lists. A
// cleanup every 2 s returns far cars and removes far officers (nearer once the level is 0), and
// the stand-down at level 0 silences the sirens and disarms the officers.
//
// The loops run as timers in Update on scaled time (a pause stops them).
#include <array>
#include <vector>

#include "platform/scene/Core.h"

namespace kd {

class Collider;
class PoliceCar;
class WantedLevel;

class PoliceManager : public Component {
public:
    static Ref<PoliceManager> Instance;

    Ref<Transform> player;
    Ref<WantedLevel> wantedLevelScript;
    int carOccupancyMask = 0;
    int playerVisibilityMask = 0;
    std::vector<Template> policeCarPrefabs;
    Ref<Transform> spawnPointsParent;
    float spawnCheckInterval = 3;
    float minSpawnDistance = 120;
    float maxSpawnDistance = 250;
    float playerMaxViewDistance = 300;
    float carDespawnDistance = 350;
    float officerDespawnDistance = 280;
    float calmDespawnDistance = 100;
    int poolSize = 6;
    std::vector<Ref<Transform>> spawnPoints;
    std::vector<Ref<GameObject>> carPool;
    std::vector<Ref<GameObject>> activeOfficers;
    std::vector<Ref<GameObject>> activePoliceCars;
    std::vector<Ref<GameObject>> spawnedCars;
    // Officers sent home (far away, or some seconds after they fell) wait here switched off for
    // the next car that lets one out, so a chase makes each officer once.
    std::vector<Ref<GameObject>> officerPool;
    Ref<PoliceCar> primarySirenCar;
    int rrPtr = 0;
    bool isSpawning = false;

    // What the police did this scene life (the report's figures).
    struct Stats {
        int dispatched = 0;
        int converted = 0;
        int wrecked = 0;
        int officersMade = 0;
        int exitLines = 0;
        int shotsFired = 0, shotsPlayer = 0, shotsNpc = 0, shotsVehicle = 0, shotsSilent = 0;
    } stats;

    // A fallen officer's ragdoll, placed and switched on: one whose time has run out if there is
    // one, else a new one. It is switched off `lifetime` scaled seconds later (kept when <= 0).
    GameObject* TakeRagdoll(const Template& prefab, Vector3 position, Quaternion rotation, float lifetime);
    // The ragdolls made so far (the pool's, and any made when all were lying).
    int ragdollsMade() const { return static_cast<int>(ragdolls_.size()); }

    bool IsWantedActive() const;
    void SpawnImmediateForKill();
    bool CheckForNearbyPolice(float distance) const;
    void NotifyPoliceCarConverted(PoliceCar* car);
    // A pursuer burning or blown up: no longer pursuing, never sent again.
    void NotifyPoliceCarWrecked(PoliceCar* car);
    void SpawnOfficerFromCar(PoliceCar* car);
    void ReturnPoliceCar(GameObject* car);
    void ReturnOfficer(GameObject* officer);

    // The spawn point for the next car, or -1.
    int GetBestSpawnIndex();
    // The nearest in-band point that is clear, visibility not tested; -1 when none.
    int GetNearestClearPoint() const;
    bool IsVisible(Vector3 position) const;
    bool IsAreaClear(Vector3 position, float radius) const;
    void CleanupDistantPolice();
    // Places a car at the spawn point (nothing when no pool instance is free).
    void SpawnCar(int spIdx);
    GameObject* GetInactiveFromPool(const Template& prefab);
    void SetPrimarySirenCar(PoliceCar* car);
    bool IsPursuing(const GameObject* car) const;
    bool InSpawned(const GameObject* car) const;
    // The wanted level, 0 without one.
    int Level() const;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void LoadSpawnPoints();
    void InitPools();
    void OnWantedChanged(int level);
    void OnCarReady(PoliceCar* car);
    // One spawn attempt: at most one car; holds isSpawning 0.5 s after a car was placed.
    void TrySpawnCar();
    static void Drop(std::vector<Ref<GameObject>>& list, const GameObject* g);
    GameObject* MakePoolInstance(const Template& prefab);
    // Dispatch's subscription to the car's stop (once per car).
    void Subscribe(PoliceCar* car);
    // A switched-off officer made from the template, or nullptr.
    GameObject* TakePooledOfficer(const Template& prefab);

    struct Candidate {
        int index;
        float distance;
    };
    std::vector<Candidate> candidates_;
    struct PartPose {
        Transform* part;
        Vector3 position;
        Quaternion rotation;
    };
    struct Ragdoll {
        Ref<GameObject> doll;
        float until = 0;              // switched off then; infinity while kept
        std::vector<PartPose> parts;  // its parts' poses as made, put back before each use
    };
    std::vector<Ragdoll> ragdolls_;
    void ExpireRagdolls(float now);
    // A new ragdoll, kept in the pool, switched on until `until`.
    GameObject* MakeRagdoll(const Template& prefab, Vector3 position, Quaternion rotation, float until);
    mutable std::array<Collider*, 16> overlap_{};
    EventToken wantedToken_{};
    Ref<WantedLevel> subscribedTo_;
    float nextCheckT_ = 0;
    float nextCleanupT_ = 0;
    float spawnHoldUntil_ = 0;
    bool started_ = false;
};

}  // namespace kd
