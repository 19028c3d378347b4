#include <gtest/gtest.h>

#include <cmath>

#include "platform/base/Mathf.h"

using namespace kd;

TEST(Mathf, RoundHalfToEven) {
    struct Case {
        float in;
        int out;
    } cases[] = {
        {0.5f, 0},
        {1.5f, 2},
        {2.5f, 2},
        {-0.5f, 0},
        {-1.5f, -2},
        {-2.5f, -2},
        {2.4f, 2},
        {2.6f, 3},
        {-2.6f, -3},
        // Just below a half: floor(v + 0.5) would wrongly give 1 here.
        {0.49999997f, 0},
        // A half at a magnitude where floats still have a fraction bit.
        {4194304.5f, 4194304},
        {4194305.5f, 4194306},
    };
    for (auto c : cases) EXPECT_EQ(Mathf::RoundToInt(c.in), c.out) << c.in;
    EXPECT_EQ(Mathf::Round(3.5f), 4.0f);
    EXPECT_EQ(Mathf::Round(-3.5f), -4.0f);
}

TEST(Mathf, LerpClampsAndInverseLerpIsZeroForEqualEnds) {
    struct Case {
        float a, b, t, out;
    } lerps[] = {
        {0, 10, 0.25f, 2.5f}, {0, 10, -1, 0}, {0, 10, 2, 10}, {10, 0, 0.25f, 7.5f}, {-4, 4, 0.5f, 0},
    };
    for (auto c : lerps) EXPECT_FLOAT_EQ(Mathf::Lerp(c.a, c.b, c.t), c.out) << c.a << " " << c.b << " " << c.t;
    EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(0, 10, 2), 20);

    struct ICase {
        float a, b, v, out;
    } inv[] = {
        {10, 20, 15, 0.5f}, {10, 20, 5, 0}, {10, 20, 25, 1}, {20, 10, 12, 0.8f}, {5, 5, 5, 0}, {5, 5, 100, 0},
    };
    for (auto c : inv) EXPECT_FLOAT_EQ(Mathf::InverseLerp(c.a, c.b, c.v), c.out) << c.a << " " << c.b << " " << c.v;
}

TEST(Mathf, MoveTowardsStopsAtTarget) {
    struct Case {
        float cur, target, maxDelta, out;
    } cases[] = {
        {0, 10, 3, 3}, {0, 10, 20, 10}, {10, 0, 3, 7}, {5, 5, 1, 5}, {9.5f, 10, 0.5f, 10}, {-2, -8, 4, -6},
    };
    for (auto c : cases) EXPECT_FLOAT_EQ(Mathf::MoveTowards(c.cur, c.target, c.maxDelta), c.out) << c.cur;
}

TEST(Mathf, RepeatAndPingPong) {
    struct Case {
        float t, len, out;
    } repeats[] = {
        {3, 2.5f, 0.5f}, {-0.5f, 2, 1.5f}, {5, 5, 0}, {0, 5, 0}, {-5, 5, 0}, {725, 360, 5}, {-370, 360, 350},
    };
    for (auto c : repeats) EXPECT_NEAR(Mathf::Repeat(c.t, c.len), c.out, 1e-4f) << c.t << " " << c.len;
    // A tiny negative value must stay inside [0, length), not round up to length.
    for (float t : {-1e-7f, -1e-6f, -1e-9f}) {
        float r = Mathf::Repeat(t, 360.0f);
        EXPECT_GE(r, 0.0f) << t;
        EXPECT_LT(r, 360.0f) << t;
    }
    EXPECT_LT(Mathf::Repeat(-1e-8f, 1.0f), 1.0f);

    struct PCase {
        float t, len, out;
    } pings[] = {
        {0, 3, 0}, {1, 3, 1}, {3, 3, 3}, {4, 3, 2}, {6, 3, 0}, {7.5f, 3, 1.5f}, {-1, 3, 1},
    };
    for (auto c : pings) EXPECT_NEAR(Mathf::PingPong(c.t, c.len), c.out, 1e-5f) << c.t;
}

