#include <gtest/gtest.h>

#include <cmath>

#include "UiTestWorld.h"

using namespace kd;
using kd::test::UiTestWorld;

namespace {

void ExpectRect(const Rect& r, float x, float y, float w, float h, const char* what) {
    EXPECT_NEAR(r.x, x, 1e-3f) << what;
    EXPECT_NEAR(r.y, y, 1e-3f) << what;
    EXPECT_NEAR(r.width, w, 1e-3f) << what;
    EXPECT_NEAR(r.height, h, 1e-3f) << what;
}

struct ScaleCase {
    int w, h;
    Canvas::ScreenMatchMode mode;
    float match;
    float expected;
};

}  // namespace

TEST(CanvasScale, FollowsTheReferenceLayout) {
    const ScaleCase cases[] = {
        {1920, 1080, Canvas::ScreenMatchMode::MatchWidthOrHeight, 0.5f, 1.0f},
        {1280, 720, Canvas::ScreenMatchMode::MatchWidthOrHeight, 0.5f, 2.0f / 3.0f},
        // Twice as wide, as tall: the log-space blend gives sqrt(2 * 1).
        {3840, 1080, Canvas::ScreenMatchMode::MatchWidthOrHeight, 0.5f, std::sqrt(2.0f)},
        {3840, 1080, Canvas::ScreenMatchMode::MatchWidthOrHeight, 0.0f, 2.0f},
        {3840, 1080, Canvas::ScreenMatchMode::MatchWidthOrHeight, 1.0f, 1.0f},
        {3840, 1080, Canvas::ScreenMatchMode::Shrink, 0.5f, 1.0f},
        {3840, 1080, Canvas::ScreenMatchMode::Expand, 0.5f, 2.0f},
        // A portrait phone: 720 / 1920 wide, 1280 / 1080 tall.
        {720, 1280, Canvas::ScreenMatchMode::Shrink, 0.5f, 0.375f},
        {720, 1280, Canvas::ScreenMatchMode::MatchWidthOrHeight, 0.5f, std::sqrt(0.375f * 1280.0f / 1080.0f)},
    };
    for (const ScaleCase& c : cases) {
        UiTestWorld ui(c.w, c.h);
        Canvas* canvas = ui.MakeCanvas();
        canvas->screenMatchMode = c.mode;
        canvas->matchWidthOrHeight = c.match;
        EXPECT_NEAR(canvas->scaleFactor(), c.expected, 1e-4f) << c.w << "x" << c.h << " match " << c.match;
        ExpectRect(canvas->GetComponent<RectTransform>()->GetWorldRect(), 0, 0, static_cast<float>(c.w),
                   static_cast<float>(c.h), "root canvas covers the screen");
    }
}

TEST(CanvasScale, ConstantPixelSizeIgnoresTheScreen) {
    UiTestWorld ui(1280, 720);
    Canvas* canvas = ui.MakeCanvas();
    canvas->scaleMode = Canvas::ScaleMode::ConstantPixelSize;
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1.0f);
    canvas->constantScaleFactor = -3;  // a bad value falls back to one pixel per unit
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1.0f);
}

