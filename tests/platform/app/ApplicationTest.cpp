/*
 * Checks what Application::SetUpServices registers with the engine: nine systems in a fixed order
 * for a headless start, and none when the script file is missing or malformed. The engine's list
 * of systems is global, so the fixture empties it before each test and resets the engine
 * afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <typeinfo>

#include "platform/ads/AdsSystem.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/app/Application.h"
#include "platform/audio/AudioSystem.h"
#include "platform/input/InputSystem.h"
#include "platform/nav/NavSystem.h"
#include "platform/net/NetworkSystem.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/EventSystem.h"
#include "support/TestWorld.h"

using namespace kd;

namespace {

class ApplicationServices : public ::testing::Test {
protected:
    // The world member is constructed before SetUp runs, so this also removes systems registered
    // during its construction.
    void SetUp() override { Engine::RemoveAllSystems(); }
    void TearDown() override { Engine::Reset(); }
    test::TestWorld world;
};

template <typename T>
bool Is(const std::shared_ptr<EngineSystem>& s) {
    // The cast gives null for another type and for an empty pointer alike, so a misplaced system
    // fails the expectation instead of crashing.
    return dynamic_cast<T*>(s.get()) != nullptr;
}

}  // namespace

// The order of the systems is the order of each stage of a frame: input latches before the UI
// reads pointers, audio and render present after animation.
TEST_F(ApplicationServices, AreBuiltInTheirOrder) {
    Options o;
    o.headless = true;
    Application::SetUpServices(o, true);
    const auto& s = Engine::Systems();
    // Fatal on a mismatch, because the lines below index up to s[8].
    ASSERT_EQ(s.size(), 9u);
    EXPECT_TRUE(Is<InputSystem>(s[0]));
    EXPECT_TRUE(Is<PhysicsSystem>(s[1]));
    EXPECT_TRUE(Is<NavSystem>(s[2]));
    EXPECT_TRUE(Is<AnimationSystem>(s[3]));
    EXPECT_TRUE(Is<AudioSystem>(s[4]));
    EXPECT_TRUE(Is<RenderSystem>(s[5]));
    EXPECT_TRUE(Is<EventSystem>(s[6]));
    EXPECT_TRUE(Is<NetworkSystem>(s[7]));
    EXPECT_TRUE(Is<ads::AdsSystem>(s[8]));
    EXPECT_STREQ(RenderSystem::Current()->backend().name(), "null");
}

TEST_F(ApplicationServices, AScriptThatCannotBeReadStopsTheStartBeforeAnyService) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "kodrava-app-script";
    std::filesystem::create_directories(dir);
    struct Case {
        const char* file;
        const char* text;  // nullptr: the file does not exist
    };
    for (Case c : {Case{"missing.json", nullptr}, Case{"broken.json", "{ \"steps\": ["}}) {
        const std::filesystem::path path = dir / c.file;
        // A file left by an earlier run would make the missing case find something to read.
        std::filesystem::remove(path);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // SetUpServices opens the file.
        if (c.text) std::ofstream(path) << c.text;
        Options o;
        o.headless = true;
        o.scriptFile = path.string();
        EXPECT_THROW(Application::SetUpServices(o, true), std::runtime_error) << c.file;
        EXPECT_TRUE(Engine::Systems().empty()) << c.file;
    }
    std::filesystem::remove_all(dir);
}
