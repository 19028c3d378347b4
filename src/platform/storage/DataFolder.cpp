/*
 * Works out which folder holds the persistent data and creates it on request. The override and its
 * generation counter live in one shared State. Path asks Resolve, which prefers the override and
 * otherwise passes the environment to ResolveFrom. Nothing is cached, so a changed override or
 * environment takes effect at the next call.
 */
#include "platform/storage/DataFolder.h"

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/Log.h"

namespace kd {
namespace {

constexpr const char* kFolderName = "kodrava";

struct State {
    std::mutex mutex;
    std::filesystem::path overridePath;
    // Starts at 1, so a holder can use 0 to mean that it has not seen a generation yet.
    std::atomic<std::uint64_t> generation{1};
};

State& GetState() {
    // Built on first use, so calls made during static initialisation elsewhere also find it ready.
    static State state;
    return state;
}

bool IsSet(const char* text) { return text != nullptr && text[0] != '\0'; }

// HOME, or the account's home directory when HOME is unset.
std::string HomeFromPasswordDatabase() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no size, hence the fallback. The strings in `entry`
    // point into this buffer, so the result is copied out before it goes away.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
        IsSet(result->pw_dir)) {
        return result->pw_dir;
    }
    return {};
}

}  // namespace

void DataFolder::SetOverride(const std::filesystem::path& path) {
    State& state = GetState();
    std::filesystem::path resolved;
    if (!path.empty()) {
        std::error_code ec;
        resolved = std::filesystem::absolute(path, ec);
        if (ec) resolved = path;
        resolved = resolved.lexically_normal();
    }
    std::lock_guard lock(state.mutex);
    state.overridePath = resolved;
    // Raised after the path is stored and under the same lock. A caller that reads Generation
    // first and Path second therefore never pairs a new number with the old folder. Setting the
    // same path again raises it too.
    ++state.generation;
}

void DataFolder::Reset() { SetOverride({}); }

std::uint64_t DataFolder::Generation() { return GetState().generation.load(); }

std::filesystem::path DataFolder::ResolveFrom(const char* overridePath, const char* xdgDataHome, const char* home) {
    if (IsSet(overridePath)) return std::filesystem::path(overridePath);
    if (IsSet(xdgDataHome)) {
        std::filesystem::path xdg(xdgDataHome);
        // The XDG rules say a relative value is invalid and must be ignored.
        if (xdg.is_absolute()) return xdg / kFolderName;
    }
    // With home "/home/a" this gives /home/a/.local/share/kodrava. It is also reached when the XDG
    // value was relative.
    if (IsSet(home)) return std::filesystem::path(home) / ".local" / "share" / kFolderName;
    // Nowhere sensible to go: keep the data next to the temporary files of this account.
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    if (ec) temp = "/tmp";
    // The user id keeps accounts apart in a shared temporary folder: user 1000 gets
    // /tmp/kodrava-1000.
    return temp / fmt::format("{}-{}", kFolderName, geteuid());
}

std::filesystem::path DataFolder::Resolve() {
    State& state = GetState();
    {
        std::lock_guard lock(state.mutex);
        if (!state.overridePath.empty()) return state.overridePath;
    }
    const char* home = std::getenv("HOME");
    std::string passwdHome;
    if (!IsSet(home)) {
        // passwdHome is declared outside this block because `home` points into it until
        // ResolveFrom returns. If no home is found it is empty, which ResolveFrom treats as unset.
        passwdHome = HomeFromPasswordDatabase();
        home = passwdHome.c_str();
    }
    return ResolveFrom(nullptr, std::getenv("XDG_DATA_HOME"), home);
}

std::filesystem::path DataFolder::Path() {
    std::filesystem::path folder = Resolve();
    std::error_code ec;
    // Checked on every call, so a folder removed while the program runs is created again.
    if (!std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) Log::Error("DataFolder: cannot create {}: {}", folder.string(), ec.message());
    }
    return folder;
}

}  // namespace kd
