#pragma once
// Signed save files per slot: Saves/player_{slot}.json with a backup and a temporary file.
// A file verifies only on the installation and device that wrote it; one that does not verify is
// never loaded and never written over, but moved aside under a name of its own.
#include <optional>
#include <string>

#include "core/PlayerData.h"

namespace kd {

class GameManager;

class SaveSystem {
public:
    static constexpr const char* INSTALL_KEY_PREF = "INSTALL_KEY_V1";
    static constexpr const char* SaveDir = "Saves";
    // The pepper mixed into the signing key (a build setting; never logged or stored).
    static const char* AppSecret();

    static std::string SlotPath(int slot);
    static std::string SlotBackupPath(int slot);
    static bool HasSave(int slot);
    // Saves the hub's state now, on the calling thread.
    static void SavePlayer(const GameManager* hub, int slot);
    // Writes a record to the slot: signed, through a temporary file flushed to disk, the old slot
    // kept as the backup. Touches only files and the stored settings, so the save writer's
    // thread runs it too (one write at a time per slot).
    static void WriteRecord(const PlayerData& data, int slot);
    static std::optional<PlayerData> LoadPlayer(int slot);
    static std::optional<PlayerData> TryLoadJson(const std::string& path);
    static std::string ComputeHmac(const std::string& payload);
    static bool SecureEquals(const std::string* a, const std::string* b);
    static std::string GetOrCreateInstallKey();
    // Moves a save file that does not verify to "<path>.unverified-<unix time>" (one log line).
    // False, with the file left in place, when it cannot be moved.
    static bool SetAside(const std::string& path);
};

}  // namespace kd