// Each layout is checked at the reference size and at 1280 x 720, where every rectangle is the
// reference one times 2/3.
TEST(RectTransformMaths, AnchorsPivotsAndParentsAtTwoScreenSizes) {
    for (float s : {1.0f, 2.0f / 3.0f}) {
        UiTestWorld ui(static_cast<int>(std::lround(1920 * s)), static_cast<int>(std::lround(1080 * s)));
        Canvas* canvas = ui.MakeCanvas();

        // Top-right corner, pivot at the corner, pulled in by (10, 20).
        RectTransform* corner = ui.MakeRect("corner", canvas, {1, 1}, {-10, -20}, {100, 50});
        ExpectRect(corner->GetWorldRect(), 1810 * s, 1010 * s, 100 * s, 50 * s, "corner");

        // Centre anchor with the pivot at the lower-left: the corner sits on the centre point.
        RectTransform* centred = ui.MakeRect("centred", canvas, {0.5f, 0.5f}, {0, 0}, {200, 100});
        centred->pivot = {0, 0};
        ExpectRect(centred->GetWorldRect(), 960 * s, 540 * s, 200 * s, 100 * s, "pivot lower-left");

        // Stretched with insets: left 10, bottom 20, right 30, top 40.
        RectTransform* panel = ui.MakeRect("panel", canvas, {0, 0}, {0, 0}, {0, 0});
        panel->SetStretch({10, 20}, {30, 40});
        ExpectRect(panel->GetWorldRect(), 10 * s, 20 * s, 1880 * s, 1020 * s, "stretched");

        // A child covering the left half of a centred, shifted parent.
        RectTransform* parent = ui.MakeRect("parent", canvas, {0.5f, 0.5f}, {100, 0}, {400, 200});
        parent->pivot = {0.5f, 0.5f};
        RectTransform* half = ui.MakeRect("half", parent, {0, 0}, {0, 0}, {0, 0});
        half->anchorMax = {0.5f, 1};
        ExpectRect(half->GetWorldRect(), 860 * s, 440 * s, 200 * s, 200 * s, "left half of parent");

        // A grandchild at the half's top-right corner with pivot (1, 1) and a scaled parent.
        parent->transform()->SetLocalScale({2, 2, 1});
        // The parent doubles about its pivot (1060, 540): now 800 x 400 from x = 660.
        ExpectRect(parent->GetWorldRect(), 660 * s, 340 * s, 800 * s, 400 * s, "scaled parent");
        RectTransform* dot = ui.MakeRect("dot", half, {1, 1}, {0, 0}, {10, 10});
        ExpectRect(dot->GetWorldRect(), (1060 - 20) * s, (740 - 20) * s, 20 * s, 20 * s, "inside a scaled parent");
        EXPECT_NEAR(dot->GetPixelScale().x, 2 * s, 1e-5f);
    }
}

TEST(RectTransformMaths, NonWideScreenKeepsAnchorsOnTheEdges) {
    // 1000 x 1000: scale sqrt(1000/1920 * 1000/1080); anchored edges stay on the screen's edges.
    UiTestWorld ui(1000, 1000);
    Canvas* canvas = ui.MakeCanvas();
    const float s = std::sqrt((1000.0f / 1920.0f) * (1000.0f / 1080.0f));
    RectTransform* panel = ui.MakeRect("panel", canvas, {0, 0}, {0, 0}, {0, 0});
    panel->SetStretch({10, 20}, {30, 40});
    ExpectRect(panel->GetWorldRect(), 10 * s, 20 * s, 1000 - 40 * s, 1000 - 60 * s, "stretched");
    RectTransform* corner = ui.MakeRect("corner", canvas, {1, 0}, {0, 0}, {100, 50});
    ExpectRect(corner->GetWorldRect(), 1000 - 100 * s, 0, 100 * s, 50 * s, "bottom-right");
}

TEST(RectTransformMaths, ObjectsWithoutRectanglesInBetweenAreSkipped) {
    UiTestWorld ui;
    Canvas* canvas = ui.MakeCanvas();
    GameObject* plain = GameObject::Create("plain", canvas->transform());  // no rectangle
    GameObject* g = GameObject::Create("inner", plain->transform());
    RectTransform* rt = RectTransform::Ensure(g);
    rt->SetAnchored({0, 0}, {5, 5}, {10, 10});
    ExpectRect(rt->GetWorldRect(), 5, 5, 10, 10, "laid out in the canvas");
    EXPECT_EQ(rt->parentRect(), canvas->GetComponent<RectTransform>());
}

TEST(RectTransformMaths, CanvasAddedAloneGetsItsRectangle) {
    UiTestWorld ui(1280, 720);
    GameObject* root = GameObject::Create("Canvas");
    root->AddComponent<Canvas>();
    ASSERT_NE(root->GetComponent<RectTransform>(), nullptr);
    GameObject* g = GameObject::Create("button", root->transform());
    g->AddComponent<Image>();  // brings its own rectangle: 100 x 100 at the centre
    ExpectRect(g->GetComponent<RectTransform>()->GetWorldRect(), 640 - 100.0f / 3, 360 - 100.0f / 3, 200.0f / 3,
               200.0f / 3, "default rectangle, scaled");
    EXPECT_EQ(EventSystem::RaycastTop({640, 360}), g);
}
