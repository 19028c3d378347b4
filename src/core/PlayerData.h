#pragma once
// The saved player record: wallet, kills, gun ownership and the player's pose with a
// ground-snapped safe copy of it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Math.h"
#include "platform/storage/Json.h"

namespace kd {

class GameManager;
class GroundProbe;
class Transform;

class PlayerData {
public:
    static constexpr float MIN_VALID_Y = -200.0f;
    static constexpr float ABS_POS_LIMIT = 20000.0f;
    static constexpr float GROUND_SNAP_UP = 60.0f;
    // How far above a saved point its floor may be found (a step, a kerb, a pose saved mid-jump).
    static constexpr float GROUND_SNAP_HEADROOM = 2.0f;
    static constexpr float GROUND_SNAP_DOWN = 200.0f;
    static constexpr float GROUND_OFFSET = 0.06f;

    int version = 3;
    int playerMoney = 0;
    int currentKills = 0;
    std::vector<float> position;
    std::vector<float> rotation;
    std::vector<float> safePosition;
    std::vector<float> safeRotation;
    bool gun1Owned = false;
    bool gun2Owned = false;
    bool gun3Owned = false;
    std::string sceneName;
    int64_t savedUnixTime = 0;

    PlayerData() = default;
    explicit PlayerData(const GameManager& hub);
    // Fills this record from the hub in place: once its lists hold their sizes, a capture
    // allocates nothing (the autosave's frame copies the state and nothing more).
    void Capture(const GameManager& hub);

    // Writes the record back into the hub and moves the player, snapped to the ground through the
    // hub's probe.
    void ApplyTo(GameManager& hub) const;

    Json ToJson() const;
    // Reads a record; a missing key keeps its default, a key of the wrong type gives false.
    static bool FromJson(const Json& j, PlayerData& out);

    // Pose checks and the ground snap. The snap asks `ground` (none: every snap misses), leaving
    // out the colliders under `ignoreRoot` (the player's own).
    static bool TryMakeSafePose(const GroundProbe* ground, const Transform* ignoreRoot, Vector3 pos, Quaternion rot,
                                Vector3& safePos, Quaternion& safeRot);
    static bool TrySnapToGround(const GroundProbe* ground, const Transform* ignoreRoot, Vector3 point,
                                Vector3& snapped);
    static bool IsPosSane(Vector3 p);
    static bool IsRotSane(Quaternion q);
    static bool IsFinite(float v);
    static bool IsFinite(Vector3 v);
    static bool IsFinite(Quaternion q);
};

}  // namespace kd
