#pragma once
// A fresh, empty persistent data folder per test (see below).
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/storage/DataFolder.h"
#include "platform/storage/Prefs.h"

namespace kd::test {

// A fresh, empty persistent data folder for one test, removed afterwards.
class TempDataFolder {
public:
    TempDataFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "kodrava-test-XXXXXX").string();
        char* made = mkdtemp(tmpl.data());
        path_ = made ? made : tmpl;
        Prefs::Close();
        DataFolder::SetOverride(path_);
    }
    ~TempDataFolder() {
        Prefs::Close();
        DataFolder::Reset();
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDataFolder(const TempDataFolder&) = delete;
    TempDataFolder& operator=(const TempDataFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace kd::test
