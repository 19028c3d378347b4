// The game folders depend one way. Each folder has a level; a file may include its own folder,
// the platform, and folders of lower levels only. Folders on one level never include each other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The order of the game folders, lowest first (docs/ENGINE.md explains it).
const std::map<std::string, int>& Levels() {
    static const std::map<std::string, int> levels = {
        {"core", 0}, {"ads", 0},    {"player", 1}, {"camera", 2}, {"weapons", 2}, {"vehicles", 3},
        {"city", 4}, {"police", 5}, {"jobs", 5},   {"metro", 5},  {"phone", 5},   {"content", 6},
    };
    return levels;
}

std::optional<int> LevelOf(const std::string& folder) {
    auto it = Levels().find(folder);
    if (it == Levels().end()) return std::nullopt;
    return it->second;
}

// Why a file of folder `from` may not include folder `to`, or empty when it may.
std::string Forbidden(const std::string& from, const std::string& to) {
    if (to == "platform" || to == from) return "";
    std::optional<int> a = LevelOf(from), b = LevelOf(to);
    if (!a) return "folder \"" + from + "\" has no place in the game folder order";
    if (!b) return "folder \"" + to + "\" has no place in the game folder order";
    if (*b < *a) return "";
    return *b == *a ? "\"" + from + "\" and \"" + to + "\" sit on one level"
                    : "\"" + to + "\" sits above \"" + from + "\"";
}

// The first folder of a quoted include on the line ("vehicles" of #include "vehicles/X.h").
std::optional<std::string> IncludedFolder(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] != '#') return std::nullopt;
    i = line.find_first_not_of(" \t", i + 1);
    if (i == std::string::npos || line.compare(i, 7, "include") != 0) return std::nullopt;
    size_t open = line.find('"', i + 7);
    if (open == std::string::npos) return std::nullopt;
    size_t slash = line.find('/', open + 1), close = line.find('"', open + 1);
    if (slash == std::string::npos || close == std::string::npos || slash > close) return std::nullopt;
    return line.substr(open + 1, slash - open - 1);
}

fs::path SourceRoot() {
    // The test data sit in tests/data of the source tree.
    return fs::weakly_canonical(fs::path(KODRAVA_TEST_DATA) / ".." / ".." / "src");
}

TEST(GameFolderOrder, TheRuleOfTheLevels) {
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    } cases[] = {
        {"player", "core", true},    {"camera", "player", true},     {"vehicles", "camera", true},
        {"content", "phone", true},  {"phone", "core", true},        {"core", "platform", true},
        {"core", "player", false},   {"player", "camera", false},    {"camera", "weapons", false},
        {"player", "police", false}, {"core", "phone", false},       {"camera", "vehicles", false},
        {"police", "phone", false},  {"vehicles", "nowhere", false}, {"nowhere", "core", false},
    };
    for (const Case& c : cases) EXPECT_EQ(Forbidden(c.from, c.to).empty(), c.allowed) << c.from << " -> " << c.to;
}

TEST(GameFolderOrder, NoGameFileIncludesAgainstTheOrder) {
    fs::path root = SourceRoot();
    ASSERT_TRUE(fs::is_directory(root / "core")) << root;
    std::vector<std::string> faults;
    int files = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        fs::path rel = fs::relative(e.path(), root);
        std::string folder = rel.begin()->string();
        if (folder == "platform" || rel.has_parent_path() == false) continue;  // the engine; main.cpp
        std::string ext = e.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        ++files;
        std::ifstream in(e.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            std::optional<std::string> target = IncludedFolder(line);
            if (!target) continue;
            std::string why = Forbidden(folder, *target);
            if (!why.empty())
                faults.push_back("src/" + rel.generic_string() + ":" + std::to_string(n) + ": " + line + "  (" + why +
                                 ")");
        }
    }
    EXPECT_GT(files, 0);
    std::string all;
    for (const std::string& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << "includes against the game folder order:" << all;
}

}  // namespace
