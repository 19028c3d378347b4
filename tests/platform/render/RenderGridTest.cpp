#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/base/Random.h"
#include "platform/render/Frustum.h"
#include "platform/render/RenderFrame.h"
#include "platform/render/RenderGrid.h"

using namespace kd;

namespace {

struct View {
    const char* name;
    Vector3 position;
    Vector3 euler;
    float fov, nearClip, farClip;
};

Frustum FrustumOf(const View& v) {
    FrameCamera c;
    c.position = v.position;
    c.rotation = Quaternion::Euler(v.euler);
    c.fieldOfView = v.fov;
    c.nearClip = v.nearClip;
    c.farClip = v.farClip;
    return Frustum(c.ProjectionMatrix(16.0f / 9.0f) * c.ViewMatrix());
}

std::vector<uint32_t> Linear(const std::vector<Bounds>& items, const Frustum& f) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < items.size(); ++i)
        if (f.Intersects(items[i])) out.push_back(static_cast<uint32_t>(i));
    return out;
}

std::vector<uint32_t> Grid(const RenderGrid& g, const Frustum& f) {
    std::vector<uint32_t> out;
    g.Query(f, out);
    std::sort(out.begin(), out.end());
    return out;
}

// A city's worth of boxes: small ones (kerbs, lamps), buildings, long road strips that span
// several cells, and a few far outside the city.
std::vector<Bounds> City() {
    Random::InitState(7);
    std::vector<Bounds> items;
    for (int i = 0; i < 3000; ++i) {
        Vector3 c{Random::Range(-750.0f, 750.0f), Random::Range(0.0f, 30.0f), Random::Range(-750.0f, 750.0f)};
        Vector3 size =
            i % 10 == 0 ? Vector3{Random::Range(100.0f, 400.0f), 0.2f, 8.0f}
                        : Vector3{Random::Range(0.5f, 30.0f), Random::Range(0.5f, 60.0f), Random::Range(0.5f, 30.0f)};
        items.emplace_back(c, size);
    }
    items.emplace_back(Vector3{5000, 0, 5000}, Vector3{10, 10, 10});
    items.emplace_back(Vector3{-1e7f, 0, 0}, Vector3{1, 1, 1});
    return items;
}

class RenderGridViews : public ::testing::TestWithParam<View> {};

// Whatever the view, the grid keeps exactly the items the linear cull keeps.
TEST_P(RenderGridViews, KeepsWhatTheLinearCullKeeps) {
    const std::vector<Bounds> items = City();
    RenderGrid grid;
    for (size_t i = 0; i < items.size(); ++i) grid.Add(static_cast<uint32_t>(i), items[i]);
    const Frustum f = FrustumOf(GetParam());
    const std::vector<uint32_t> expected = Linear(items, f);
    EXPECT_EQ(Grid(grid, f), expected);
}

INSTANTIATE_TEST_SUITE_P(Cameras, RenderGridViews,
                         ::testing::Values(View{"StreetLevel", {0, 1.7f, 0}, {0, 0, 0}, 60, 0.3f, 1000},
                                           View{"StreetLevelShortFar", {120, 1.7f, -300}, {5, 135, 0}, 60, 0.3f, 120},
                                           View{"ChaseCameraLookingDown", {-400, 12, 250}, {25, 290, 0}, 70, 0.3f, 600},
                                           View{"MapFromAbove", {0, 900, 0}, {90, 0, 0}, 60, 1, 2000},
                                           View{"NarrowZoom", {700, 40, 700}, {10, 225, 0}, 5, 0.3f, 3000},
                                           View{"WideAndTilted", {-700, 2, -700}, {-10, 45, 30}, 150, 0.1f, 1500},
                                           View{"OutsideLookingAway", {3000, 50, 3000}, {0, 45, 0}, 60, 0.3f, 1000}),
                         [](const ::testing::TestParamInfo<View>& i) { return std::string(i.param.name); });

// Refilled each frame: a box that moved out of view, one switched off (left out) and one moved
// into view are where the new frame says, with the storage of the last frame reused.
TEST(RenderGrid, RefilledAfterItemsMoveOrGo) {
    const View v{"Street", {0, 1.7f, 0}, {0, 0, 0}, 60, 0.3f, 500};
    const Frustum f = FrustumOf(v);
    std::vector<Bounds> items = {Bounds({0, 0, 20}, {2, 2, 2}), Bounds({0, 0, 40}, {2, 2, 2}),
                                 Bounds({0, 0, -40}, {2, 2, 2})};
    RenderGrid grid;
    for (size_t i = 0; i < items.size(); ++i) grid.Add(static_cast<uint32_t>(i), items[i]);
    EXPECT_EQ(Grid(grid, f), (std::vector<uint32_t>{0, 1}));

    items[0].center = {0, 0, -20};  // moved behind the camera
    items[2].center = {3, 0, 60};   // moved in front of it, into another cell
    grid.Clear();
    EXPECT_EQ(grid.size(), 0u);
    for (uint32_t i : {0u, 2u}) grid.Add(i, items[i]);  // item 1 is switched off
    EXPECT_EQ(Grid(grid, f), (std::vector<uint32_t>{2}));
    EXPECT_EQ(grid.size(), 2u);
}

}  // namespace
