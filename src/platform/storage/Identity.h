#pragma once
// Who and where the game runs: the device id, the application id and UTC time stamps.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace kd {

class Identity {
public:
    // Stable for this machine and user account: 64 lower-case hexadecimal digits, the SHA-256 of
    // the machine id (/etc/machine-id, else /var/lib/dbus/machine-id) and the user name. Without a
    // machine id a random id is made once and kept in the data folder file "device-id".
    static std::string DeviceUniqueIdentifier();
    // The same, reading the machine id from the first of `machineIdFiles` that holds one.
    static std::string DeviceUniqueIdentifier(std::span<const std::filesystem::path> machineIdFiles);
    // The pure rule: the hash of a machine (or stored random) id and a user name.
    static std::string DeviceIdentifierFrom(std::string_view machineId, std::string_view userName);
    // The account name (password database, else $USER, else the numeric user id).
    static std::string UserName();

    static std::string ApplicationIdentifier();

    // "2026-12-27T11:58:01.1234567Z": UTC, seven fractional-second digits (truncated), "Z".
    static std::string UtcNowIso8601();
    static std::string FormatIso8601Utc(std::chrono::system_clock::time_point time);

    // Whole seconds since 1970-01-01 00:00 UTC (rounded down, also before 1970).
    static std::int64_t UnixSecondsNow();
    static std::int64_t UnixSeconds(std::chrono::system_clock::time_point time);
};

}  // namespace kd