TEST(Mathf, DeltaAngleIsShortestSignedDifference) {
    struct Case {
        float cur, target, out;
    } cases[] = {
        {10, 350, -20}, {350, 10, 20},  {0, 180, 180},  {0, -180, 180}, {180, 0, 180},
        {0, 720, 0},    {-10, 370, 20}, {90, -90, 180}, {0, 181, -179}, {1080, 5, 5},
    };
    for (auto c : cases) EXPECT_NEAR(Mathf::DeltaAngle(c.cur, c.target), c.out, 1e-4f) << c.cur << " " << c.target;
}

TEST(Mathf, Approximately) {
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
    EXPECT_TRUE(Mathf::Approximately(0.0f, 1e-45f));
    EXPECT_TRUE(Mathf::Approximately(1e6f, 1e6f + 0.5f));  // relative tolerance at large magnitudes
    EXPECT_TRUE(Mathf::Approximately(-3.0f, -3.0f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.0001f));
    EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-6f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, -1.0f));
}

// Reference values worked by hand from the Game Programming Gems 4 critically damped spring:
// omega = 2 / smoothTime, x = omega dt, e = 1 / (1 + x + 0.48 x^2 + 0.235 x^3),
// temp = (v + omega c) dt, v' = (v - omega temp) e, out = target + (c + temp) e with c = current - target.
TEST(Mathf, SmoothDampFollowsTheCriticallyDampedSpring) {
    float current = 0, velocity = 0;
    struct Step {
        double out, vel;
    } steps[] = {
        {0.0795709187, 7.7807286912},
        {0.2947230971, 13.6214412673},
        {0.6104145395, 17.8849246866},
        {0.9982332637, 20.8736619973},
    };
    for (auto s : steps) {
        current = Mathf::SmoothDamp(current, 10.0f, velocity, 0.3f, 0.02f);
        EXPECT_NEAR(current, s.out, 1e-4);
        EXPECT_NEAR(velocity, s.vel, 1e-3);
    }
    // Settles on the target.
    for (int i = 0; i < 300; ++i) current = Mathf::SmoothDamp(current, 10.0f, velocity, 0.3f, 0.02f);
    EXPECT_NEAR(current, 10.0f, 1e-3f);
    EXPECT_NEAR(velocity, 0.0f, 1e-2f);
}

TEST(Mathf, SmoothDampMaxSpeedLimitsTheChase) {
    float current = 0, velocity = 0;
    // The first steps with the clamp, worked by hand: the distance counted is at most maxSpeed * smoothTime.
    struct Step {
        double out, vel;
    } steps[] = {{0.0015047132, 0.1537304067}, {0.0059635562, 0.2955286343}, {0.0131472365, 0.4263208295}};
    for (auto s : steps) {
        current = Mathf::SmoothDamp(current, 100.0f, velocity, 1.0f, 2.0f, 0.02f);
        EXPECT_NEAR(current, s.out, 1e-5);
        EXPECT_NEAR(velocity, s.vel, 1e-4);
    }
    for (int i = 3; i < 500; ++i) {
        float before = current;
        current = Mathf::SmoothDamp(current, 100.0f, velocity, 1.0f, 2.0f, 0.02f);
        ASSERT_LE(velocity, 2.0f + 1e-4f) << "step " << i;
        ASSERT_LE(current - before, 2.0f * 0.02f + 1e-5f) << "step " << i;
    }
    EXPECT_NEAR(velocity, 1.98f, 0.01f);  // close to the cap after ten seconds
    EXPECT_LT(current, 20.0f);
}

