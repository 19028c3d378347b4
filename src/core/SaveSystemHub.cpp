// Where the save system meets the game: the record built from the hub, written back into it,
// and the save of the hub's state. The rest of the save system (reading, verifying, keys, pose
// checks) stands without the game.
#include "core/GameManager.h"
#include "core/PlayerData.h"
#include "core/PlayerStateView.h"
#include "core/SaveSystem.h"
#include "platform/scene/Scene.h"
#include "platform/storage/Files.h"
#include "platform/storage/Identity.h"

namespace kd {
namespace {
// Into the list's own storage (assign keeps the capacity it has).
void Put(std::vector<float>& out, Vector3 v) { out.assign({v.x, v.y, v.z}); }
void Put(std::vector<float>& out, Quaternion q) { out.assign({q.x, q.y, q.z, q.w}); }
}  // namespace

PlayerData::PlayerData(const GameManager& hub) { Capture(hub); }

void PlayerData::Capture(const GameManager& hub) {
    version = 3;
    playerMoney = hub.playerMoney;
    currentKills = hub.currentkills;
    gun1Owned = hub.Gun1Owned;
    gun2Owned = hub.Gun2Owned;
    gun3Owned = hub.Gun3Owned;
    Vector3 p = hub.GetPlayerPosition();
    Quaternion r = hub.GetPlayerRotation();
    if (Transform* player = hub.playerGameObject.get())
        if (auto* ride = player->gameObject()->GetComponent<RideSavePose>()) ride->TryGetSavePose(p, r);
    Put(position, p);
    Put(rotation, r);
    Vector3 sp;
    Quaternion sr;
    if (TryMakeSafePose(hub.groundProbe, hub.playerGameObject.get(), p, r, sp, sr)) {
        Put(safePosition, sp);
        Put(safeRotation, sr);
    } else {
        Put(safePosition, p);
        Put(safeRotation, r);
    }
    sceneName = SceneManager::GetActiveScene().name();
    savedUnixTime = Identity::UnixSecondsNow();
}

void PlayerData::ApplyTo(GameManager& hub) const {
    hub.playerMoney = playerMoney;
    hub.currentkills = currentKills;
    hub.Gun1Owned = gun1Owned;
    hub.Gun2Owned = gun2Owned;
    hub.Gun3Owned = gun3Owned;
    Transform* player = hub.playerGameObject.get();
    if (!player) return;

    auto vec3 = [](const std::vector<float>& v, Vector3& out) {
        if (v.size() != 3) return false;
        out = {v[0], v[1], v[2]};
        return IsPosSane(out);
    };
    auto quat = [](const std::vector<float>& v, Quaternion& out) {
        if (v.size() != 4) return false;
        out = {v[0], v[1], v[2], v[3]};
        return IsRotSane(out);
    };
    Vector3 pos;
    if (!vec3(position, pos) && !vec3(safePosition, pos)) pos = player->position();
    Quaternion rot;
    if (!quat(rotation, rot) && !quat(safeRotation, rot)) rot = player->rotation();

    Vector3 snapped;
    if (TrySnapToGround(hub.groundProbe, player, pos, snapped)) {
        pos = snapped;
    } else if (pos.y < MIN_VALID_Y) {
        return;
    }
    // The quaternion is used as stored; the transform keeps a unit copy of it.
    player->SetPositionAndRotation(pos, rot);
}

void SaveSystem::SavePlayer(const GameManager* hub, int slot) {
    if (!hub) return;
    WriteRecord(PlayerData(*hub), slot);
}

}  // namespace kd
