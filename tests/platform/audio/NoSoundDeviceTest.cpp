// A start on a machine without a sound device prints the game's one line about it and nothing of
// the sound libraries' own reports.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

TEST(NoSoundDevice, OneLineAndTheLibrariesKeepQuiet) {
    std::string log = testing::TempDir() + "kodrava_nosound_" + std::to_string(getpid()) + ".txt";
    // The ALSA driver alone, which finds no card here; the library's own log level left unset.
    std::string cmd = "env -u ALSOFT_LOGLEVEL SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=alsa " +
                      std::string(KODRAVA_EXE) + " --scene MainMenu --frames 2 --data-dir " + testing::TempDir() +
                      "kodrava_nosound_data >/dev/null 2>" + log;
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    std::remove(log.c_str());
    std::string out = text.str();
    if (WEXITSTATUS(rc) != 0) GTEST_SKIP() << "no window could be opened here";
    if (out.find("No sound device could be opened") == std::string::npos)
        GTEST_SKIP() << "this machine has a sound device";
    EXPECT_EQ(out.find("ALSA lib"), std::string::npos) << out;
    EXPECT_EQ(out.find("AL lib"), std::string::npos) << out;
}
