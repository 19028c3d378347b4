#pragma once
// A fresh, empty persistent data folder per test, and a test fixture over one that also captures
// the log and reads and writes its files directly.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/Log.h"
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

// A test in a data folder of its own, with the log lines captured.
class TempDataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.emplace();
        previousSink_ = Log::SetSink([this](LogLevel, std::string_view line) { logLines_.emplace_back(line); });
    }
    void TearDown() override {
        Log::SetSink(std::move(previousSink_));
        folder_.reset();
    }

    const std::filesystem::path& Folder() const { return folder_->path(); }
    std::filesystem::path At(const std::filesystem::path& relative) const { return Folder() / relative; }

    // Raw file access that bypasses the code under test.
    void WriteRaw(const std::filesystem::path& relative, const std::string& bytes) const {
        std::ofstream out(At(relative), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string ReadRaw(const std::filesystem::path& relative) const {
        std::ifstream in(At(relative), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::vector<std::string> logLines_;

private:
    std::optional<TempDataFolder> folder_;
    Log::Sink previousSink_;
};

}  // namespace kd::test
