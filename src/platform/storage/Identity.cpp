/*
 * Builds a hashed device id for the machine and account, and turns clock times into UTC text or
 * whole seconds. The device id starts from the first machine id file that holds text, or else from
 * a random id kept in the data folder; that id and the user name are then hashed together. Nothing
 * is cached, so a call reads the files and the password database again. The time functions convert
 * a given time point, and the "now" variants pass them the system clock.
 */
#include "platform/storage/Identity.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/base/Log.h"
#include "platform/storage/Crypto.h"
#include "platform/storage/Files.h"

namespace kd {
namespace {

constexpr const char* kDeviceIdFile = "device-id";

std::string Trimmed(std::string_view text) {
    constexpr std::string_view kSpace = " \t\r\n";
    std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    std::size_t last = text.find_last_not_of(kSpace);
    return std::string(text.substr(first, last - first + 1));
}

// The first line of a small file, trimmed; empty when missing or unreadable.
std::string ReadMachineId(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return {};
    return Trimmed(line);
}

// The random id in the data folder, made when missing or empty.
std::string StoredDeviceId() {
    std::string text;
    // A file holding only whitespace counts as missing and is overwritten with a new id.
    if (Files::Exists(kDeviceIdFile) && Files::ReadAllText(kDeviceIdFile, text)) {
        std::string id = Trimmed(text);
        if (!id.empty()) return id;
    }
    std::string id = Crypto::NewGuidHex();
    if (!Files::WriteAllText(kDeviceIdFile, id + "\n")) {
        Log::Warning("Identity: cannot keep the device id in the data folder; it will change next run");
    }
    return id;
}

}  // namespace

std::string Identity::DeviceIdentifierFrom(std::string_view machineId, std::string_view userName) {
    std::string material;
    material.reserve(machineId.size() + userName.size() + 1);
    material.append(machineId);
    // The separator marks where one part ends: without it "ab" with "c" and "a" with "bc" would
    // hash alike.
    material += '\n';
    material.append(userName);
    return Crypto::Sha256Hex(material);
}

std::string Identity::UserName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no fixed limit, and casting that would ask for an enormous
    // buffer.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    // A user without an entry gives return code 0 and a null result, so both are checked. The name
    // points into `buffer` and is copied by the return.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        result->pw_name != nullptr && result->pw_name[0] != '\0') {
        return result->pw_name;
    }
    if (const char* user = std::getenv("USER"); user != nullptr && user[0] != '\0') return user;
    return std::to_string(geteuid());
}

std::string Identity::DeviceUniqueIdentifier(std::span<const std::filesystem::path> machineIdFiles) {
    std::string machineId;
    for (const auto& file : machineIdFiles) {
        machineId = ReadMachineId(file);
        if (!machineId.empty()) break;
    }
    if (machineId.empty()) machineId = "device-id:" + StoredDeviceId();
    return DeviceIdentifierFrom(machineId, UserName());
}

std::string Identity::DeviceUniqueIdentifier() {
    static const std::filesystem::path kMachineIdFiles[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    return DeviceUniqueIdentifier(kMachineIdFiles);
}

std::string Identity::ApplicationIdentifier() { return "org.kodrava.game"; }

std::string Identity::FormatIso8601Utc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    using Ticks = duration<std::int64_t, std::ratio<1, 10'000'000>>;  // 100 ns
    // Rounding down keeps times before 1970 right: 1 ns before the epoch becomes tick -1, so the
    // day is 1969-12-31 and the clock reads 23:59:59.9999999. Truncation would give tick 0, in
    // 1970.
    auto ticks = floor<Ticks>(time);
    auto day = floor<days>(ticks);
    year_month_day date{day};
    hh_mm_ss clock{ticks - day};
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%07lldZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<long long>(clock.subseconds().count()));
    return text;
}

std::string Identity::UtcNowIso8601() { return FormatIso8601Utc(std::chrono::system_clock::now()); }

std::int64_t Identity::UnixSeconds(std::chrono::system_clock::time_point time) {
    return std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
}

std::int64_t Identity::UnixSecondsNow() { return UnixSeconds(std::chrono::system_clock::now()); }

}  // namespace kd
