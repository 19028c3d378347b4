#pragma once
// Places a cheat vehicle on free, grounded ground a few metres ahead of the player's view. The
// first spot is straight ahead; when a vehicle stands there, spots round that vehicle come next,
// then two rings of eight spots round the first one. The new vehicle joins the vehicle lists so
// that the player can get in.
#include <string>
#include <vector>

#include "platform/physics/PhysicsTypes.h"
#include "platform/scene/Core.h"

namespace kd {

class CheatRestrictionTracker;

class VehicleCheatSpawner : public Component {
public:
    enum class ResultStatus { Success = 0, Restricted = 1, Blocked = 2 };

    struct SpawnResult {
        ResultStatus status = ResultStatus::Success;
        std::string message;
        static SpawnResult Success() { return {ResultStatus::Success, {}}; }
        static SpawnResult Restricted(std::string m) { return {ResultStatus::Restricted, std::move(m)}; }
        static SpawnResult Blocked(std::string m) { return {ResultStatus::Blocked, std::move(m)}; }
    };

    Ref<Transform> player;
    Ref<Transform> cameraTransform;  // when set, the basis of position and facing
    Ref<CheatRestrictionTracker> restrictionTracker;

    std::string msgRestricted = "Cheats are not allowed here. Go outside.";
    std::string msgBlocked = "Spawn blocked.";
    float forwardDistance = 6;
    float rayStartHeight = 8;
    float groundUpOffset = 0.05f;
    int groundMask = LayerMask::AllLayers;
    int obstacleMask = LayerMask::AllLayers;
    Vector3 halfExtents{1.4f, 1.2f, 3};
    float centerUp = 1.2f;
    QueryTriggerInteraction clearanceTriggers = QueryTriggerInteraction::Collide;
    float tryStep = 2.5f;
    int rings = 2;
    bool tryAroundBlockingVehicle = true;
    float extraGap = 0.35f;
    float maxVehicleSearchRadius = 8;
    bool addToCarLists = true;
    bool addToEnterableCars = true;

    // Places the template; on success the new vehicle is lastSpawned().
    SpawnResult TrySpawn(const Template& vehicleTemplate);
    GameObject* lastSpawned() const { return lastSpawned_.get(); }
    // Every vehicle this spawner made, for the report (entries go empty as vehicles are destroyed).
    const std::vector<Ref<GameObject>>& spawned() const { return spawned_; }

    // The spots tried for the basis, in order (also used by TrySpawn).
    std::vector<Vector3> Candidates(Vector3 base, Vector3 fwd, Vector3 right, Quaternion rot) const;

private:
    void AddPushCandidates(std::vector<Vector3>& out, Vector3 base, Vector3 fwd, Vector3 right, Quaternion rot) const;
    bool GroundAt(Vector3 candidate, Vector3& spot) const;
    bool Free(Vector3 spot, Quaternion rot) const;
    void Register(GameObject* vehicle) const;
    Ref<GameObject> lastSpawned_;
    std::vector<Ref<GameObject>> spawned_;
};

}  // namespace kd
