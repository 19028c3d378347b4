// Saves and stored settings outlive a process killed at any moment: a child process saves in a
// loop, each save a new known record, and is killed with SIGKILL at a random moment (seeded), so
// that the kills fall in the temporary-file write, the flush, the backup and the replace. After
// each kill the parent loads as the game does at start.
//
// KODRAVA_CRASH_KILLS sets the number of kills (the longer run in scripts/crash-saves).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "core/GameManager.h"
#include "core/SaveSystem.h"
#include "platform/base/Log.h"
#include "platform/storage/Files.h"
#include "platform/storage/Prefs.h"
#include "support/TestHub.h"

using namespace kd;
namespace fs = std::filesystem;

namespace {

int KillsToRun(int fallback) {
    const char* s = std::getenv("KODRAVA_CRASH_KILLS");
    int n = s ? std::atoi(s) : 0;
    return n > 0 ? n : fallback;
}

// What the child tells the parent through a pipe: a record about to be written, then written.
struct Progress {
    int32_t value;
    int32_t done;
};

// The last record the child began and the last it finished, read after it died.
struct Heard {
    int started = -1;
    int finished = -1;
};

Heard Drain(int fd) {
    Heard h;
    Progress p{};
    while (::read(fd, &p, sizeof p) == static_cast<ssize_t>(sizeof p)) {
        if (p.done)
            h.finished = p.value;
        else
            h.started = p.value;
    }
    return h;
}

void Tell(int fd, int value, bool done) {
    Progress p{value, done ? 1 : 0};
    if (::write(fd, &p, sizeof p) != static_cast<ssize_t>(sizeof p)) _exit(3);
}

// Runs `work(first, pipe)` in a child that is killed after a random delay. Returns what it said.
template <typename Work>
Heard RunAndKill(std::mt19937& rng, int first, int maxDelayMicros, Work&& work) {
    int fds[2];
    if (::pipe(fds) != 0) ADD_FAILURE() << "pipe";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        work(first, fds[1]);
        _exit(0);
    }
    ::close(fds[1]);
    // Wait for the first "started" so that the delay counts from inside the save loop.
    Progress p{};
    if (::read(fds[0], &p, sizeof p) != static_cast<ssize_t>(sizeof p)) ADD_FAILURE() << "child said nothing";
    std::uniform_int_distribution<int> delay(0, maxDelayMicros);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Heard h = Drain(fds[0]);
    if (h.started < 0) h.started = p.value;
    ::close(fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed";
    return h;
}

// The loop logs nothing in a healthy run; a failing run's output stays short.
class CrashSafeSaves : public test::SaveFixture {};

TEST_F(CrashSafeSaves, EveryKillLeavesOneOfTheLastTwoRecords) {
    const int kills = KillsToRun(200);
    std::mt19937 rng(20261227);
    // The first save makes the installation key and a slot; every kill after has one to keep.
    hub->playerMoney = 0;
    SaveSystem::SavePlayer(hub, 0);
    // The delays span about three saves on this disk, so the kills land in every step of one.
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) SaveSystem::SavePlayer(hub, 0);
    int saveMicros = static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count() / 5);
    Prefs::Close();
    int next = 1, lastLoaded = 0;
    int duringFirstSave = 0, landedNew = 0;
    for (int k = 0; k < kills; ++k) {
        Heard h = RunAndKill(rng, next, 3 * saveMicros + 100, [&](int first, int out) {
            for (int money = first;; ++money) {
                Tell(out, money, false);
                hub->playerMoney = money;
                SaveSystem::SavePlayer(hub, 0);
                Tell(out, money, true);
            }
        });
        ASSERT_GE(h.started, next) << "kill " << k;
        // As the game starts: the settings store opens afresh, then the slot loads.
        auto loaded = SaveSystem::LoadPlayer(0);
        Prefs::Close();
        ASSERT_TRUE(loaded) << "kill " << k << ": nothing verifies after save " << h.started;
        // The save in progress may or may not have landed; the last one finished had (from this
        // child, or the record loaded after the kill before).
        int finished = h.finished >= next ? h.finished : lastLoaded;
        ASSERT_TRUE(loaded->playerMoney == h.started || loaded->playerMoney == finished)
            << "kill " << k << ": loaded " << loaded->playerMoney << ", last begun " << h.started << ", last finished "
            << finished;
        lastLoaded = loaded->playerMoney;
        if (loaded->playerMoney == h.started) ++landedNew;
        if (h.finished < next) ++duringFirstSave;
        ASSERT_TRUE(Files::Exists(SaveSystem::SlotPath(0))) << "kill " << k;
        // Nothing was ever set aside: every file the loop left verifies.
        for (auto& e : fs::directory_iterator(data.path() / "Saves"))
            ASSERT_EQ(e.path().filename().string().find("unverified"), std::string::npos) << "kill " << k;
        next = h.started + 1;
    }
    EXPECT_TRUE(logged.empty()) << logged.front();
    // The delays reach past a whole save: some kills fell in a child's first save, some later.
    EXPECT_GT(duringFirstSave, 0);
    EXPECT_LT(duringFirstSave, kills);
    std::printf(
        "[ crash    ] %d kills over %d saves: %d in a child's first save, %d with the new record already in "
        "place (a save takes %d us)\n",
        kills, next - 1, duringFirstSave, landedNew, saveMicros);
}

TEST_F(CrashSafeSaves, StoredSettingsOpenAfterEveryKill) {
    const int kills = KillsToRun(200) / 2;
    std::mt19937 rng(7);
    Prefs::SetInt("Burst", 0);
    ASSERT_TRUE(Prefs::Save());
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 1; i <= 5; ++i) {
        Prefs::SetInt("Burst", 0);
        Prefs::SetInt("Other", i);
        Prefs::Save();
    }
    int commitMicros = static_cast<int>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count() / 5);
    Prefs::Close();
    int next = 1;
    for (int k = 0; k < kills; ++k) {
        Heard h = RunAndKill(rng, next, 3 * commitMicros + 100, [&](int first, int out) {
            for (int n = first;; ++n) {
                Tell(out, n, false);
                // A burst: several keys in one commit, the counter last.
                for (int i = 0; i < 8; ++i) Prefs::SetString("Key" + std::to_string(i), std::string(200, 'a' + i));
                Prefs::SetInt("Burst", n);
                if (!Prefs::Save()) _exit(4);
                Tell(out, n, true);
            }
        });
        // It opens (no damage set aside, no lock left), holds one of the last two commits and
        // takes a new one.
        int value = Prefs::GetInt("Burst", -1);
        int finished = h.finished >= next ? h.finished : next - 1;
        ASSERT_TRUE(value == h.started || value == finished)
            << "kill " << k << ": read " << value << ", last begun " << h.started << ", last finished " << finished;
        Prefs::SetInt("Burst", h.started);
        ASSERT_TRUE(Prefs::Save()) << "kill " << k << ": the store is left locked or unwritable";
        Prefs::Close();
        next = h.started + 1;
    }
    for (auto& e : fs::directory_iterator(data.path()))
        EXPECT_EQ(e.path().filename().string().find("damaged"), std::string::npos);
    EXPECT_TRUE(logged.empty()) << logged.front();
}

}  // namespace
