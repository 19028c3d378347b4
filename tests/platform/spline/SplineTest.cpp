#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/base/Log.h"
#include "platform/spline/Spline.h"

using namespace kd;

namespace {

// A loop of n points on a horizontal circle, starting straight ahead of the centre (+z) and turning right
// (towards +x), the way a positive turn about y goes.
std::vector<Vector3> Circle(int n, float radius, Vector3 centre = {}) {
    std::vector<Vector3> pts;
    for (int i = 0; i < n; ++i) {
        float a = 2.0f * Mathf::PI * i / n;
        pts.push_back(centre + Vector3{radius * std::sin(a), 0, radius * std::cos(a)});
    }
    return pts;
}

// An uneven loop: three points bunched at one corner, long straights elsewhere, a sharp corner.
std::vector<Vector3> UnevenLoop() {
    return {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {100, 0, 0}, {100, 0, 40}, {50, 0, 40}, {0, 0, 40}};
}

// A loop of moderately uneven spacing, with gentle and sharper bends.
std::vector<Vector3> Track() {
    return {{0, 0, 0}, {10, 0, 0}, {15, 0, 2}, {40, 0, 0}, {50, 0, 30}, {20, 0, 40}, {-5, 0, 25}};
}

float WrapDiff(float a, float b) {
    float d = std::fabs(a - b);
    return std::min(d, 1.0f - d);
}

float AngleDeg(Vector3 a, Vector3 b) { return Vector3::Angle(a, b); }

void ExpectVec(Vector3 got, Vector3 want, float tol, const std::string& what = "") {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

struct LogCapture {
    std::vector<std::string> warnings;
    Log::Sink old;
    LogCapture() {
        old = Log::SetSink([this](LogLevel level, std::string_view line) {
            if (level == LogLevel::Warning) warnings.emplace_back(line);
        });
    }
    ~LogCapture() { Log::SetSink(std::move(old)); }
};

const CatmullRomKind kKinds[] = {CatmullRomKind::Centripetal, CatmullRomKind::Uniform};

}  // namespace

TEST(Spline, CircleLengthPositionsAndTangents) {
    const float r = 50;
    const Vector3 c{10, 2, -5};
    for (CatmullRomKind kind : kKinds) {
        auto pts = Circle(16, r, c);
        Spline s(pts, {}, kind);
        ASSERT_TRUE(s.IsValid());
        EXPECT_NEAR(s.GetLength(), 2 * Mathf::PI * r, 2 * Mathf::PI * r * 1e-3f);
        // Through the control points; by symmetry, half way round is the opposite point.
        ExpectVec(s.EvaluatePosition(0), pts[0], 1e-3f, "t=0");
        ExpectVec(s.EvaluatePosition(0.25f), pts[4], 1e-2f, "t=0.25");
        ExpectVec(s.EvaluatePosition(0.5f), pts[8], 1e-2f, "t=0.5");
        // Starting straight ahead of the centre, the loop first heads right; a quarter round it heads back.
        ExpectVec(s.EvaluateTangent(0), Vector3::right(), 1e-3f, "tangent at 0");
        ExpectVec(s.EvaluateTangent(0.25f), Vector3::back(), 1e-3f, "tangent at 0.25");
        ExpectVec(s.EvaluateTangent(0.5f), Vector3::left(), 1e-3f, "tangent at 0.5");
        for (int i = 0; i < 200; ++i) {
            float t = i / 200.0f;
            Vector3 p = s.EvaluatePosition(t), tan = s.EvaluateTangent(t);
            ASSERT_NEAR((p - c).magnitude(), r, r * 1e-3f) << t;
            ASSERT_NEAR(p.y, c.y, 1e-4f);
            ASSERT_NEAR(tan.magnitude(), 1.0f, 1e-5f);
            ASSERT_NEAR(Vector3::Dot(tan, (p - c).normalized()), 0.0f, 0.01f) << t;  // along the circle
            // Clockwise seen from above: the centre is on the right of the direction of travel.
            ASSERT_LT(Vector3::Dot(Vector3::Cross(Vector3::up(), tan), p - c), 0.0f);
        }
    }
}

TEST(Spline, TIsProportionalToDistance) {
    // Uneven spacing of the points must not show in t: equal steps of t are equal steps along the track.
    Spline s(UnevenLoop());
    const int n = 2000;
    const float step = s.GetLength() / n;
    float sum = 0;
    Vector3 prev = s.EvaluatePosition(0);
    for (int i = 1; i <= n; ++i) {
        Vector3 p = s.EvaluatePosition(float(i) / n);
        float d = Vector3::Distance(prev, p);
        ASSERT_NEAR(d, step, step * 0.01f) << "step " << i;
        sum += d;
        prev = p;
    }
    EXPECT_NEAR(sum, s.GetLength(), s.GetLength() * 1e-3f);
    // Length between the straight legs' total (280 m, the polygon) and a little more for the rounded ends.
    EXPECT_GT(s.GetLength(), 280.0f);
    EXPECT_LT(s.GetLength(), 300.0f);
}

TEST(Spline, PassesThroughControlPointsWithContinuousTangent) {
    for (CatmullRomKind kind : kKinds) {
        auto pts = Track();
        Spline s(pts, {}, kind);
        for (size_t i = 0; i < pts.size(); ++i) {
            float t = s.GetNearestT(pts[i]);
            ExpectVec(s.EvaluatePosition(t), pts[i], 2e-3f, "control point " + std::to_string(i));
            // C1: where two pieces meet the direction does not jump. Tangents 1.6 mm either side of the point
            // differ only by the bend over that gap (a corner would keep its angle however small the gap).
            const float d = 1e-5f;
            EXPECT_LT(AngleDeg(s.EvaluateTangent(t - d), s.EvaluateTangent(t + d)), 0.1f) << "control point " << i;
        }
    }
}

TEST(Spline, CentripetalDoesNotLoopOnUnevenSpacing) {
    // Two points a metre apart before a 98 m straight: the uniform curve swings back behind the first point
    // there; the centripetal one runs straight on.
    auto pts = UnevenLoop();
    Spline s(pts);
    float t0 = s.GetNearestT(pts[0]), t3 = s.GetNearestT(pts[3]);
    ASSERT_LT(t0, t3);
    float prevX = -1;
    for (int i = 0; i <= 1000; ++i) {
        Vector3 p = s.EvaluatePosition(t0 + (t3 - t0) * i / 1000.0f);
        ASSERT_GE(p.x, prevX - 1e-4f) << i;
        ASSERT_GE(p.x, -1e-3f);
        prevX = p.x;
    }
}

TEST(Spline, WrapsAroundAndIsContinuousAtTheSeam) {
    Spline s(Track());
    struct Case {
        float t, same;
    } cases[] = {{1, 0}, {1.25f, 0.25f}, {-0.25f, 0.75f}, {3.5f, 0.5f}, {-2, 0}};
    for (auto c : cases) {
        ExpectVec(s.EvaluatePosition(c.t), s.EvaluatePosition(c.same), 1e-3f, std::to_string(c.t));
        ExpectVec(s.EvaluateTangent(c.t), s.EvaluateTangent(c.same), 1e-4f, std::to_string(c.t));
    }
    // Not-a-number and infinite positions read as 0.
    ExpectVec(s.EvaluatePosition(std::numeric_limits<float>::quiet_NaN()), s.EvaluatePosition(0), 0);
    ExpectVec(s.EvaluatePosition(std::numeric_limits<float>::infinity()), s.EvaluatePosition(0), 0);
    EXPECT_EQ(Spline::WrapT(-1e-9f), 0.0f);  // rounds to 1, which is 0
    EXPECT_LT(Spline::WrapT(0.99999994f), 1.0f);

    // Across t = 1 the track goes straight on: close positions, same direction.
    const float e = 1e-5f;
    Vector3 before = s.EvaluatePosition(1 - e), after = s.EvaluatePosition(e);
    EXPECT_NEAR(Vector3::Distance(before, after), 2 * e * s.GetLength(), 0.1f * 2 * e * s.GetLength());
    EXPECT_LT(AngleDeg(s.EvaluateTangent(1 - e), s.EvaluateTangent(e)), 0.1f);
    EXPECT_GT(Vector3::Dot(after - before, s.EvaluateTangent(0)), 0.0f);
}

TEST(Spline, UpVectorIsUnitAndPerpendicular) {
    // A loop with hills: the up leans with the slope but stays across the track.
    auto pts = Circle(12, 40);
    for (size_t i = 0; i < pts.size(); ++i) pts[i].y = 6.0f * std::sin(2.0f * i);
    Spline hills(pts);
    ExpectVec(Spline(Circle(12, 40)).EvaluateUpVector(0.3f), Vector3::up(), 1e-5f, "flat loop");
    // Banked: each point's up tilted 20 degrees towards the centre of the circle.
    std::vector<Vector3> ups;
    for (Vector3 p : Circle(12, 40)) {
        ups.push_back(Quaternion::AngleAxis(20, Vector3::Cross(p, Vector3::up())) * Vector3::up());
    }
    Spline banked(Circle(12, 40), ups);
    ASSERT_EQ(banked.upVectors().size(), 12u);
    for (int k = 0; k < 12; ++k) {
        float t = banked.GetNearestT(Circle(12, 40)[k]);
        EXPECT_LT(AngleDeg(banked.EvaluateUpVector(t), ups[k]), 0.5f) << k;
    }
    // A circle standing upright: the track runs straight up and down on its sides.
    std::vector<Vector3> wheel;
    for (int i = 0; i < 12; ++i) {
        float a = 2 * Mathf::PI * i / 12;
        wheel.push_back({20 * std::sin(a), 20 * std::cos(a), 0});
    }
    Spline upright(wheel);

    for (const Spline* s : {&hills, &banked, &upright}) {
        Vector3 prevUp = s->EvaluateUpVector(0);
        for (int i = 0; i < 500; ++i) {
            float t = i / 500.0f;
            Vector3 p, tan, up;
            s->Evaluate(t, p, tan, up);
            ASSERT_NEAR(up.magnitude(), 1.0f, 1e-5f) << t;
            ASSERT_NEAR(Vector3::Dot(up, tan), 0.0f, 1e-4f) << t;
            ExpectVec(up, s->EvaluateUpVector(t), 1e-6f);
            ExpectVec(tan, s->EvaluateTangent(t), 1e-6f);
            ExpectVec(p, s->EvaluatePosition(t), 1e-6f);
            if (s != &upright) {
                ASSERT_GT(up.y, 0.8f) << t;
                ASSERT_LT(AngleDeg(prevUp, up), 20.0f) << t;  // no flips along a track that never goes vertical
            }
            prevUp = up;
        }
    }
}

TEST(Spline, NearestT) {
    Spline s(Circle(16, 50));
    for (float t : {0.0f, 0.1f, 0.3337f, 0.5f, 0.77f, 0.9999f}) {
        EXPECT_LT(WrapDiff(s.GetNearestT(s.EvaluatePosition(t)), t), 1e-4f) << t;
        // Off the track: outside, inside and above it.
        Vector3 p = s.EvaluatePosition(t);
        Vector3 out = Vector3{p.x, 0, p.z}.normalized();
        EXPECT_LT(WrapDiff(s.GetNearestT(p + out * 7.0f), t), 1e-3f) << t;
        EXPECT_LT(WrapDiff(s.GetNearestT(p - out * 7.0f), t), 1e-3f) << t;
        EXPECT_LT(WrapDiff(s.GetNearestT(p + Vector3{0, 3, 0}), t), 1e-3f) << t;
    }
    // The result always lies in [0, 1).
    float t = s.GetNearestT(s.EvaluatePosition(0.99999f));
    EXPECT_GE(t, 0.0f);
    EXPECT_LT(t, 1.0f);
    // Anywhere near a less regular loop: no point of the curve is nearer than the one found.
    Spline u(Track());
    const int n = 20000;
    std::vector<Vector3> samples;
    for (int i = 0; i < n; ++i) samples.push_back(u.EvaluatePosition(float(i) / n));
    for (Vector3 q :
         {Vector3{12, 3, -2}, Vector3{45, 0, 15}, Vector3{20, -1, 20}, Vector3{-8, 0, 30}, Vector3{0.5f, 0, -0.5f}}) {
        float found = Vector3::Distance(u.EvaluatePosition(u.GetNearestT(q)), q);
        float best = Mathf::Infinity;
        for (Vector3 p : samples) best = std::min(best, Vector3::Distance(p, q));
        EXPECT_LE(found, best + 1e-3f) << q.x << " " << q.z;
    }
}

TEST(Spline, BadControlPointsHaveDocumentedFallbacks) {
    LogCapture log;
    // Nothing, or one point: no curve, but every call answers.
    Spline empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.GetLength(), 0.0f);
    ExpectVec(empty.EvaluatePosition(0.3f), Vector3::zero(), 0);
    ExpectVec(empty.EvaluateTangent(0.3f), Vector3::forward(), 0);
    ExpectVec(empty.EvaluateUpVector(0.3f), Vector3::up(), 0);
    EXPECT_EQ(empty.GetNearestT({1, 2, 3}), 0.0f);
    Spline one({{4, 5, 6}});
    EXPECT_FALSE(one.IsValid());
    ExpectVec(one.EvaluatePosition(0.7f), {4, 5, 6}, 0);
    Spline same({{4, 5, 6}, {4, 5, 6}, {4, 5, 6}});
    EXPECT_FALSE(same.IsValid());

