/*
 * Steps a small test world to check two camera helpers: the far plane that follows the camera's
 * height, with fog tied to it, and the touch area that turns a drag into a per-frame movement. The
 * touch tests feed raw input through InputState, step the world so that the input system takes it
 * in, and then call the pointer handlers directly. That order matters, because the press has to
 * find a finger or mouse position that is already known.
 */
#include <gtest/gtest.h>

#include "camera/DynamicFarClipByHeight.h"
#include "camera/TouchField.h"
#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderSettings.h"
#include "platform/ui/Ui.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

// The height's place between minHeight and maxHeight picks a distance from 280 to 700: 60 of 120
// is half way, so 280 + 210 = 490. A height of 500 is held at 700, and an empty range (50 to 50)
// gives 280 instead of dividing by zero.
TEST(FarClipByHeight, HeadsForTheFarPlaneOfTheHeight) {
    struct Case {
        float height, minH, maxH, expected;
    } cases[] = {{60, 0, 120, 490}, {0, 0, 120, 280}, {500, 0, 120, 700}, {60, 50, 50, 280}};
    for (auto c : cases) {
        TestWorld w;
        GameObject* g = w.Make("Cam");
        // The object stays inactive until its limits and height are set, so the component does not
        // start on default values.
        g->SetActive(false);
        g->AddComponent<Camera>();
        auto* f = g->AddComponent<DynamicFarClipByHeight>();
        f->minHeight = c.minH;
        f->maxHeight = c.maxH;
        g->transform()->SetPosition({0, c.height, 0});
        g->SetActive(true);
        EXPECT_FLOAT_EQ(f->TargetFar(), c.expected) << c.height;
        w.StepSeconds(60);  // one smoothing step of a frame per quarter second
        float far = g->GetComponent<Camera>()->farClipPlane;
        EXPECT_NEAR(far, c.expected, 1.0f) << c.height;
        EXPECT_TRUE(RenderSettings::fog);
        // The fog follows the far plane reached so far, not the target: at 490 it runs from 88.2
        // to 450.8.
        EXPECT_NEAR(RenderSettings::fogStartDistance, far * 0.18f, 0.01f);
        EXPECT_NEAR(RenderSettings::fogEndDistance, far * 0.92f, 0.01f);
    }
}

namespace {
class TouchArea : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::AddSystem(std::make_shared<InputSystem>());
        GameObject* canvas = w.Make("Canvas");
        RectTransform::Ensure(canvas);
        canvas->AddComponent<Canvas>();
        GameObject* area = w.Make("TouchArea", canvas->transform());
        RectTransform::Ensure(area)->SetAnchored({0.75f, 0.5f}, {0, 0}, {800, 1000});  // the right half
        area->AddComponent<Image>()->color = Color::clear();
        field = area->AddComponent<TouchField>();
    }
    PointerEventData At(Vector2 p) {
        PointerEventData e;
        e.position = p;
        return e;
    }
    TestWorld w;
    TouchField* field = nullptr;
};
}  // namespace

TEST_F(TouchArea, FirstFrameOfAFingerDragIsZeroAndALiftedFingerEndsThePress) {
    InputState::TouchDown(0, {1000, 360});
    w.Step();
    auto down = At({1000, 360});
    field->OnPointerDown(down);
    InputState::TouchMove(0, {1010, 365});
    w.Step();
    EXPECT_EQ(field->TouchDist, Vector2(0, 0));  // acquires the finger
    InputState::TouchMove(0, {1030, 370});
    w.Step();
    // The movement is measured from the previous frame, not from the press: 1030 - 1010 = 20 and
    // 370 - 365 = 5.
    EXPECT_EQ(field->TouchDist, Vector2(20, 5));
    // The finger lifts without a pointer-up: the press ends by itself.
    InputState::TouchUp(0, {1030, 370});
    w.Step(2);
    EXPECT_FALSE(field->Pressed);
    EXPECT_EQ(field->TouchDist, Vector2(0, 0));
}

TEST_F(TouchArea, MousePressStartsWithZeroAndAFingerOutsideIsNotFollowed) {
    InputState::SetMousePosition({900, 300});
    w.Step();
    auto down = At({900, 300});
    field->OnPointerDown(down);
    InputState::SetMousePosition({950, 300});
    // As with a finger, the first frame after the press only takes a reference point, so the 50
    // pixels moved since the press are dropped and the next frame counts from 950.
    w.Step();
    EXPECT_EQ(field->TouchDist, Vector2(0, 0));
    InputState::SetMousePosition({960, 310});
    w.Step();
    EXPECT_EQ(field->TouchDist, Vector2(10, 10));
    auto up = At({960, 310});
    field->OnPointerUp(up);
    // A finger on the left half (outside the area) gives no movement.
    InputState::TouchDown(1, {100, 300});
    w.Step();
    // The press lies inside the area at (900, 300), while the one finger down is at x = 100. The
    // mouse does not move, so a nonzero result could only come from following that finger.
    field->OnPointerDown(down);
    InputState::TouchMove(1, {150, 300});
    w.Step(2);
    EXPECT_EQ(field->TouchDist, Vector2(0, 0));
    EXPECT_EQ(field->activeFingerId, TouchField::kNoFinger);
}
