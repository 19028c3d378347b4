/*
 * Exercises the file helpers inside a temporary data folder, with names given relative to it. A
 * typical test lays down raw files, makes the call under test, then compares the bytes on disk and
 * the complete folder listing. The listing matters as much as the contents, since it shows up
 * leftover temporary files and targets that should not have been made. It also means that the
 * folder has to be empty when a test begins.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/storage/Files.h"
#include "support/TempDataFolder.h"

using namespace kd;
namespace fs = std::filesystem;

namespace {

class FilesTest : public test::TempDataFolderTest {
protected:
    // Gives bare names, folders included, without going into subfolders. They are sorted because a
    // directory iterator promises no order. A folder that does not exist makes the iterator throw,
    // which fails the test.
    std::vector<std::string> Listing(const fs::path& relative = ".") const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(At(relative))) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
};

using Names = std::vector<std::string>;

TEST_F(FilesTest, ReplaceMovesSourceOverTargetAndKeepsTheOldTargetAsBackup) {
    ASSERT_TRUE(Files::CreateDirectory("Saves"));
    WriteRaw("Saves/player_0.json.tmp", "new save");
    WriteRaw("Saves/player_0.json", "current save");
    WriteRaw("Saves/player_0.bak", "older save");

    // Each content moves on by one name: the temporary file becomes the save, the save becomes the
    // backup, and the older backup is lost.
    ASSERT_TRUE(Files::Replace("Saves/player_0.json.tmp", "Saves/player_0.json", "Saves/player_0.bak"));

    EXPECT_EQ(ReadRaw("Saves/player_0.json"), "new save");
    EXPECT_EQ(ReadRaw("Saves/player_0.bak"), "current save");
    EXPECT_EQ(Listing("Saves"), (Names{"player_0.bak", "player_0.json"}));
}

TEST_F(FilesTest, ReplaceWithoutBackupDiscardsTheOldTarget) {
    WriteRaw("a.tmp", "new");
    WriteRaw("a.json", "old");
    ASSERT_TRUE(Files::Replace("a.tmp", "a.json", ""));
    EXPECT_EQ(ReadRaw("a.json"), "new");
    EXPECT_EQ(Listing(), (Names{"a.json"}));
}

TEST_F(FilesTest, ReplaceFailsAndChangesNothingWhenTheTargetIsMissing) {
    WriteRaw("a.tmp", "new");
    // Replace needs a target that already exists. A first save has to get its name another way,
    // such as Move, which in turn refuses an existing target.
    EXPECT_FALSE(Files::Replace("a.tmp", "a.json", "a.bak"));
    EXPECT_EQ(Listing(), (Names{"a.tmp"}));
    EXPECT_EQ(ReadRaw("a.tmp"), "new");
}

TEST_F(FilesTest, ReplaceLeavesTheTargetIntactWhenTheBackupCannotBeMade) {
    WriteRaw("a.tmp", "new");
    WriteRaw("a.json", "old");
    // The backup's folder does not exist, and then the backup name is taken by a folder.
    EXPECT_FALSE(Files::Replace("a.tmp", "a.json", "missing/a.bak"));
    // The inner folder keeps a.bak from being empty. Finding it again afterwards shows that the
    // failed call did not clear the name to make room for the backup.
    ASSERT_TRUE(Files::CreateDirectory("a.bak/inside"));
    EXPECT_FALSE(Files::Replace("a.tmp", "a.json", "a.bak"));
    EXPECT_EQ(ReadRaw("a.json"), "old");
    EXPECT_EQ(ReadRaw("a.tmp"), "new");
    EXPECT_EQ(Listing(), (Names{"a.bak", "a.json", "a.tmp"}));
    EXPECT_EQ(Listing("a.bak"), (Names{"inside"}));
}

TEST_F(FilesTest, ReplaceRefusesOverlappingNames) {
    WriteRaw("a.tmp", "new");
    WriteRaw("a.json", "old");
    EXPECT_FALSE(Files::Replace("a.tmp", "a.json", "a.json"));
    // The two names are spelled differently but mean one file, so comparing the strings as given
    // would not catch the overlap.
    EXPECT_FALSE(Files::Replace("a.tmp", "./a.tmp", "a.bak"));
    EXPECT_EQ(ReadRaw("a.json"), "old");
    EXPECT_EQ(ReadRaw("a.tmp"), "new");
}

TEST_F(FilesTest, WriteAllTextWritesTheByteOrderMarkOnlyWhenAsked) {
    // The three escaped bytes are one UTF-8 character, which shows that text beyond ASCII passes
    // through unchanged.
    const std::string text = "{\"sceneName\": \"Kodrava\", \"fare\": \"\xE2\x82\xB9 40\"}";
    ASSERT_TRUE(Files::WriteAllText("with.json", text, true));
    ASSERT_TRUE(Files::WriteAllText("without.json", text, false));
    EXPECT_EQ(ReadRaw("with.json"), "\xEF\xBB\xBF" + text);
    EXPECT_EQ(ReadRaw("without.json"), text);

    // Used for both reads, so the second must replace the content and not append to it.
    std::string read;
    ASSERT_TRUE(Files::ReadAllText("with.json", read));
    EXPECT_EQ(read, text);
    ASSERT_TRUE(Files::ReadAllText("without.json", read));
    EXPECT_EQ(read, text);
}

TEST_F(FilesTest, ReadAllTextDropsOneLeadingByteOrderMarkAndNothingElse) {
    // Some literals are split because a hex escape takes in every hex digit that follows:
    // "\xBFabc" would be read as one oversized escape. The last case gives its length, 5, because
    // a zero byte would otherwise end it after "a".
    struct Case {
        std::string raw;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"\xEF\xBB\xBF", ""},
        {"\xEF\xBB\xBF"
         "abc",
         "abc"},
        {"\xEF\xBB\xBF\xEF\xBB\xBF"
         "x",
         "\xEF\xBB\xBF"
         "x"},
        {"\xEF\xBB"
         "abc",
         "\xEF\xBB"
         "abc"},                             // not a whole mark
        {"a\xEF\xBB\xBF", "a\xEF\xBB\xBF"},  // not leading
        {std::string("a\0b\r\n", 5), std::string("a\0b\r\n", 5)},
    };
    for (const auto& c : cases) {
        WriteRaw("f.txt", c.raw);
        // Starts with other content so that the cases expecting an empty result prove that the
        // output was really overwritten.
        std::string read = "stale";
        ASSERT_TRUE(Files::ReadAllText("f.txt", read));
        EXPECT_EQ(read, c.expected);
    }
}

TEST_F(FilesTest, WriteAllTextReplacesTheFileByRenameAndLeavesNoTemporaryFile) {
    ASSERT_TRUE(Files::WriteAllText("f.txt", "first version"));
    struct stat before {};
    ASSERT_EQ(::stat(At("f.txt").c_str(), &before), 0);
    // On POSIX systems an open file stays bound to its inode, even after a rename puts another
    // file under the name. A rewrite in place would show this reader the new text instead.
    std::ifstream reader(At("f.txt"), std::ios::binary);  // opened before the rewrite

    ASSERT_TRUE(Files::WriteAllText("f.txt", "second"));

    // A reader that had the old file open still sees all of it: the new file is a different one.
    std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "first version");
    struct stat after {};
    ASSERT_EQ(::stat(At("f.txt").c_str(), &after), 0);
    // The reader still holds the old inode, so its number cannot have been given to the new file
    // and the comparison is reliable.
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(ReadRaw("f.txt"), "second");
    EXPECT_EQ(Listing(), (Names{"f.txt"}));
}

TEST_F(FilesTest, WriteAllTextFailsCleanlyWhereItCannotWrite) {
    EXPECT_FALSE(Files::WriteAllText("no-folder/f.txt", "x"));
    ASSERT_TRUE(Files::CreateDirectory("taken"));
    EXPECT_FALSE(Files::WriteAllText("taken", "x"));  // a folder holds the name
    // No temporary file may remain from either failed write, neither beside the folder nor inside
    // it.
    EXPECT_EQ(Listing(), (Names{"taken"}));
    EXPECT_TRUE(Listing("taken").empty());
    std::string out = "stale";
    EXPECT_FALSE(Files::ReadAllText("missing.txt", out));
    EXPECT_TRUE(out.empty());
    // Linux lets a folder be opened for reading and fails only at the read itself, so a successful
    // open is not enough to report success.
    EXPECT_FALSE(Files::ReadAllText("taken", out));
}

TEST_F(FilesTest, PathsThatWouldLeaveTheDataFolderAreRefused) {
    // A file next to the data folder that an escaping path would reach.
    const fs::path outside = Folder().parent_path() / (Folder().filename().string() + "-outside.txt");
    const std::string escapeToOutside = "../" + outside.filename().string();
    // The unnamed stream closes at the end of the statement, so the text is in the file before the
    // calls below.
    std::ofstream(outside) << "outside";
    WriteRaw("inside.txt", "inside");

    // Covers climbing out at once, absolute paths, names that reduce to the folder itself, and
    // climbing out after first going down. The last has 10 + 1 + 4 = 15 characters with a zero
    // byte in the middle; a C file call would stop there and reach inside.txt.
    const std::string refused[] = {escapeToOutside,
                                   outside.string(),
                                   "/etc/passwd",
                                   "..",
                                   "a/..",
                                   "Saves/../../x",
                                   "",
                                   std::string("inside.txt\0.bak", 15)};
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        // Emptied for each path, since the count below covers one round only.
        logLines_.clear();
        std::string out = "stale";
        fs::path full = "stale";
        EXPECT_FALSE(Files::Exists(path));
        EXPECT_FALSE(Files::ReadAllText(path, out));
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(Files::WriteAllText(path, "overwritten"));
        EXPECT_FALSE(Files::Copy("inside.txt", path, true));
        EXPECT_FALSE(Files::Copy(path, "copied.txt", true));
        EXPECT_FALSE(Files::Move("inside.txt", path));
        EXPECT_FALSE(Files::Replace(path, "inside.txt", "inside.bak"));
        // Deleting a file that is not there counts as success elsewhere, so false here means that
        // the path itself was refused.
        EXPECT_FALSE(Files::Delete(path));
        EXPECT_FALSE(Files::CreateDirectory(path));
        EXPECT_FALSE(Files::Resolve(path, full));
        EXPECT_TRUE(full.empty());
        EXPECT_TRUE(Files::FullPath(path).empty());
        // The count must follow the calls above: Copy is called twice, for a bad target and a bad
        // source, and the other nine once each.
        EXPECT_EQ(logLines_.size(), 11u);  // one line per refused call
    }
    std::ifstream in(outside);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "outside");
    EXPECT_EQ(Listing(), (Names{"inside.txt"}));
    EXPECT_EQ(ReadRaw("inside.txt"), "inside");
    // Removed by hand because it lies outside the data folder. The checks before it are all
    // EXPECT, which lets the test run on to this line after a failure.
    fs::remove(outside);

    // Names that only look odd stay inside.
    EXPECT_EQ(Files::FullPath("Saves/./player_0..json"), Folder() / "Saves/player_0..json");
}

TEST_F(FilesTest, CopyOverwritesOnlyWhenAsked) {
    WriteRaw("src.txt", "source");
    WriteRaw("dst.txt", "target");
    EXPECT_FALSE(Files::Copy("src.txt", "dst.txt", false));
    EXPECT_EQ(ReadRaw("dst.txt"), "target");

    ASSERT_TRUE(Files::Copy("src.txt", "dst.txt", true));
    EXPECT_EQ(ReadRaw("dst.txt"), "source");

    ASSERT_TRUE(Files::Copy("src.txt", "new.txt", false));
    EXPECT_EQ(ReadRaw("new.txt"), "source");
    EXPECT_EQ(ReadRaw("src.txt"), "source");
    EXPECT_EQ(Listing(), (Names{"dst.txt", "new.txt", "src.txt"}));

    EXPECT_FALSE(Files::Copy("missing.txt", "other.txt", true));
    // A failed copy must not leave an empty target behind.
    EXPECT_FALSE(Files::Exists("other.txt"));
}

TEST_F(FilesTest, CopyKeepsLargeAndBinaryContent) {
    // The odd 17 bytes make the size no multiple of a usual buffer, so a copy done in pieces ends
    // with a partial one.
    std::string big(300 * 1024 + 17, '\0');
    // The first term alone repeats every 256 bytes. The second adds one every 512, so neighbouring
    // blocks differ and a swapped or repeated one would show.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + (i >> 9));
    WriteRaw("big.bin", big);
    ASSERT_TRUE(Files::Copy("big.bin", "copy.bin", false));
    EXPECT_EQ(ReadRaw("copy.bin"), big);
}

TEST_F(FilesTest, MoveFailsWhenTheTargetExists) {
    WriteRaw("a.txt", "a");
    WriteRaw("b.txt", "b");
    EXPECT_FALSE(Files::Move("a.txt", "b.txt"));
    EXPECT_EQ(ReadRaw("a.txt"), "a");
    EXPECT_EQ(ReadRaw("b.txt"), "b");

    ASSERT_TRUE(Files::CreateDirectory("Saves"));
    ASSERT_TRUE(Files::Move("a.txt", "Saves/c.txt"));
    EXPECT_FALSE(Files::Exists("a.txt"));
    EXPECT_EQ(ReadRaw("Saves/c.txt"), "a");
    EXPECT_FALSE(Files::Move("a.txt", "d.txt"));  // source gone
}

TEST_F(FilesTest, ExistsDeleteAndFolders) {
    // Makes all three levels in one call.
    ASSERT_TRUE(Files::CreateDirectory("Saves/slots/old"));
    EXPECT_TRUE(Files::DirectoryExists("Saves/slots"));
    EXPECT_FALSE(Files::Exists("Saves/slots"));    // a folder is not a file
    EXPECT_TRUE(Files::CreateDirectory("Saves"));  // already there

    WriteRaw("Saves/f.txt", "x");
    EXPECT_TRUE(Files::Exists("Saves/f.txt"));
    EXPECT_FALSE(Files::DirectoryExists("Saves/f.txt"));
    // A file stands where a parent folder would be needed.
    EXPECT_FALSE(Files::CreateDirectory("Saves/f.txt/sub"));

    EXPECT_TRUE(Files::Delete("Saves/f.txt"));
    EXPECT_FALSE(Files::Exists("Saves/f.txt"));
    // Delete answers whether the file is gone, not whether this call removed it, so repeating it
    // is harmless.
    EXPECT_TRUE(Files::Delete("Saves/f.txt"));   // already gone
    EXPECT_FALSE(Files::Delete("Saves/slots"));  // folders are not deleted
    EXPECT_TRUE(Files::DirectoryExists("Saves/slots/old"));
}

}  // namespace
