/*
 * Exercises the settings store through its static interface and checks the resulting prefs.sqlite
 * file from outside. The store opens itself on first use; Close and a change of data folder commit
 * pending writes, whereas Reopen drops them, and the tests lean on that difference to tell memory
 * from disk. Later tests damage, lock or relocate the file and check that values are kept, and
 * that a damaged file is renamed rather than deleted.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>

#include "platform/storage/Prefs.h"
#include "support/TempDataFolder.h"

using namespace kd;
namespace fs = std::filesystem;

namespace {

// Adds helpers for looking at the files beside the store. The store is shared static state, so the
// base fixture's closing and folder switch are what separate one test from the next.
class PrefsTest : public test::TempDataFolderTest {
protected:
    // Directory order is unspecified, so callers should index the result only after checking that
    // it holds one name.
    std::vector<std::string> AsideFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Folder())) {
            std::string name = entry.path().filename();
            // Searching backwards from position 0 can match only at the start, which makes this a
            // prefix test.
            if (name.rfind("prefs.sqlite.damaged-", 0) == 0) names.push_back(name);
        }
        return names;
    }

    // A healthy store with enough entries to span several database pages.
    std::string MakeHealthyStoreBytes() {
        // The 400 values alone take 16000 bytes, which is more than three 4096-byte blocks.
        for (int i = 0; i < 400; ++i) Prefs::SetString(fmt::format("key{}", i), std::string(40, 'v'));
        // Closing first commits the entries, so the bytes read next hold all of them.
        Prefs::Close();
        return ReadRaw("prefs.sqlite");
    }
};

TEST_F(PrefsTest, ValuesOfEachTypeSurviveCloseAndReopen) {
    Prefs::SetInt("HighScore", 4200);
    Prefs::SetFloat("MusicVolume", 0.35f);
    Prefs::SetString("INSTALL_KEY_V1", "0123456789abcdef0123456789abcdef");
    // The lowest int catches a value that loses its sign or width on the way through the database.
    Prefs::SetInt("Negative", INT_MIN);
    Prefs::Close();  // commits

    EXPECT_TRUE(fs::exists(At("prefs.sqlite")));
    // No explicit open is needed after Close; this read opens the store again.
    EXPECT_EQ(Prefs::GetInt("HighScore"), 4200);
    EXPECT_EQ(Prefs::GetFloat("MusicVolume"), 0.35f);
    EXPECT_EQ(Prefs::GetString("INSTALL_KEY_V1"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(Prefs::GetInt("Negative"), INT_MIN);
    EXPECT_FALSE(Prefs::HasKey("Missing"));
    EXPECT_EQ(Prefs::GetInt("Missing", -1), -1);
    EXPECT_EQ(Prefs::GetFloat("Missing", 2.5f), 2.5f);
    EXPECT_EQ(Prefs::GetString("Missing", "none"), "none");
}

TEST_F(PrefsTest, WritesAreSeenAtOnceButOnlyKeptOnDiskAfterSave) {
    Prefs::SetInt("Saved", 1);
    Prefs::SetString("Doomed", "old");
    ASSERT_TRUE(Prefs::Save());

    // One new key, one changed key and one deleted key: each kind of pending change must be
    // visible now and undone by Reopen.
    Prefs::SetInt("Unsaved", 2);
    Prefs::SetInt("Saved", 10);
    Prefs::DeleteKey("Doomed");
    EXPECT_EQ(Prefs::GetInt("Unsaved"), 2);
    EXPECT_EQ(Prefs::GetInt("Saved"), 10);
    EXPECT_FALSE(Prefs::HasKey("Doomed"));

    Prefs::Reopen();  // drops what was not saved
    EXPECT_FALSE(Prefs::HasKey("Unsaved"));
    EXPECT_EQ(Prefs::GetInt("Saved"), 1);
    EXPECT_EQ(Prefs::GetString("Doomed"), "old");

    Prefs::SetInt("Unsaved", 2);
    Prefs::DeleteKey("Doomed");
    ASSERT_TRUE(Prefs::Save());
    Prefs::Reopen();
    EXPECT_EQ(Prefs::GetInt("Unsaved"), 2);
    EXPECT_FALSE(Prefs::HasKey("Doomed"));
}

// A wipe is a pending change like any other write, so Reopen undoes it. When it is saved together
// with a later write, the wipe must take effect first, or the new key c would be lost as well.
TEST_F(PrefsTest, DeleteAllClearsTheStoreButKeepsLaterWrites) {
    Prefs::SetInt("a", 1);
    Prefs::SetInt("b", 2);
    ASSERT_TRUE(Prefs::Save());

    Prefs::DeleteAll();
    EXPECT_FALSE(Prefs::HasKey("a"));
    Prefs::SetInt("c", 3);
    Prefs::Reopen();
    EXPECT_EQ(Prefs::GetInt("a"), 1);  // not saved: nothing lost
    EXPECT_FALSE(Prefs::HasKey("c"));

    Prefs::DeleteAll();
    Prefs::SetInt("c", 3);
    Prefs::Save();
    Prefs::Reopen();
    EXPECT_FALSE(Prefs::HasKey("a"));
    EXPECT_FALSE(Prefs::HasKey("b"));
    EXPECT_EQ(Prefs::GetInt("c"), 3);
}

// Floats read as ints are cut toward zero, so 2.9 gives 2 and -2.9 gives -2, and values out of
// range stop at the int limits. NaN has no int value and yields the default. Text is not parsed:
// "12" read as a number gives the default, and numbers are not turned into text either.
TEST_F(PrefsTest, ReadingAnotherTypeConvertsNumbersAndGivesTheDefaultOtherwise) {
    Prefs::SetInt("int", 7);
    Prefs::SetFloat("float", 2.9f);
    Prefs::SetFloat("negative", -2.9f);
    Prefs::SetFloat("huge", 1e20f);
    Prefs::SetFloat("hugeNegative", -1e20f);
    Prefs::SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    Prefs::SetString("text", "12");
    Prefs::Close();  // conversions must hold for values read from disk as well

    EXPECT_EQ(Prefs::GetFloat("int"), 7.f);
    EXPECT_EQ(Prefs::GetInt("float"), 2);
    EXPECT_EQ(Prefs::GetInt("negative"), -2);
    EXPECT_EQ(Prefs::GetInt("huge"), INT_MAX);
    EXPECT_EQ(Prefs::GetInt("hugeNegative"), INT_MIN);
    EXPECT_EQ(Prefs::GetInt("nan", 5), 5);
    EXPECT_EQ(Prefs::GetInt("text", -1), -1);
    EXPECT_EQ(Prefs::GetFloat("text", -1.f), -1.f);
    EXPECT_EQ(Prefs::GetString("int", "d"), "d");
    EXPECT_EQ(Prefs::GetString("float", "d"), "d");
    EXPECT_TRUE(Prefs::HasKey("text"));

    // Setting a key with another type replaces it.
    Prefs::SetString("int", "seven");
    // Closing again makes the next reads come from disk, where the old int must be gone too.
    Prefs::Close();
    EXPECT_EQ(Prefs::GetString("int"), "seven");
    EXPECT_EQ(Prefs::GetInt("int", -1), -1);
}

TEST_F(PrefsTest, FloatsAreStoredExactly) {
    const float values[] = {0.1f,
                            1e-7f,
                            123456.789f,
                            std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    for (std::size_t i = 0; i < std::size(values); ++i) Prefs::SetFloat(fmt::format("f{}", i), values[i]);
    Prefs::SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    Prefs::Close();
    for (std::size_t i = 0; i < std::size(values); ++i) {
        EXPECT_EQ(Prefs::GetFloat(fmt::format("f{}", i)), values[i]) << values[i];
    }
    // NaN is unequal to itself, so it cannot sit in the table compared above.
    EXPECT_TRUE(std::isnan(Prefs::GetFloat("nan")));
}

TEST_F(PrefsTest, KeysAndValuesWithSqlCharactersAreStoredLiterally) {
    const std::string keys[] = {
        "'; DROP TABLE prefs; --",
        "Robert'); DELETE FROM prefs WHERE ('1'='1",
        "\"quoted\"",
        "100%_like*",
        "?1 ?2 :name @p $x",
        "key with spaces\tand\ntabs",
        "\xE0\xA4\x95\xE0\xA5\x8B\xE0\xA4\xA1 \xE2\x82\xB9",  // Devanagari and the rupee sign
        "",
        std::string("nul\0inside", 10),
        "nul",
    };
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        // Each value embeds the next key, so the awkward text passes through the value column too.
        // The index wraps: the last key, number 9, gets the first key's text followed by "|value
        // 9".
        Prefs::SetString(keys[i], fmt::format("{}|value {}", keys[(i + 1) % std::size(keys)], i));
    }
    Prefs::Close();

    for (std::size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_EQ(Prefs::GetString(keys[i]), fmt::format("{}|value {}", keys[(i + 1) % std::size(keys)], i))
            << "key " << i;
    }
    Prefs::Close();

    // The table holds exactly these rows: nothing was run as SQL.
    sqlite3* db = nullptr;
    // The store was closed above, so its rows are committed before this second, read-only
    // connection counts them.
    ASSERT_EQ(sqlite3_open_v2(At("prefs.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM prefs", -1, &stmt, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    // A key cut at its embedded NUL would collide with the plain "nul" key and leave 9 rows
    // instead of 10.
    EXPECT_EQ(sqlite3_column_int(stmt, 0), static_cast<int>(std::size(keys)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
}

TEST_F(PrefsTest, ADamagedFileIsSetAsideAndANewStoreStarted) {
    // A fixed seed gives the same damage on each run.
    std::mt19937 rng(42);
    std::string random(8192, '\0');
    for (auto& c : random) c = static_cast<char>(rng());
    const std::string healthy = MakeHealthyStoreBytes();
    // Guarantees that the block overwritten below, bytes 8192 to 12287, lies inside the file.
    ASSERT_GT(healthy.size(), 3 * 4096u);
    std::string badHeader = healthy;
    // The replacement is 16 characters long, the same as SQLite's header string, so the file size
    // and the remaining bytes stay as they were.
    badHeader.replace(0, 16, "not a database!!");
    std::string brokenPage = healthy;  // a table page overwritten in the middle of the file
    for (std::size_t i = 2 * 4096; i < 3 * 4096; ++i) brokenPage[i] = static_cast<char>(rng());

    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"random bytes", random},
        {"truncated", healthy.substr(0, healthy.size() / 2 + 100)},
        {"bad header", badHeader},
        {"broken page", brokenPage},
        {"text", "hello, this is not a settings store\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The store must let go of the previous case's file before it is replaced. Old aside files
        // and log lines are cleared as well, so the counts below belong to this case alone.
        Prefs::Close();
        for (const auto& name : AsideFiles()) fs::remove(At(name));
        WriteRaw("prefs.sqlite", c.bytes);
        logLines_.clear();

        // key1 was in the healthy store, yet the default comes back even for the partly readable
        // files: a damaged store is replaced whole, not salvaged. This read is also what opens the
        // file and triggers the check.
        EXPECT_EQ(Prefs::GetInt("key1", -1), -1);
        ASSERT_EQ(logLines_.size(), 1u);
        EXPECT_NE(logLines_[0].find("damaged"), std::string::npos) << logLines_[0];

        auto aside = AsideFiles();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(ReadRaw(aside[0]), c.bytes);  // kept as it was

        Prefs::SetInt("fresh", 1);
        EXPECT_TRUE(Prefs::Save());
        Prefs::Reopen();
        EXPECT_EQ(Prefs::GetInt("fresh"), 1);
        // The replacement store opens without a second complaint.
        EXPECT_EQ(logLines_.size(), 1u);
    }
}

// The key "before" was already saved and its file is then overwritten completely, so the new file
// cannot get it from there. Save must write out everything the open store still knows, not just
// the changes since the last save, and still report success.
TEST_F(PrefsTest, AFileDamagedWhileOpenIsSetAsideOnSaveWithNothingLost) {
    Prefs::SetInt("before", 1);
    ASSERT_TRUE(Prefs::Save());
    const std::string healthy = ReadRaw("prefs.sqlite");
    std::string damaged(healthy.size(), '\x5A');
    WriteRaw("prefs.sqlite", damaged);  // the same file, overwritten under the open store
    logLines_.clear();

    Prefs::SetInt("after", 2);
    EXPECT_TRUE(Prefs::Save());
    EXPECT_EQ(logLines_.size(), 1u);
    ASSERT_EQ(AsideFiles().size(), 1u);
    EXPECT_EQ(ReadRaw(AsideFiles()[0]), damaged);

    Prefs::Reopen();
    EXPECT_EQ(Prefs::GetInt("before"), 1);
    EXPECT_EQ(Prefs::GetInt("after"), 2);
}

TEST_F(PrefsTest, AHealthyStoreLockedByAnotherProgramIsLeftAlone) {
    Prefs::SetInt("kept", 1);
    Prefs::Close();

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(At("prefs.sqlite").c_str(), &other), SQLITE_OK);
    // An exclusive transaction keeps other connections from writing until it ends.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    Prefs::SetInt("added", 2);  // opens while the other program holds the lock
    EXPECT_EQ(Prefs::GetInt("added"), 2);
    // A busy file is not a damaged one: Save fails, but nothing is renamed and the pending value
    // stays readable.
    EXPECT_FALSE(Prefs::Save());
    EXPECT_TRUE(AsideFiles().empty());

    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // The pending write must be added to what is on disk. Replacing the file with just the values
    // set during the lock would lose "kept".
    EXPECT_TRUE(Prefs::Save());  // tries the file again
    Prefs::Reopen();
    EXPECT_EQ(Prefs::GetInt("kept"), 1);
    EXPECT_EQ(Prefs::GetInt("added"), 2);
    EXPECT_TRUE(AsideFiles().empty());
}

TEST_F(PrefsTest, FollowsTheDataFolderWhenItChanges) {
    Prefs::SetInt("where", 1);
    const fs::path second = Folder() / "second";
    // The test does not create this folder itself; the store has to cope with a path that is not
    // there yet.
    DataFolder::SetOverride(second);
    EXPECT_FALSE(Prefs::HasKey("where"));  // the first folder's store was committed and closed
    Prefs::SetInt("where", 2);
    Prefs::Save();

    DataFolder::SetOverride(Folder());
    // This value was never saved explicitly, so finding it shows that the folder change committed
    // it.
    EXPECT_EQ(Prefs::GetInt("where"), 1);
    EXPECT_TRUE(fs::exists(second / "prefs.sqlite"));
}

}  // namespace
