// The build's layer check (cmake/CheckLayers.cmake) run on small source trees.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {
namespace fs = std::filesystem;

struct Result {
    // Stays -1 when the command cannot be started, which fails the good trees on their status and
    // the bad trees on their empty output.
    int status = -1;
    std::string output;
};

// Runs the check on a tree holding one file (and a clean platform file beside it).
Result CheckTree(const std::string& path, const std::string& text) {
    // Tests run in parallel processes: each tree is its own.
    fs::path root = fs::path(::testing::TempDir()) / ("kodrava-layers-" + std::to_string(getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A tree left behind by an earlier run with the same process id and test name would add its
    // own files to the check.
    fs::remove_all(root);
    fs::create_directories(root / "platform" / "base");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // command reads it. The file under test is written the same way.
    std::ofstream(root / "platform" / "base" / "Log.h") << "#pragma once\n#include <fmt/format.h>\n";
    fs::create_directories((root / path).parent_path());
    std::ofstream(root / path) << text;
    // Standard error is merged into the pipe because CMake prints its errors there. The quotes
    // keep paths with spaces whole.
    std::string cmd = std::string("\"") + KODRAVA_CMAKE + "\" -DSOURCE_ROOT=\"" + root.string() + "\" -P \"" +
                      KODRAVA_LAYER_CHECK + "\" 2>&1";
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 512> buf{};
    while (fgets(buf.data(), static_cast<int>(buf.size()), p)) r.output += buf.data();
    // pclose gives the wait status, not the bare exit code: an exit code of 1 comes back as 256.
    // Callers should only compare it with 0.
    r.status = pclose(p);
    fs::remove_all(root);
    return r;
}

}  // namespace

TEST(LayerCheck, GameFilesThatIncludeAPlatformLibraryFailTheBuild) {
    struct Case {
        const char* path;
        const char* text;
    };
    const Case bad[] = {
        {"core/Bad.h", "#pragma once\n#include <SDL2/SDL.h>\n"},
        {"player/Bad.cpp", "#include <SDL.h>\n"},
        {"vehicles/Bad.h", "  #  include <bullet/btBulletDynamicsCommon.h>\n"},
        {"vehicles/Bad.cpp", "#include <btBulletCollisionCommon.h>\n"},
        {"city/Bad.cpp", "#include <DetourNavMeshQuery.h>\n"},
        {"city/Bad2.cpp", "#include <recastnavigation/Recast.h>\n"},
        {"ads/Bad.cpp", "#include <AL/al.h>\n"},
        {"content/Bad.cpp", "#include <epoxy/gl.h>\n"},
        {"content/city/Bad.cpp", "#include <stb/stb_image_write.h>\n"},
        {"phone/Bad.cpp", "#include \"curl/curl.h\"\n"},
        {"platform/render/Bad.cpp", "#include \"player/PlayerMovement.h\"\n"},
    };
    for (const Case& c : bad) {
        Result r = CheckTree(c.path, c.text);
        EXPECT_NE(r.status, 0) << c.path;
        // The tree has no src folder, so the prefix comes from the check's own message. Asking for
        // the path keeps a failure of another kind, such as a script that does not load, from
        // counting as a pass.
        EXPECT_NE(r.output.find(std::string("src/") + c.path), std::string::npos) << r.output;
    }
}

TEST(LayerCheck, PlatformHeadersStandardHeadersAndThePlatformsOwnLibrariesPass) {
    struct Case {
        const char* path;
        const char* text;
    };
    // The commented-out SDL include must not be taken for a real one, and the platform file may
    // include the same libraries that fail in game folders.
    const Case good[] = {
        {"core/Good.cpp", "#include <vector>\n#include \"platform/physics/Physics.h\"\n#include \"player/X.h\"\n"},
        {"content/Good.cpp",
         "#include <fmt/format.h>\n#include <nlohmann/json.hpp>\n// #include <SDL.h> in a comment\n"},
        {"platform/render/Good.cpp",
         "#include <SDL.h>\n#include <stb/stb_image_write.h>\n#include \"platform/ads/Ad.h\"\n"},
    };
    for (const Case& c : good) {
        Result r = CheckTree(c.path, c.text);
        EXPECT_EQ(r.status, 0) << c.path << "\n" << r.output;
    }
}
