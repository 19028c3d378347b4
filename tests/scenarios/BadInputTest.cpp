// The whole game against bad input, one case a row: what it is given, the exit code, the one line
// it says about it, and what must still be in the data folder afterwards (nothing saved lost).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestWorld.h"

namespace fs = std::filesystem;

namespace {

// The real game is run as a child process on damaged or refused input, and its exit code, error
// output and remaining files are checked. The suite first plays the game in a seed folder to get
// genuine saves, whose bytes are then kept for comparison. For each row the seed is copied,
// prepare spoils the copy, RunGame starts the game, and keeps looks at the copy once the process
// has ended. Rows that expect code 2 are refused starts and may print one line only; rows that
// expect 0 must recover and play on. The seed itself must stay unchanged, since later rows copy it
// and compare with it.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Binary mode keeps damaged bytes exactly as given, and an empty text leaves an empty file, not a
// missing one. The folder must exist already, as none is created.
void WriteFile(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

struct GameRun {
    int code = -1;
    std::vector<std::string> lines;  // standard error
};

// The arguments go to the shell as written, so paths in them must contain no spaces. Standard
// output is dropped; standard error goes through a file in scratch, which each run overwrites.
GameRun RunGame(const std::string& args, const fs::path& scratch) {
    const fs::path err = scratch / "stderr.txt";
    const std::string cmd = std::string(KODRAVA_EXE) + " " + args + " >/dev/null 2>" + err.string();
    int rc = std::system(cmd.c_str());
    GameRun r;
    // A game ended by a signal gets 128 plus the signal's number, for example 139 for signal 11,
    // so a crash cannot pass for an expected 0 or 2.
    r.code = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
    std::istringstream in(ReadFile(err));
    for (std::string line; std::getline(in, line);) r.lines.push_back(line);
    return r;
}

// The names in `folder` that begin with `prefix`.
int CountStartingWith(const fs::path& folder, const std::string& prefix) {
    int n = 0;
    // With the error code a missing folder yields no entries and a count of 0, where the plain
    // iterator would throw.
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder, ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0) ++n;
    return n;
}

class BadInput : public ::testing::Test {
protected:
    // A data folder a played game leaves: settings with the installation key, a slot and its
    // backup, the navigation cache. Made once; each case gets a copy.
    static void SetUpTestSuite() {
        seed_ = new kd::test::TempDataFolder();
        const std::string args = "--headless --scene Kodrava --frames 3 --data-dir " + seed_->path().string();
        // Both runs use the same folder, so the second starts from what the first saved. The
        // checks below then require the slot, its backup and the navigation cache, without which
        // the rows would have nothing to damage.
        for (int run = 0; run < 2; ++run) ASSERT_EQ(RunGame(args, seed_->path()).code, 0);
        // The seed folder also served as scratch; the captured output is removed so that the
        // copies hold only what the game left.
        fs::remove(seed_->path() / "stderr.txt");
        ASSERT_TRUE(fs::exists(seed_->path() / "Saves/player_0.json"));
        ASSERT_TRUE(fs::exists(seed_->path() / "Saves/player_0.bak"));
        ASSERT_TRUE(fs::exists(seed_->path() / "navmesh/kodrava.nav"));
    }
    static void TearDownTestSuite() {
        delete seed_;
        seed_ = nullptr;
    }
    static kd::test::TempDataFolder* seed_;
};
kd::test::TempDataFolder* BadInput::seed_ = nullptr;

TEST_F(BadInput, EachGetsItsExitCodeItsOneLineAndKeepsTheSaves) {
    // The rows depend on the seed folder, so the test stops here if the suite never made one.
    ASSERT_NE(seed_, nullptr);
    const std::string slot0 = ReadFile(seed_->path() / "Saves/player_0.json");
    const std::string backup0 = ReadFile(seed_->path() / "Saves/player_0.bak");
    const bool root = ::geteuid() == 0;

    struct Case {
        const char* what;
        // Arguments; DATA stands for the case's data folder, DIR for a scratch folder beside it.
        std::string args;
        // Runs on the fresh copy before the game starts; it may also put files into the scratch
        // folder.
        std::function<void(const fs::path& data, const fs::path& dir)> prepare;
        int code;
        // Matched as a substring, and exactly one line of standard error must contain it.
        std::string line;  // the one line said about it (a part of it)
        // Checked on the data folder afterwards.
        std::function<void(const fs::path& data)> keeps;
        bool needsNonRoot = false;
    };
    auto nothing = [](const fs::path&, const fs::path&) {};
    // The played saves are there, as they were.
    auto savesUntouched = [&](const fs::path& data) {
        // The comparison is byte for byte, so even saving the same progress again would fail;
        // refused starts must end before any save is written.
        EXPECT_EQ(ReadFile(data / "Saves/player_0.json"), slot0);
        EXPECT_EQ(ReadFile(data / "Saves/player_0.bak"), backup0);
    };
    // A run of the city saves again on its way out: the progress is what it was, nothing set aside.
    auto progressKept = [&](const fs::path& data) {
        auto money = [](const std::string& text) {
            // Parsing starts at the first brace, so anything stored ahead of the JSON is skipped.
            // Exceptions are turned off, and text that does not parse gives -1.
            auto j = nlohmann::json::parse(text.substr(text.find('{')), nullptr, false);
            return j.is_discarded() ? -1 : j["data"].value("playerMoney", -1);
        };
        EXPECT_EQ(money(ReadFile(data / "Saves/player_0.json")), money(slot0));
        EXPECT_EQ(CountStartingWith(data / "Saves", "player_0.json.unverified-"), 0);
        EXPECT_EQ(CountStartingWith(data / "Saves", "player_0.bak.unverified-"), 0);
    };
    // The played saves are kept aside with their contents, and a new slot written.
    auto savesSetAside = [&](const fs::path& data) {
        EXPECT_EQ(CountStartingWith(data / "Saves", "player_0.json.unverified-"), 1);
        EXPECT_EQ(CountStartingWith(data / "Saves", "player_0.bak.unverified-"), 1);
        // The kept copies are found by their contents, and a file still under its original name
        // does not count, so both the move and the unchanged bytes are proved.
        bool slotKept = false, backupKept = false;
        for (auto& e : fs::directory_iterator(data / "Saves")) {
            std::string text = ReadFile(e.path());
            slotKept = slotKept || (text == slot0 && e.path().filename() != "player_0.json");
            backupKept = backupKept || (text == backup0 && e.path().filename() != "player_0.bak");
        }
        EXPECT_TRUE(slotKept && backupKept);
        EXPECT_TRUE(fs::exists(data / "Saves/player_0.json"));
    };
    auto editSlot = [](const fs::path& data, const std::string& from, const std::string& to) {
        std::string text = ReadFile(data / "Saves/player_0.json");
        auto at = text.find(from);
        // Without this check a pattern that is not found would leave the save intact, and the row
        // would test an ordinary start.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, from.size(), to);
        WriteFile(data / "Saves/player_0.json", text);
    };
    // The city rows load the scene, so the saves come into play and may be rewritten. The menu
    // rows name no scene and expect the saves to stay as they were.
    const std::string city = "--headless --scene Kodrava --frames 3 --data-dir DATA";
    const std::string menu = "--headless --frames 2 --data-dir DATA";

    const Case cases[] = {
        {"unknown option", menu + " --fly", nothing, 2, "kodrava: unknown option --fly", savesUntouched},
        {"bad value", menu + " --seconds soon", nothing, 2,
         "kodrava: option --seconds needs a number of seconds (0 or more), not \"soon\"", savesUntouched},
        {"missing value", menu + " --scene", nothing, 2, "kodrava: option --scene needs a value", savesUntouched},
        {"unknown scene", "--headless --scene Goa --frames 2 --data-dir DATA", nothing, 2,
         "kodrava: unknown scene \"Goa\"", savesUntouched},
        {"missing script", menu + " --script DIR/none.json", nothing, 2, "kodrava: cannot read script", savesUntouched},
        {"script is a folder", menu + " --script DIR", nothing, 2, "it is a folder", savesUntouched},
        {"invalid script", menu + " --script DIR/s.json",
         [](const fs::path&, const fs::path& dir) { WriteFile(dir / "s.json", "[{\"at\": 1, \"key\": "); }, 2,
         "script is not valid JSON", savesUntouched},
        {"wrong-typed script", menu + " --script DIR/s.json",
         [](const fs::path&, const fs::path& dir) {
             // This is valid JSON with a string where a number belongs, so it gets past the parser
             // and must be refused by the check of the field's type.
             WriteFile(dir / "s.json", "[{\"at\": \"soon\", \"key\": \"W\"}]");
         },
         2, "\"at\" must be a time in seconds", savesUntouched},
        {"script number out of range", menu + " --script DIR/s.json",
         [](const fs::path&, const fs::path& dir) { WriteFile(dir / "s.json", "[{\"at\": 1e999, \"key\": \"W\"}]"); },
         2, "script is not valid JSON", savesUntouched},
        {"unwritable report", menu + " --report DIR/no/such/folder/r.json", nothing, 2,
         "kodrava: cannot write --report file", savesUntouched},
        {"report is a folder", menu + " --report DIR", nothing, 2, "Is a directory", savesUntouched},
        {"unwritable screenshot", "--frames 2 --data-dir DATA --screenshot DIR/no/such/folder/s.png", nothing, 2,
         "kodrava: cannot write --screenshot file", savesUntouched},
        {"screenshot without a window", menu + " --screenshot DIR/s.png", nothing, 2,
         "kodrava: option --screenshot needs a window and cannot be used with --headless", savesUntouched},
        {"data folder is a file", "--headless --frames 2 --data-dir DIR/afile",
         [](const fs::path&, const fs::path& dir) { WriteFile(dir / "afile", "x"); }, 2,
         "kodrava: cannot use the data folder", savesUntouched},
        {"read-only data folder", menu,
         [](const fs::path& data, const fs::path&) {
             // Without the write permission the folder can still be listed and its files opened,
             // but nothing can be created in it.
             fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec);
         },
         2, "kodrava: cannot write the data folder",
         [&](const fs::path& data) {
             // Write permission must come back, or the temporary folder could not be emptied
             // afterwards.
             fs::permissions(data, fs::perms::owner_all);
             savesUntouched(data);
         },
         true},
        {"damaged settings file", city,
         [](const fs::path& data, const fs::path&) { WriteFile(data / "prefs.sqlite", std::string(4096, 'x')); }, 0,
         "Prefs: ", savesSetAside},
        {"truncated save", city,
         [&](const fs::path& data, const fs::path&) { WriteFile(data / "Saves/player_0.json", slot0.substr(0, 90)); },
         0, "loaded the backup",
         [&](const fs::path& data) {
             // The cut slot, 90 bytes of the original, must be set aside and not simply
             // overwritten by the next save.
             EXPECT_EQ(CountStartingWith(data / "Saves", "player_0.json.unverified-"), 1);
             EXPECT_EQ(ReadFile(data / "Saves/player_0.bak"), backup0);  // the good backup is kept
         }},
        {"edited save", city,
         [&](const fs::path& data, const fs::path&) { editSlot(data, "\"playerMoney\": ", "\"playerMoney\": 9"); }, 0,
         "loaded the backup",
         [&](const fs::path& data) {
             EXPECT_EQ(CountStartingWith(data / "Saves", "player_0.json.unverified-"), 1);
             EXPECT_EQ(ReadFile(data / "Saves/player_0.bak"), backup0);
         }},
        {"damaged save and backup", city,
         [&](const fs::path& data, const fs::path&) {
             WriteFile(data / "Saves/player_0.json", "\x01\x02 not json");
             // The two files are damaged in different ways, and an empty backup must be set aside
             // just like an unreadable slot. With no good copy left the game still has to start
             // and exit with 0.
             WriteFile(data / "Saves/player_0.bak", "");
         },
         0, "player_0.json does not verify",
         [&](const fs::path& data) {
             EXPECT_EQ(CountStartingWith(data / "Saves", "player_0.json.unverified-"), 1);
             EXPECT_EQ(CountStartingWith(data / "Saves", "player_0.bak.unverified-"), 1);
         }},
        {"foreign saves (another installation)", city,
         [](const fs::path& data, const fs::path&) {
             // Settings of a fresh installation: another installation key.
             fs::remove(data / "prefs.sqlite");
         },
         0, "player_0.json does not verify", savesSetAside},
        {"damaged navigation cache", city,
         [](const fs::path& data, const fs::path&) {
             std::string nav = ReadFile(data / "navmesh/kodrava.nav");
             // XOR with a nonzero mask always changes the byte, while the file keeps its length,
             // so the damage shows in the contents and not in the size.
             nav[nav.size() / 2] ^= 0x5a;
             WriteFile(data / "navmesh/kodrava.nav", nav);
         },
         0, "NavMesh: cache navmesh/kodrava.nav not used (navigation data: checksum mismatch); building",
         [&](const fs::path& data) {
             progressKept(data);
             // Built again and written over the damaged one.
             std::string rebuilt = ReadFile(data / "navmesh/kodrava.nav");
             std::string seed = ReadFile(seed_->path() / "navmesh/kodrava.nav");
             EXPECT_EQ(rebuilt.size(), seed.size());
             // The seed has the same length as the damaged cache, so this is the very byte that
             // was flipped; finding the seed's value there shows that the file was written anew.
             EXPECT_EQ(rebuilt[seed.size() / 2], seed[seed.size() / 2]);
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && root) continue;  // permissions do not stop root
        // A new box for each row keeps the damage of one from reaching the next. The error output
        // is captured in the box itself, beside the data folder, so it does not mix with the files
        // being checked.
        kd::test::TempDataFolder box;
        const fs::path data = box.path() / "data", dir = box.path() / "dir";
        fs::copy(seed_->path(), data, fs::copy_options::recursive);
        fs::create_directories(dir);
        // This must follow the copy, since it damages files that the copy has just put there, and
        // precede the run.
        c.prepare(data, dir);
        std::string args = c.args;
        // Each search starts from the beginning until no placeholder is left, so it ends only
        // because the paths put in do not contain DATA or DIR in capitals. "--script DIR/s.json"
        // thus becomes the path of s.json in this row's scratch folder.
        for (auto [from, to] : {std::pair<std::string, std::string>{"DATA", data.string()}, {"DIR", dir.string()}})
            for (size_t at; (at = args.find(from)) != std::string::npos;) args.replace(at, from.size(), to);
        GameRun r = RunGame(args, box.path());
        std::string said;
        for (auto& l : r.lines) said += "\n  " + l;
        EXPECT_EQ(r.code, c.code) << said;
        // Lines are counted, not just searched, so a message printed twice fails as well as one
        // that is absent.
        int times = static_cast<int>(std::count_if(
            r.lines.begin(), r.lines.end(), [&](const std::string& l) { return l.find(c.line) != std::string::npos; }));
        EXPECT_EQ(times, 1) << "expected one line with: " << c.line << said;
        if (c.code == 2) {
            EXPECT_EQ(r.lines.size(), 1u) << "a refused start says one line only" << said;
        }
        // The earlier checks do not stop the row when they fail, so the files are examined even
        // after a wrong exit code, and the read-only row gets its permissions back.
        c.keeps(data);
    }
}

}  // namespace
