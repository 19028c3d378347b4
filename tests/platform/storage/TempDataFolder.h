#pragma once
// A fresh data folder per test: a mkdtemp directory set as the DataFolder override, with the
// settings store closed and the folder removed afterwards. Log lines are captured.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/Log.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Prefs.h"

namespace kd::test {

class TempDataFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kodrava-storage-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        DataFolder::SetOverride(folder_);
        previousSink_ = Log::SetSink([this](LogLevel, std::string_view line) { logLines_.emplace_back(line); });
    }

    void TearDown() override {
        Prefs::Close();
        DataFolder::Reset();
        Log::SetSink(std::move(previousSink_));
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path At(const std::filesystem::path& relative) const { return folder_ / relative; }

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
    std::filesystem::path folder_;
    Log::Sink previousSink_;
};

}  // namespace kd::test
