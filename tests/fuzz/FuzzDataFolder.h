#pragma once
// A data folder of the fuzz process's own, made once and kept for the whole run.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/Log.h"
#include "platform/storage/DataFolder.h"

namespace kd::fuzz {

inline void UseOwnDataFolder() {
    static const bool made = [] {
        // In memory where there is such a folder: every save is flushed to disk, which would
        // otherwise bound the run's speed.
        std::error_code ec;
        std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string tmpl = (base / "kodrava-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        DataFolder::SetOverride(tmpl);
        // Refusals are the expected answer to most inputs; their lines would only slow the run.
        Log::SetMinimumLevel(LogLevel::Error);
        return true;
    }();
    (void)made;
}

}  // namespace kd::fuzz
