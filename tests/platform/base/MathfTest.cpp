#include <gtest/gtest.h>

#include "platform/base/Mathf.h"

using namespace kd;

TEST(Mathf, RoundHalfToEven) {
    struct Case { float in; int out; } cases[] = {
        {0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {-0.5f, 0}, {-1.5f, -2}, {-2.5f, -2}, {2.4f, 2}, {2.6f, 3}, {-2.6f, -3},
    };
    for (auto c : cases) EXPECT_EQ(Mathf::RoundToInt(c.in), c.out) << c.in;
}
