#pragma once
// The persistent data folder: where settings, saves and the device id live.
//
// Resolution order: the override set by the application (from --data-dir), else
// $XDG_DATA_HOME/kodrava (only when that variable holds an absolute path, as XDG asks), else
// $HOME/.local/share/kodrava (the account's home from the password database when HOME is unset).
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace kd {

class DataFolder {
public:
    // Uses `path` as the data folder from now on. A relative path is made absolute against the
    // current directory at the time of the call. An empty path clears the override.
    static void SetOverride(const std::filesystem::path& path);
    // Forgets the override (tests).
    static void Reset();

    // The folder, created (with its parents) when missing. When it cannot be created a line is
    // logged and the path is still returned; file operations in it then fail on their own.
    static std::filesystem::path Path();

    // The folder without touching the file system.
    static std::filesystem::path Resolve();

    // Pure form of the resolution order. Null or empty texts count as unset.
    static std::filesystem::path ResolveFrom(const char* overridePath, const char* xdgDataHome, const char* home);

    // Changes whenever the override is set or reset, so that services holding files open in the
    // folder (Prefs) notice that they must reopen elsewhere.
    static std::uint64_t Generation();
};

}  // namespace kd
