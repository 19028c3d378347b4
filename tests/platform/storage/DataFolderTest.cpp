/*
 * Checks how the data folder is chosen and how an override of it behaves. The first test hands the
 * candidate paths straight to ResolveFrom, so it needs no environment set up, while the fixture's
 * test works on the state that DataFolder keeps between calls and so depends on its order of
 * steps.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/storage/DataFolder.h"
#include "support/TempDataFolder.h"

using namespace kd;
namespace fs = std::filesystem;

namespace {

TEST(DataFolder, ResolutionOrder) {
    struct Case {
        const char* overridePath;
        const char* xdg;
        const char* home;
        fs::path expected;
    } cases[] = {
        {"/games/data", "/xdg", "/home/asha", "/games/data"},
        {nullptr, "/xdg", "/home/asha", "/xdg/kodrava"},
        {"", "/xdg", "/home/asha", "/xdg/kodrava"},
        {nullptr, "", "/home/asha", "/home/asha/.local/share/kodrava"},
        {nullptr, "relative/xdg", "/home/asha", "/home/asha/.local/share/kodrava"},  // ignored, as XDG says
        {nullptr, nullptr, "/home/asha", "/home/asha/.local/share/kodrava"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DataFolder::ResolveFrom(c.overridePath, c.xdg, c.home), c.expected)
            << (c.overridePath ? c.overridePath : "-") << " " << (c.xdg ? c.xdg : "-");
    }
    // With nothing at all the data still has a home of its own.
    const fs::path last = DataFolder::ResolveFrom(nullptr, nullptr, nullptr);
    EXPECT_TRUE(last.is_absolute());
    // The effective user id in the name keeps the last-resort folders of different users apart.
    EXPECT_EQ(last.filename(), fmt::format("kodrava-{}", geteuid()));
}

class DataFolderTest : public test::TempDataFolderTest {};

TEST_F(DataFolderTest, PathCreatesTheFolderAndOverridesAreAbsolute) {
    const fs::path nested = Folder() / "a" / "b" / "kodrava";
    DataFolder::SetOverride(nested);
    // Setting the override touches nothing on disk; the folder appears only with the call to Path
    // below.
    EXPECT_FALSE(fs::exists(nested));
    EXPECT_EQ(DataFolder::Path(), nested);
    EXPECT_TRUE(fs::is_directory(nested));

    const fs::path cwd = fs::current_path();
    fs::current_path(Folder());
    DataFolder::SetOverride("relative-data");
    fs::current_path(cwd);  // a later change of directory does not move the folder
    EXPECT_EQ(DataFolder::Path(), Folder() / "relative-data");

    // Compared only for being different after the reset, so the test does not depend on how the
    // number moves on.
    const auto generation = DataFolder::Generation();
    DataFolder::Reset();
    EXPECT_NE(DataFolder::Generation(), generation);
    EXPECT_NE(DataFolder::Resolve(), Folder() / "relative-data");
}

}  // namespace
