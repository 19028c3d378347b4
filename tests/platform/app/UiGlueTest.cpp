#include <gtest/gtest.h>

#include <vector>

#include "platform/app/ServiceGlue.h"
#include "platform/input/InputState.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/EventSystem.h"

using namespace kd;

namespace {

class PointersFromInput : public ::testing::Test {
protected:
    void SetUp() override { InputState::Reset(); }
    void TearDown() override { InputState::Reset(); }
    static std::vector<PointerSample> Frame() {
        InputState::BeginFrame();
        std::vector<PointerSample> out;
        glue::PointersFromInput(out);
        return out;
    }
};

// A run that never drives a mouse (headless, or touch only) reports no mouse resting in the
// corner frame after frame; any sign of a mouse makes it hover from then on, at rest too.
TEST_F(PointersFromInput, TheMouseIsReportedOnceOneHasShownItself) {
    struct Case {
        const char* name;
        void (*show)();
    } cases[] = {
        {"moved to a place",
         [] {
             InputState::SetMousePosition({40, 30});
         }},
        {"moved by a delta",
         [] {
             InputState::AddMouseDelta({3, 0});
         }},
        {"a button pressed", [] { InputState::SetMouseButton(1, true); }},
        {"the wheel turned",
         [] {
             InputState::AddScroll({0, 1});
         }},
    };
    for (const Case& c : cases) {
        InputState::Reset();
        for (int f = 0; f < 3; ++f) EXPECT_TRUE(Frame().empty()) << c.name << ", frame " << f;
        c.show();
        for (int f = 0; f < 3; ++f) {
            std::vector<PointerSample> got = Frame();
            ASSERT_EQ(got.size(), 1u) << c.name << ", frame " << f;
            EXPECT_EQ(got[0].id, PointerEventData::kMouse) << c.name;
        }
    }
}

TEST_F(PointersFromInput, FingersWithoutAMouseAreReportedAlone) {
    InputState::TouchDown(0, {100, 200});
    std::vector<PointerSample> got = Frame();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 0);
    EXPECT_TRUE(got[0].pressed);
    EXPECT_EQ(got[0].position, (Vector2{100, 200}));
    InputState::TouchUp(0, {100, 200});
    Frame();  // the finger's last frame, Ended
    EXPECT_TRUE(Frame().empty());
}

}  // namespace