TEST(Mathf, SmoothDampNeverOvershoots) {
    // Velocities high enough that the spring step would carry past the target, both ways.
    struct Case {
        float cur, target, vel, smoothTime, dt;
    } cases[] = {
        {0, 1, 100, 0.3f, 0.02f},
        {5, -5, -300, 0.3f, 0.05f},
        {2, 2.5f, 40, 1.0f, 0.02f},
    };
    for (auto c : cases) {
        float v = c.vel;
        float out = Mathf::SmoothDamp(c.cur, c.target, v, c.smoothTime, c.dt);
        EXPECT_FLOAT_EQ(out, c.target) << c.cur << " -> " << c.target;
        EXPECT_FLOAT_EQ(v, 0.0f);
    }
    // A very long step is not an overshoot: the spring's polynomial falls just short of the target.
    float v0 = 0;
    EXPECT_NEAR(Mathf::SmoothDamp(0.0f, 1.0f, v0, 0.1f, 1.0f), 0.98996657f, 1e-5f);
    // A whole approach from below stays below.
    float cur = 0, v = 0;
    for (int i = 0; i < 200; ++i) {
        cur = Mathf::SmoothDamp(cur, 3.0f, v, 0.2f, 0.1f);
        ASSERT_LE(cur, 3.0f);
    }
    // A zero smooth time is taken as a tiny one: it arrives at once, without dividing by zero.
    v = 0;
    float snap = Mathf::SmoothDamp(0.0f, 10.0f, v, 0.0f, 0.02f);
    EXPECT_NEAR(snap, 10.0f, 1e-3f);
    EXPECT_TRUE(std::isfinite(v));
    // A zero time step changes nothing.
    v = 4.0f;
    EXPECT_FLOAT_EQ(Mathf::SmoothDamp(1.0f, 3.0f, v, 0.2f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(v, 4.0f);
}

TEST(Mathf, SmoothDampAngleGoesAcrossTheWrap) {
    float current = 350, velocity = 0;
    float first = Mathf::SmoothDampAngle(current, 10.0f, velocity, 0.3f, 0.02f);
    EXPECT_GT(first, 350.0f);  // up through 360, not down through 180
    EXPECT_GT(velocity, 0.0f);
    current = first;
    for (int i = 0; i < 300; ++i) {
        current = Mathf::SmoothDampAngle(current, 10.0f, velocity, 0.3f, 0.02f);
        ASSERT_LE(current, 370.0f + 1e-3f);
    }
    EXPECT_NEAR(Mathf::DeltaAngle(current, 10.0f), 0.0f, 1e-2f);

    // And the other way, from 10 down to 350.
    current = 10;
    velocity = 0;
    EXPECT_LT(Mathf::SmoothDampAngle(current, 350.0f, velocity, 0.3f, 0.02f), 10.0f);
    EXPECT_LT(velocity, 0.0f);
}

TEST(Mathf, PerlinNoiseStaysInRangeVariesAndIsContinuous) {
    float lo = 1, hi = 0;
    double sum = 0, sumSq = 0;
    int n = 0;
    float worstStep = 0;
    // Crosses lattice lines, the origin and the 256 period, on both sides of zero.
    for (float y = -3.3f; y < 3.3f; y += 0.173f) {
        for (float x = -3.7f; x < 260.0f; x += 0.731f) {
            float v = Mathf::PerlinNoise(x, y);
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            sum += v;
            sumSq += double(v) * v;
            ++n;
            float h = 1e-3f;
            worstStep = std::max(
                {worstStep, std::fabs(Mathf::PerlinNoise(x + h, y) - v), std::fabs(Mathf::PerlinNoise(x, y + h) - v)});
        }
    }
    double mean = sum / n, sd = std::sqrt(sumSq / n - mean * mean);
    EXPECT_NEAR(mean, 0.5, 0.05);
    EXPECT_GT(sd, 0.05);
    EXPECT_GT(hi - lo, 0.4f);
    // The gradient of the noise is bounded (a few units per unit), so a step of 1e-3 moves it very little.
    EXPECT_LT(worstStep, 5e-3f);

    // Continuous across integer lattice lines, where the cell changes, including around zero.
    for (float edge : {-1.0f, 0.0f, 1.0f, 7.0f, 255.0f, 256.0f}) {
        for (float other : {0.37f, -2.61f}) {
            EXPECT_NEAR(Mathf::PerlinNoise(edge - 1e-4f, other), Mathf::PerlinNoise(edge + 1e-4f, other), 2e-3f);
            EXPECT_NEAR(Mathf::PerlinNoise(other, edge - 1e-4f), Mathf::PerlinNoise(other, edge + 1e-4f), 2e-3f);
        }
    }
    // Same input, same output.
    EXPECT_EQ(Mathf::PerlinNoise(12.34f, -5.67f), Mathf::PerlinNoise(12.34f, -5.67f));
}
