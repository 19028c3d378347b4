// The world arrow: it follows its owner and turns towards its target about the vertical, tilting
// by at most the pitch limit.
#include <gtest/gtest.h>

#include "jobs/WorldArrow.h"
#include "support/TestWorld.h"

namespace kd {
namespace {

TEST(WorldArrow, YawOnlyTurnsAboutTheVerticalAndTiltsWithinTheLimit) {
    test::TestWorld tw;
    GameObject* owner = tw.Make("Owner");
    owner->transform()->SetPositionAndRotation({0, 0, 0}, Quaternion::Euler(0, 30, 0));
    GameObject* target = tw.Make("Target");
    auto* arrow = tw.Make("Arrow")->AddComponent<WorldArrow>();
    arrow->owner = owner->transform();
    arrow->target = target->transform();
    arrow->localOffset = {0, 2, 0};
    arrow->rotationSlerp = 0;
    struct Case {
        Vector3 target;
        float yaw;
        float tiltUp;  // how far the nose points above the horizon
    } cases[] = {{{10, 2, 0}, 90, 0}, {{0, 12, 10}, 0, 45}, {{0, 50, 0}, 30, 80}};
    for (const Case& c : cases) {
        target->transform()->SetPosition(c.target);
        tw.Step();
        Transform* t = arrow->transform();
        EXPECT_NEAR(Vector3::Distance(t->position(), {0, 2, 0}), 0, 1e-4f);
        Vector3 f = t->forward();
        float yaw = Mathf::Atan2(f.x, f.z) * Mathf::Rad2Deg;
        float up = Mathf::Asin(f.y) * Mathf::Rad2Deg;
        EXPECT_NEAR(yaw, c.yaw, 0.5f) << c.target.y;
        EXPECT_NEAR(up, c.tiltUp, 0.5f) << c.target.y;
    }
}

}  // namespace
}  // namespace kd
