#pragma once
// Runs the game binary in a data folder of its own, headless or in a window drawn offscreen, with a
// --script written there, and reads the --report it leaves. The scenarios that play the whole
// game as a player would use it, and the screenshot test the window.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/app/Report.h"
#include "support/TempDataFolder.h"

namespace kd::test {

struct GameRun {
    std::string command;
    int exitCode = -1;    // -1 when the game did not exit normally
    Report::Json report;  // discarded (is_discarded()) when none was written or it did not parse
};

// How the game shows itself: headless (no window, no drawing), or in a window that the offscreen
// video driver draws (--screenshot works there; null audio). The software GL driver's worker
// threads make the leak checker crash at exit, so a windowed run checks no leaks (headless runs
// still do).
enum class GameDisplay { Headless, Offscreen };

// Plays `kodrava <args>` in the folder; with a script, the script is written to script.json and
// given as --script. The report goes to report.json and is read back.
inline GameRun RunGame(const TempDataFolder& folder, const std::string& args, const std::string& script = "",
                       GameDisplay display = GameDisplay::Headless) {
    const std::string dir = folder.path().string();
    GameRun run;
    run.command = display == GameDisplay::Headless
                      ? std::string(KODRAVA_EXE) + " --headless "
                      : "ASAN_OPTIONS=$ASAN_OPTIONS:detect_leaks=0 SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null " +
                            std::string(KODRAVA_EXE) + " ";
    run.command += args + " --data-dir " + dir;
    if (!script.empty()) {
        std::ofstream(dir + "/script.json") << script;
        run.command += " --script " + dir + "/script.json";
    }
    const std::string report = dir + "/report.json";
    std::remove(report.c_str());
    run.command += " --report " + report + " 2>/dev/null";
    const int rc = std::system(run.command.c_str());
    if (WIFEXITED(rc)) run.exitCode = WEXITSTATUS(rc);
    std::ifstream in(report);
    run.report = Report::Json::parse(in, nullptr, false);
    return run;
}

}  // namespace kd::test
