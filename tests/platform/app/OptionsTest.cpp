/*
 * Tests the command line at two levels: ParseOptions called directly, and the game's executable
 * started through the shell and judged by its exit code, error output and report. Bad input must
 * end in exit code 2 and a single line of error text. Output files carry the process id in their
 * names, so test processes running side by side do not share them.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/app/Options.h"

using namespace kd;

TEST(Options, ProblemsNameTheOption) {
    // An option is not taken as the value of the one before it: --scene followed by --headless
    // still lacks its value.
    struct Case {
        std::vector<std::string> args;
        std::string needle;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--frames"}, "--frames needs a value"},
        {{"--frames", "-3"}, "--frames"},
        {{"--frames", "ten"}, "--frames"},
        {{"--seconds", "nan"}, "--seconds"},
        {{"--seed", "-1"}, "--seed"},
        {{"--scene", "--headless"}, "--scene needs a value"},
        {{"--data-dir"}, "--data-dir needs a value"},
        // What was typed is shown on the one line, control bytes escaped.
        {{"\n\n--frames"}, "unknown option \\x0a\\x0a--frames"},
        {{"--seconds", "1\r2"}, "not \"1\\x0d2\""},
    };
    for (auto& c : cases) {
        Options o;
        std::string err;
        EXPECT_FALSE(ParseOptions(c.args, o, err)) << c.needle;
        EXPECT_NE(err.find(c.needle), std::string::npos) << err;
        EXPECT_EQ(err.find_first_of("\r\n"), std::string::npos) << err;
    }
}

TEST(Options, ValuesParse) {
    Options o;
    std::string err;
    // Fatal on failure, because frames, seconds and seed are dereferenced below and must be set.
    ASSERT_TRUE(ParseOptions({"--headless", "--scene", "Kodrava", "--frames", "10", "--seconds", "2.5", "--seed", "7",
                              "--data-dir", "/tmp/x", "--report", "r.json"},
                             o, err))
        << err;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.scene, "Kodrava");
    EXPECT_EQ(*o.frames, 10);
    EXPECT_DOUBLE_EQ(*o.seconds, 2.5);
    EXPECT_EQ(*o.seed, 7u);
    EXPECT_EQ(o.dataDir, "/tmp/x");
}

namespace {
// Gives the exit code, or -1 if the game did not exit normally, as when a signal ends it. The
// arguments go into a shell command unquoted, so a value must not contain spaces or shell
// characters.
int RunGame(const std::string& args, std::string* stderrText = nullptr) {
    // Together with the process id, the counter gives each run its own error file.
    static int calls = 0;
    std::string errFile =
        testing::TempDir() + "kodrava_stderr_" + std::to_string(getpid()) + "_" + std::to_string(++calls) + ".txt";
    std::string cmd = std::string(KODRAVA_EXE) + " " + args + " 2>" + errFile;
    int rc = std::system(cmd.c_str());
    if (stderrText) {
        std::ifstream in(errFile);
        std::stringstream ss;
        ss << in.rdbuf();
        *stderrText = ss.str();
    }
    // std::system returns a wait status rather than the exit code, so it has to be unpacked before
    // comparing with 2.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}
}  // namespace

TEST(Application, BadOptionsExitWithTwoAndOneLine) {
    // NoSuchScene is well formed as an option value, yet an unknown scene must end the same way as
    // a parse error.
    for (const char* args : {"--bogus", "--headless --scene NoSuchScene", "--headless --frames"}) {
        std::string err;
        EXPECT_EQ(RunGame(args, &err), 2) << args;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST(Application, HeadlessRunWritesReport) {
    std::string dir = testing::TempDir();
    std::string report = dir + "kodrava_report_" + std::to_string(getpid()) + ".json";
    // A report left from an earlier run could otherwise satisfy the checks when this run wrote
    // none.
    std::remove(report.c_str());
    ASSERT_EQ(RunGame("--headless --frames 90 --data-dir " + dir + "kodrava_data --report " + report), 0);
    std::ifstream in(report);
    auto j = nlohmann::json::parse(in);
    // No scene was asked for, so this is the default one.
    EXPECT_EQ(j["scene"], "MainMenu");
    EXPECT_EQ(j["frames"], 90);
    // 90 frames at 1/60 s each are 1.5 s of game time, however long the run really takes.
    EXPECT_NEAR(j["simulatedSeconds"].get<double>(), 1.5, 1e-4);
    EXPECT_TRUE(j.contains("wallSeconds"));
}

TEST(Application, BadScriptExitsWithTwoNamingTheStep) {
    std::string script = testing::TempDir() + "kodrava_bad_script_" + std::to_string(getpid()) + ".json";
    {
        // The inner block closes the stream, so the script is fully written before the game reads
        // it.
        std::ofstream out(script);
        // This is valid JSON, so the refusal has to come from checking the steps, not from parsing
        // the text.
        out << R"([{"at": 1, "key": "W"}, {"at": 2, "jump": true}])";
    }
    std::string err;
    EXPECT_EQ(RunGame("--headless --script " + script, &err), 2);
    EXPECT_NE(err.find("step 1"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}
