/*
 * Converts the record to and from JSON and decides whether a pose can be used. ToJson writes each
 * field under the key that FromJson looks up. FromJson fills a local record and hands it over only
 * when all keys pass, so refused input leaves the caller's record untouched. TryMakeSafePose wants
 * finite numbers, then prefers a point snapped to the ground and falls back on the given position.
 */
#include "core/PlayerData.h"

#include <bit>
#include <cstring>
#include <limits>

#include "core/GroundProbe.h"

namespace kd {
namespace {
Json FloatArray(const std::vector<float>& v) {
    Json a = Json::array();
    for (float f : v) a.push_back(JsonFloat(f));
    return a;
}
// Any array length is accepted, even zero, so the count must be checked before indexing. On
// failure, out may hold the elements read so far.
bool ReadFloats(const Json& j, std::vector<float>& out) {
    if (!j.is_array()) return false;
    out.clear();
    for (auto& e : j) {
        float f = 0;
        if (!JsonGetFloat(e, f)) return false;
        out.push_back(f);
    }
    return true;
}
}  // namespace

// An exponent with all eight bits set means infinity or NaN. 1.0f has exponent 127 and passes;
// infinity has 255 and fails. Testing the bits also works under compiler options that assume NaN
// never occurs.
bool PlayerData::IsFinite(float v) {
    uint32_t bits = std::bit_cast<uint32_t>(v);
    return ((bits >> 23) & 0xFF) != 0xFF;
}
bool PlayerData::IsFinite(Vector3 v) { return IsFinite(v.x) && IsFinite(v.y) && IsFinite(v.z); }
bool PlayerData::IsFinite(Quaternion q) { return IsFinite(q.x) && IsFinite(q.y) && IsFinite(q.z) && IsFinite(q.w); }

// Height has a tighter lower bound than the other axes: y may run from -200 to 20000, so -250
// fails although it lies within the absolute limit.
bool PlayerData::IsPosSane(Vector3 p) {
    return IsFinite(p) && Mathf::Abs(p.x) <= ABS_POS_LIMIT && Mathf::Abs(p.y) <= ABS_POS_LIMIT &&
           Mathf::Abs(p.z) <= ABS_POS_LIMIT && p.y >= MIN_VALID_Y;
}

// Compares the squared length, so the shortest accepted length is 0.01. This refuses the all-zero
// quaternion, which describes no rotation.
bool PlayerData::IsRotSane(Quaternion q) {
    return IsFinite(q) && q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w >= 0.0001f;
}

bool PlayerData::TrySnapToGround(const GroundProbe* ground, const Transform* ignoreRoot, Vector3 point,
                                 Vector3& snapped) {
    // On a miss the caller gets the unchanged point back.
    snapped = point;
    if (!ground) return false;
    // The point stands on its floor: the highest surface at most GROUND_SNAP_HEADROOM above it,
    // so a street under the metro viaduct or a bridge stays the street. Only with nothing there
    // (the point sank under the ground) the first surface from high above.
    Vector3 hit;
    // For a point at y 10, the first cast runs from 12 down to -190 and so starts beneath a deck
    // at 18. The second runs from 70 to the same -190.
    Vector3 near = point + Vector3::up() * GROUND_SNAP_HEADROOM;
    if (!ground->CastDown(near, GROUND_SNAP_HEADROOM + GROUND_SNAP_DOWN, ignoreRoot, hit)) {
        Vector3 high = point + Vector3::up() * GROUND_SNAP_UP;
        if (!ground->CastDown(high, GROUND_SNAP_UP + GROUND_SNAP_DOWN, ignoreRoot, hit)) return false;
    }
    snapped = hit + Vector3::up() * GROUND_OFFSET;
    return true;
}

bool PlayerData::TryMakeSafePose(const GroundProbe* ground, const Transform* ignoreRoot, Vector3 pos, Quaternion rot,
                                 Vector3& safePos, Quaternion& safeRot) {
    if (!IsFinite(pos) || !IsFinite(rot)) return false;
    Vector3 snapped;
    // The snap comes before the height check, so a point that is too low can still be rescued:
    // from y -220 the high cast starts at -160 and can find ground at -170, giving -169.94.
    if (TrySnapToGround(ground, ignoreRoot, pos, snapped)) {
        safePos = snapped;
    } else {
        if (pos.y < MIN_VALID_Y) return false;
        safePos = pos;
    }
    safeRot = rot;
    return true;
}

Json PlayerData::ToJson() const {
    Json j = Json::object();
    j["version"] = version;
    j["playerMoney"] = playerMoney;
    j["currentKills"] = currentKills;
    j["position"] = FloatArray(position);
    j["rotation"] = FloatArray(rotation);
    j["safePosition"] = FloatArray(safePosition);
    j["safeRotation"] = FloatArray(safeRotation);
    j["gun1Owned"] = gun1Owned;
    j["gun2Owned"] = gun2Owned;
    j["gun3Owned"] = gun3Owned;
    j["sceneName"] = sceneName;
    j["savedUnixTime"] = savedUnixTime;
    return j;
}

bool PlayerData::FromJson(const Json& j, PlayerData& out) {
    if (!j.is_object()) return false;
    // A key that is absent keeps its default (the signature check then decides); a key that is
    // present with the wrong type refuses the record.
    auto integer = [&](const char* key, auto& dst) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        // A number written as 5.0 is a float in JSON terms and is refused here.
        if (!it->is_number_integer()) return false;
        using T = std::remove_reference_t<decltype(dst)>;
        // Out of range is refused rather than wrapped into another value.
        if (it->is_number_unsigned()) {
            // The unsigned case is compared as uint64_t, since a value above the int64_t maximum
            // would not survive a signed read. For playerMoney, 3000000000 exceeds 2147483647 and
            // is refused.
            if (it->template get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<T>::max())) return false;
        } else {
            auto v = it->template get<int64_t>();
            if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
        }
        dst = it->template get<T>();
        return true;
    };
    auto boolean = [&](const char* key, bool& dst) {
        auto it = j.find(key);
        if (it == j.end()) return true;
        if (!it->is_boolean()) return false;
        dst = it->get<bool>();
        return true;
    };
    auto floats = [&](const char* key, std::vector<float>& dst) {
        auto it = j.find(key);
        return it == j.end() || ReadFloats(*it, dst);
    };
    PlayerData d;
    auto scene = j.find("sceneName");
    if (scene != j.end()) {
        if (!scene->is_string()) return false;
        d.sceneName = scene->get<std::string>();
    }
    // The chain stops at the first key that fails.
    if (!integer("version", d.version) || !integer("playerMoney", d.playerMoney) ||
        !integer("currentKills", d.currentKills) || !floats("position", d.position) ||
        !floats("rotation", d.rotation) || !floats("safePosition", d.safePosition) ||
        !floats("safeRotation", d.safeRotation) || !boolean("gun1Owned", d.gun1Owned) ||
        !boolean("gun2Owned", d.gun2Owned) || !boolean("gun3Owned", d.gun3Owned) ||
        !integer("savedUnixTime", d.savedUnixTime))
        return false;
    out = std::move(d);
    return true;
}

}  // namespace kd
