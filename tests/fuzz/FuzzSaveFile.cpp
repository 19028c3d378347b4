// The save reader over any file: read, parse, verify, then the pose checks a load applies. Each
// input is read twice: as it is (almost always refused by the signature) and signed again with
// this installation's key, so the record reader and the checks behind the signature are reached.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzDataFolder.h"
#include "core/PlayerData.h"
#include "core/SaveSystem.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"

using namespace kd;

namespace {

void CheckRecord(const PlayerData& r) {
    auto vec3 = [](const std::vector<float>& v) {
        if (v.size() == 3) (void)PlayerData::IsPosSane({v[0], v[1], v[2]});
    };
    auto quat = [](const std::vector<float>& v) {
        if (v.size() == 4) (void)PlayerData::IsRotSane({v[0], v[1], v[2], v[3]});
    };
    vec3(r.position);
    vec3(r.safePosition);
    quat(r.rotation);
    quat(r.safeRotation);
    if (r.position.size() == 3 && r.rotation.size() == 4) {
        Vector3 sp;
        Quaternion sq;
        PlayerData::TryMakeSafePose(nullptr, nullptr, {r.position[0], r.position[1], r.position[2]},
                                    {r.rotation[0], r.rotation[1], r.rotation[2], r.rotation[3]}, sp, sq);
    }
    // What a verified record serialises to must read back to the same record.
    PlayerData again;
    if (!PlayerData::FromJson(r.ToJson(), again) || JsonDump(again.ToJson()) != JsonDump(r.ToJson())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::UseOwnDataFolder();
    static const bool folder = Files::CreateDirectory(SaveSystem::SaveDir);
    (void)folder;
    std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = SaveSystem::SlotPath(0);
    if (!Files::WriteAllText(path, text)) return 0;
    if (auto r = SaveSystem::TryLoadJson(path)) CheckRecord(*r);

    Json envelope;
    if (!JsonParse(text, envelope) || !envelope.is_object() || !envelope.contains("data")) return 0;
    PlayerData record;
    if (!PlayerData::FromJson(envelope["data"], record)) return 0;
    envelope["sig"] = SaveSystem::ComputeHmac(JsonDump(record.ToJson()));
    if (!Files::WriteAllText(path, JsonDump(envelope, 2))) return 0;
    auto r = SaveSystem::TryLoadJson(path);
    if (!r) __builtin_trap();  // signed with our own key, it must verify
    CheckRecord(*r);
    return 0;
}
