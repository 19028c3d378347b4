/*
 * Builds view frustums from frame cameras and checks which boxes and points count as visible, plus
 * the helper that bounds a transformed box. The planes come from projection times view, so tests
 * are made in world space and a turned camera needs no other handling. Culling may keep a box that
 * merely touches the view, but must not drop one that is partly inside.
 */
#include <gtest/gtest.h>

#include "platform/render/Frustum.h"
#include "platform/render/RenderFrame.h"

using namespace kd;

TEST(Frustum, KeepsWhatTheCameraSeesAndDropsTheRest) {
    FrameCamera cam;  // at the origin looking down +z
    cam.fieldOfView = 60;
    cam.nearClip = 0.5f;
    cam.farClip = 100;
    // The view matrix stands on the right because it is applied first. With an aspect of 1 the 60
    // degrees hold both ways, so at z = 10 the view reaches 10 * tan(30°), about 5.8, to each
    // side. The box at x = -6.2 has its right face at -5.2 and is kept, though its centre is
    // outside.
    Frustum f(cam.ProjectionMatrix(1.0f) * cam.ViewMatrix());
    struct Case {
        const char* what;
        Vector3 centre, size;
        bool kept;
    } cases[] = {
        {"straight ahead", {0, 0, 10}, {1, 1, 1}, true},
        {"behind", {0, 0, -10}, {1, 1, 1}, false},
        {"beyond far", {0, 0, 120}, {1, 1, 1}, false},
        {"straddling far", {0, 0, 100}, {4, 4, 4}, true},
        {"off to the right", {20, 0, 10}, {1, 1, 1}, false},
        {"poking in from the left", {-6.2f, 0, 10}, {2, 2, 2}, true},
        {"above", {0, 30, 10}, {1, 1, 1}, false},
        {"around the camera", {0, 0, 0}, {3, 3, 3}, true},
        {"huge ground under everything", {0, -1, 0}, {1000, 0.1f, 1000}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(f.Intersects(Bounds(c.centre, c.size)), c.kept) << c.what;
}

TEST(Frustum, FollowsTheCameraRotation) {
    FrameCamera cam;
    cam.rotation = Quaternion::Euler(0, 90, 0);  // looking down +x
    Frustum f(cam.ProjectionMatrix(1.0f) * cam.ViewMatrix());
    EXPECT_TRUE(f.Intersects(Bounds({10, 0, 0}, {1, 1, 1})));
    EXPECT_FALSE(f.Intersects(Bounds({0, 0, 10}, {1, 1, 1})));
    EXPECT_TRUE(f.Contains({10, 0, 0}));
    EXPECT_FALSE(f.Contains({-10, 0, 0}));
}

TEST(Frustum, TransformedBoundsEncloseTheRotatedBox) {
    Bounds local({0, 0, 0}, {2, 1, 1});
    // Scale is applied first, then rotation, then translation: the z length 1 becomes 3 before the
    // quarter turn lays it along x.
    Matrix4x4 m = Matrix4x4::TRS({5, 0, 0}, Quaternion::Euler(0, 90, 0), {1, 1, 3});
    Bounds w = Frustum::TransformBounds(local, m);
    EXPECT_EQ(w.center, Vector3(5, 0, 0));
    // x is now the local z (3 long after scale), z is the local x (2 long).
    EXPECT_NEAR(w.size().x, 3.0f, 1e-4f);
    EXPECT_NEAR(w.size().y, 1.0f, 1e-4f);
    EXPECT_NEAR(w.size().z, 2.0f, 1e-4f);
}