    // Two points: there and back along the line between them.
    Spline two({{0, 0, 0}, {10, 0, 0}});
    EXPECT_NEAR(two.GetLength(), 20.0f, 1e-3f);
    ExpectVec(two.EvaluatePosition(0.5f), {10, 0, 0}, 1e-3f);
    ExpectVec(two.EvaluateTangent(0.25f), Vector3::right(), 1e-4f);
    ExpectVec(two.EvaluateTangent(0.75f), Vector3::left(), 1e-4f);
    for (float t : {0.0f, 0.5f}) {  // the turn-back points
        Vector3 tan = two.EvaluateTangent(t);
        EXPECT_NEAR(tan.magnitude(), 1.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(tan.x), 1.0f, 1e-3f);
    }

    // Repeated points, a closing copy of the first point and non-finite points change nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto clean = UnevenLoop();
    Spline reference(clean);
    std::vector<std::vector<Vector3>> dirty = {
        {clean[0], clean[0], clean[1], clean[2], clean[3], clean[4], clean[5], clean[6]},
        {clean[0], clean[1], clean[2], clean[3], clean[4], clean[5], clean[6], clean[0]},
        {clean[0], clean[1], {nan, 0, 0}, clean[2], clean[3], clean[4], clean[5], clean[6]},
        {clean[0],
         clean[1],
         clean[2],
         clean[3],
         {0, std::numeric_limits<float>::infinity(), 0},
         clean[4],
         clean[5],
         clean[6]},
    };
    for (size_t i = 0; i < dirty.size(); ++i) {
        log.warnings.clear();
        Spline s(dirty[i]);
        EXPECT_EQ(s.controlPoints().size(), clean.size()) << i;
        EXPECT_NEAR(s.GetLength(), reference.GetLength(), 1e-3f) << i;
        ExpectVec(s.EvaluatePosition(0.4f), reference.EvaluatePosition(0.4f), 1e-3f, std::to_string(i));
        EXPECT_EQ(log.warnings.size(), 1u) << i;
    }

    // Up vectors: a list of the wrong size is ignored; a zero or broken one reads as world up.
    log.warnings.clear();
    Spline wrongSize(Circle(8, 10), {Vector3::right()});
    EXPECT_TRUE(wrongSize.upVectors().empty());
    ExpectVec(wrongSize.EvaluateUpVector(0.1f), Vector3::up(), 1e-5f);
    EXPECT_EQ(log.warnings.size(), 1u);
    std::vector<Vector3> ups(8, Vector3::up());
    ups[2] = Vector3::zero();
    ups[5] = {nan, 1, 0};
    Spline broken(Circle(8, 10), ups);
    for (Vector3 u : broken.upVectors()) ExpectVec(u, Vector3::up(), 0);
    for (int i = 0; i < 50; ++i) ExpectVec(broken.EvaluateUpVector(i / 50.0f), Vector3::up(), 1e-5f);
    // Up vectors are normalised when kept.
    Spline scaled(Circle(8, 10), std::vector<Vector3>(8, {0, 5, 0}));
    ExpectVec(scaled.upVectors()[3], Vector3::up(), 1e-6f);
}
