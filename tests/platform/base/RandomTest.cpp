#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/base/Random.h"

using namespace kd;

namespace {
// Seeds whose first draw is exactly 1 and exactly 0 (the top 24 bits of the first number all set, all clear).
constexpr uint32_t kSeedFirstValueOne = 8041167;
constexpr uint32_t kSeedFirstValueZero = 4812084;

// Restores the engine's own source when a test injects one.
struct SourceGuard {
    ~SourceGuard() { Random::SetSource(nullptr); }
};
}  // namespace

TEST(Random, SameSeedSameSequenceOtherSeedOtherSequence) {
    RandomSource a(1234), b(1234), c(1235);
    std::vector<uint32_t> sa, sb, sc;
    for (int i = 0; i < 64; ++i) {
        sa.push_back(a.NextU32());
        sb.push_back(b.NextU32());
        sc.push_back(c.NextU32());
    }
    EXPECT_EQ(sa, sb);
    EXPECT_NE(sa, sc);
    // Re-seeding starts the sequence again, whatever was drawn before.
    a.Seed(1234);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(a.NextU32(), sa[i]);
    // Seed 0 works (the state is never all zero) and does not repeat a single value.
    RandomSource z(0);
    std::set<uint32_t> seen;
    for (int i = 0; i < 64; ++i) seen.insert(z.NextU32());
    EXPECT_GT(seen.size(), 60u);
}

TEST(Random, EngineWideSourceIsSeedableAndInjectable) {
    SourceGuard guard;
    Random::InitState(99);
    float first[4] = {Random::value(), Random::value(), Random::value(), Random::value()};
    Random::InitState(99);
    for (float f : first) EXPECT_EQ(Random::value(), f);

    RandomSource mine(99);
    Random::SetSource(&mine);
    EXPECT_EQ(&Random::Current(), &mine);
    EXPECT_EQ(Random::value(), first[0]);  // drawn from the injected source
    Random::SetSource(nullptr);
    EXPECT_NE(&Random::Current(), &mine);
}

TEST(Random, RangeIntExcludesTheUpperEndAndCoversTheRest) {
    RandomSource r(7);
    struct Case {
        int a, b;
    } cases[] = {{0, 2}, {-3, 3}, {5, 6}, {0, 10}, {-2147483647 - 1, 2147483647}};
    for (auto c : cases) {
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            int v = r.Range(c.a, c.b);
            ASSERT_GE(v, c.a);
            ASSERT_LT(v, c.b);
            seen.insert(v);
        }
        if (static_cast<long long>(c.b) - c.a <= 10) {
            EXPECT_EQ(seen.size(), static_cast<size_t>(c.b - c.a)) << c.a;
        }
    }
    // An empty or reversed range gives its lower end.
    EXPECT_EQ(r.Range(4, 4), 4);
    EXPECT_EQ(r.Range(4, 1), 4);
    // Roughly even: each of 0..3 within 10 % of a quarter.
    int counts[4] = {};
    for (int i = 0; i < 40000; ++i) counts[r.Range(0, 4)]++;
    for (int c : counts) EXPECT_NEAR(c, 10000, 1000);
}

TEST(Random, RangeFloatIncludesBothEndsAndNeverLeavesThem) {
    // value() can be exactly 1 and exactly 0.
    RandomSource one(kSeedFirstValueOne);
    EXPECT_EQ(one.value(), 1.0f);
    RandomSource zero(kSeedFirstValueZero);
    EXPECT_EQ(zero.value(), 0.0f);

    // The first three are ranges where a + (b - a) * 1 rounds one step past b.
    struct Case {
        float a, b;
    } cases[] = {
        {0.7f, 1.9f}, {0.9f, 3.2f}, {1.3f, 5.4f}, {-1, 1}, {10, 20}, {5, -5}, {3, 3},
    };
    for (auto c : cases) {
        float lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        RandomSource top(kSeedFirstValueOne);
        EXPECT_EQ(top.Range(c.a, c.b), c.b) << c.a << " " << c.b;
        RandomSource bottom(kSeedFirstValueZero);
        EXPECT_EQ(bottom.Range(c.a, c.b), c.a) << c.a << " " << c.b;
        RandomSource r(11);
        for (int i = 0; i < 1000; ++i) {
            float v = r.Range(c.a, c.b);
            ASSERT_GE(v, lo);
            ASSERT_LE(v, hi);
        }
    }
    RandomSource r(3);
    double sum = 0;
    for (int i = 0; i < 20000; ++i) sum += r.value();
    EXPECT_NEAR(sum / 20000, 0.5, 0.01);
}

TEST(Random, SpheresAndCircle) {
    RandomSource r(42);
    float maxInside = 0;
    Vector3 sumOn;
    int positive[3] = {};
    for (int i = 0; i < 5000; ++i) {
        Vector3 in = r.insideUnitSphere();
        ASSERT_LE(in.magnitude(), 1.0f + 1e-6f);
        maxInside = std::max(maxInside, in.magnitude());
        Vector3 on = r.onUnitSphere();
        ASSERT_NEAR(on.magnitude(), 1.0f, 1e-5f);
        sumOn += on;
        for (int k = 0; k < 3; ++k) positive[k] += on[k] > 0;
        Vector2 c = r.insideUnitCircle();
        ASSERT_LE(c.magnitude(), 1.0f + 1e-6f);
        Quaternion q = r.rotation();
        ASSERT_NEAR(Quaternion::Dot(q, q), 1.0f, 1e-5f);
    }
    EXPECT_GT(maxInside, 0.98f);  // fills the ball, not a smaller one
    // Spread over the whole sphere: no side favoured.
    EXPECT_LT((sumOn / 5000.0f).magnitude(), 0.05f);
    for (int p : positive) EXPECT_NEAR(p, 2500, 200);
}
