#pragma once
// Command line of kodrava.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kd {

struct Options {
    bool headless = false;
    std::string scene;  // empty: the start scene
    std::optional<long> frames;
    std::optional<double> seconds;
    std::optional<unsigned> seed;
    std::string dataDir;
    std::string reportFile;
    std::string scriptFile;
    std::string screenshotFile;
    bool touch = false;
    bool help = false;
};

// Parses argv (without the program name). On a problem returns false and sets error to one line.
bool ParseOptions(const std::vector<std::string>& args, Options& out, std::string& error);

const char* OptionsUsage();

// Whether a file the run will write at its end (the report, the screenshot) can be written there,
// found before the run starts. Creates nothing that stays: an existing file is opened for writing
// without being changed; a missing one is made and removed again. On a problem returns false and
// sets error to one line naming the option and the reason.
bool CheckOutputFile(const char* option, const std::string& path, std::string& error);

// Whether the game can keep its settings and saves in `folder`: made when missing, and a file can
// be created in it. On a problem returns false with one line.
bool CheckDataFolder(const std::filesystem::path& folder, std::string& error);

// The choices that cannot go together, and the output files, checked before the run.
bool CheckOptions(const Options& o, std::string& error);

}  // namespace kd
