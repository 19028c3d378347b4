#include "core/SaveSystem.h"

#include "platform/base/Log.h"
#include "platform/storage/Crypto.h"
#include "platform/storage/Files.h"
#include "platform/storage/Identity.h"
#include "platform/storage/Prefs.h"

namespace kd {

const char* SaveSystem::AppSecret() { return KODRAVA_SAVE_PEPPER; }

std::string SaveSystem::SlotPath(int slot) {
    return std::string(SaveDir) + "/player_" + std::to_string(slot) + ".json";
}

std::string SaveSystem::SlotBackupPath(int slot) {
    return std::string(SaveDir) + "/player_" + std::to_string(slot) + ".bak";
}

bool SaveSystem::HasSave(int slot) {
    Files::CreateDirectory(SaveDir);
    return Files::Exists(SlotPath(slot)) || Files::Exists(SlotBackupPath(slot));
}

std::string SaveSystem::GetOrCreateInstallKey() {
    std::string key = Prefs::GetString(INSTALL_KEY_PREF, "");
    if (!key.empty()) return key;
    key = Crypto::NewGuidHex();
    Prefs::SetString(INSTALL_KEY_PREF, key);
    Prefs::Save();
    return key;
}

std::string SaveSystem::ComputeHmac(const std::string& payload) {
    // The key is built here each time and never kept.
    std::string key =
        std::string(AppSecret()) + "|" + GetOrCreateInstallKey() + "|" + Identity::DeviceUniqueIdentifier();
    auto mac = Crypto::HmacSha256(key, payload);
    return Crypto::Base64Encode(mac);
}

bool SaveSystem::SecureEquals(const std::string* a, const std::string* b) {
    if (!a || !b) return false;
    if (a->size() != b->size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a->size(); ++i)
        diff |= static_cast<unsigned char>((*a)[i]) ^ static_cast<unsigned char>((*b)[i]);
    return diff == 0;
}

bool SaveSystem::SetAside(const std::string& path) {
    std::string stamp = std::to_string(Identity::UnixSecondsNow());
    std::string aside = path + ".unverified-" + stamp;
    for (int n = 2; Files::Exists(aside) && n < 1000; ++n)
        aside = path + ".unverified-" + stamp + "-" + std::to_string(n);
    if (!Files::Move(path, aside)) {
        Log::Error("Saves: {} does not verify and cannot be moved aside; it is left untouched", path);
        return false;
    }
    Log::Warning("Saves: {} does not verify on this installation; kept as {}", path, aside);
    return true;
}

std::optional<PlayerData> SaveSystem::TryLoadJson(const std::string& path) {
    std::string text;
    if (!Files::ReadAllText(path, text)) return std::nullopt;
    Json envelope;
    if (!JsonParse(text, envelope) || !envelope.is_object()) return std::nullopt;
    auto data = envelope.find("data");
    auto sig = envelope.find("sig");
    if (data == envelope.end() || sig == envelope.end() || !sig->is_string()) return std::nullopt;
    std::string stored = sig->get<std::string>();
    if (stored.empty()) return std::nullopt;
    PlayerData record;
    if (!PlayerData::FromJson(*data, record)) return std::nullopt;
    std::string computed = ComputeHmac(JsonDump(record.ToJson()));
    if (!SecureEquals(&computed, &stored)) return std::nullopt;
    return record;
}

void SaveSystem::WriteRecord(const PlayerData& data, int slot) {
    if (!Files::CreateDirectory(SaveDir)) return;
    Json record = data.ToJson();
    Json envelope = Json::object();
    envelope["version"] = data.version;
    envelope["data"] = record;
    envelope["sig"] = ComputeHmac(JsonDump(record));
    envelope["createdAtIso"] = Identity::UtcNowIso8601();
    std::string text = JsonDump(envelope, 2);

    std::string path = SlotPath(slot), backup = SlotBackupPath(slot), tmp = path + ".tmp";
    // A file this installation cannot verify (other settings, another device, damage) is never
    // written over: it may be the player's only progress. It goes aside first, and a slot or
    // backup that cannot be moved aside stops the save.
    if (Files::Exists(path) && !TryLoadJson(path) && !SetAside(path)) return;
    if (Files::Exists(backup) && !TryLoadJson(backup) && !SetAside(backup)) return;
    if (!Files::WriteAllText(tmp, text, true)) return;
    if (!Files::Exists(path)) {
        if (!Files::Move(tmp, path)) Files::Delete(tmp);
        return;
    }
    // The old slot becomes the backup in the same step that puts the new one in place. Without a
    // backup (it could not be made) the new file still replaces the slot in one rename: the slot
    // is never missing, and the backup keeps the save before.
    if (!Files::Replace(tmp, path, backup) && !Files::Replace(tmp, path, "")) Files::Delete(tmp);
}

std::optional<PlayerData> SaveSystem::LoadPlayer(int slot) {
    Files::CreateDirectory(SaveDir);
    std::string path = SlotPath(slot), backup = SlotBackupPath(slot);
    if (Files::Exists(path)) {
        if (auto r = TryLoadJson(path)) return r;
        SetAside(path);
    }
    if (Files::Exists(backup)) {
        if (auto r = TryLoadJson(backup)) {
            Log::Warning("Saves: {} is missing or unverified; loaded the backup {}", path, backup);
            Files::Copy(backup, path, true);
            return r;
        }
        SetAside(backup);
    }
    return std::nullopt;
}

}  // namespace kd
