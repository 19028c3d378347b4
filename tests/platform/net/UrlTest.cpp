/*
 * Tests which addresses Url::Open accepts and how it hands them to the external opener. The
 * fixture replaces the opener with a script that records its arguments, and replaces the log sink
 * with one that collects lines. Each test then opens addresses and compares the recorded
 * arguments, the collected lines, or both with what it expects. The opener runs as a separate
 * process, so results are polled for with a time limit.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/Log.h"
#include "platform/net/Url.h"

using namespace kd;
namespace fs = std::filesystem;

namespace {

// Points the opener at a script that writes its pid, its argument count and each argument (one
// a line) to args.txt in a fresh folder.
class UrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "kodrava-url-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, so pattern holds the real folder name
        // afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        script_ = dir_ / "opener.sh";
        // The script writes to args.tmp and renames it to args.txt when complete, so WaitForArgs,
        // which waits for the file to exist, can't read half of it. The temporary stream closes at
        // the end of this statement, before the script can be run.
        std::ofstream(script_) << "#!/bin/sh\n"
                                  "out=\"$(dirname \"$0\")/args\"\n"
                                  "{ echo \"$$\"; echo \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                                  "> \"$out.tmp\"\n"
                                  "mv \"$out.tmp\" \"$out.txt\"\n";
        fs::permissions(script_, fs::perms::owner_all);
        Url::SetOpenerForTests(script_.string());
        previousSink_ = Log::SetSink([this](LogLevel, std::string_view line) { logLines_.emplace_back(line); });
    }
    void TearDown() override {
        // The sink set in SetUp captures this fixture, so it has to be replaced before the fixture
        // is destroyed.
        Log::SetSink(std::move(previousSink_));
        Url::SetOpenerForTests("");
        fs::remove_all(dir_);
    }

    // The lines the opener wrote, or empty when it did not run within the limit.
    std::vector<std::string> WaitForArgs(double limitSeconds = 3.0) {
        auto file = dir_ / "args.txt";
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
        while (!fs::exists(file) && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    fs::path dir_;
    fs::path script_;
    std::vector<std::string> logLines_;
    Log::Sink previousSink_;
};

// Signal 0 delivers nothing and only checks that the process exists; ESRCH means it doesn't.
// Returns false if the pid still answers when the time is up.
bool GoneWithin(pid_t pid, double seconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        // A zombie still answers kill(pid, 0); only a reaped child is gone.
        if (kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

TEST_F(UrlTest, ShellCharactersArriveAsOneArgumentAndRunNothing) {
    // An absolute path in the test folder, while the first URL's "pwned" is relative to the
    // working directory. If a shell interpreted either URL, touch would create one of these files.
    std::string touched = (dir_ / "pwned2").string();
    std::vector<std::string> urls = {
        "https://x.test/a;touch pwned&b=$(id)",
        "https://x.test/`touch " + touched + "`|$(touch " + touched + ")'\"",
    };
    for (const std::string& url : urls) {
        // Removes the previous round's result, or WaitForArgs would return those old lines at
        // once.
        fs::remove(dir_ / "args.txt");
        ASSERT_TRUE(Url::Open(url)) << url;
        auto lines = WaitForArgs();
        // Three lines are the pid, the argument count and one argument. A URL split at its spaces
        // would give a higher count and more lines.
        ASSERT_EQ(lines.size(), 3u) << url;
        EXPECT_EQ(lines[1], "1") << url;
        EXPECT_EQ(lines[2], url);
        EXPECT_TRUE(GoneWithin(static_cast<pid_t>(std::stol(lines[0])), 3.0)) << "opener not reaped";
    }
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists(touched));
    EXPECT_TRUE(logLines_.empty());
}

TEST_F(UrlTest, AcceptsWebAndStoreAddressesInAnyCase) {
    for (const char* url : {"http://example.test/", "HTTPS://example.test/page?q=1", "market://details?id=com.x.y",
                            "Market://details?id=a"}) {
        fs::remove(dir_ / "args.txt");
        EXPECT_TRUE(Url::IsAllowed(url)) << url;
        ASSERT_TRUE(Url::Open(url)) << url;
        auto lines = WaitForArgs();
        ASSERT_EQ(lines.size(), 3u) << url;
        EXPECT_EQ(lines[2], url);
    }
}

TEST_F(UrlTest, RefusesOtherAddressesWithOneLogLine) {
    // Covers an empty address, other schemes, a missing host, a single slash, a leading space, and
    // control characters after an otherwise acceptable start.
    for (const char* url : {"", "file:///etc/passwd", "javascript:alert(1)", "ftp://x.test/", "https://",
                            "http:/x.test", " https://x.test", "mailto:a@b.test", "https://x.test/\nrm -rf",
                            "https://x.test/\x1b[2J", "https://x.test/\x7f"}) {
        logLines_.clear();
        EXPECT_FALSE(Url::IsAllowed(url)) << url;
        EXPECT_FALSE(Url::Open(url)) << url;
        ASSERT_EQ(logLines_.size(), 1u) << url;
        // The cast matters where char is signed: bytes from 0x80 up would compare as negative and
        // fail.
        for (char c : logLines_[0]) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "raw control in log line";
    }
    // Nothing signals that a process did not start, so this allows 50 ms for a wrongly started
    // opener to leave its file.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(dir_ / "args.txt"));  // the opener never started
}

TEST_F(UrlTest, MissingOpenerFailsWithOneLogLine) {
    // The folder is fresh and nothing creates this name, so the start must fail, and Open has to
    // report that through its own return value.
    Url::SetOpenerForTests((dir_ / "no-such-opener").string());
    EXPECT_FALSE(Url::Open("https://x.test/"));
    EXPECT_EQ(logLines_.size(), 1u);
}
