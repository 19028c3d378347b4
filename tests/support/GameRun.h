#pragma once
// Runs the game binary headless in a data folder of its own, with a --script written there, and
// reads the --report it leaves. The scenarios that play the whole game as a player would use it.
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
    int exitCode = -1;  // -1 when the game did not exit normally
    Report::Json report;  // discarded (is_discarded()) when none was written or it did not parse
};

// Plays `kodrava --headless <args>` in the folder; with a script, the script is written to
// script.json and given as --script. The report goes to report.json and is read back.
inline GameRun RunGame(const TempDataFolder& folder, const std::string& args, const std::string& script = "") {
    const std::string dir = folder.path().string();
    GameRun run;
    run.command = std::string(KODRAVA_EXE) + " --headless " + args + " --data-dir " + dir;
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
