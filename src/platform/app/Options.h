#pragma once
// Command line of kodrava.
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

}  // namespace kd
