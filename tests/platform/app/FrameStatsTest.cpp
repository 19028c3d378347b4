/*
 * Records a hundred known frame times and checks the count, percentiles and maximum derived from
 * them, before, during and after a reset.
 */
#include <gtest/gtest.h>

#include "platform/app/FrameStats.h"

namespace kd {

TEST(FrameStats, PercentilesComeFromTheRecordedFrames) {
    FrameStats::Reset();
    EXPECT_EQ(FrameStats::PercentileMs(50), 0.0);
    for (int i = 0; i < 98; ++i) FrameStats::Record(1.0);
    FrameStats::Record(5.0);
    FrameStats::Record(250.0);  // beyond the histogram: counted, and the maximum holds it
    EXPECT_EQ(FrameStats::Count(), 100u);
    // A percentile read from the histogram comes out 0.01 above the recorded time: 1.0 gives 1.01,
    // and the 99th of the 100 frames, 5.0, gives 5.01.
    EXPECT_NEAR(FrameStats::PercentileMs(50), 1.01, 1e-9);
    EXPECT_NEAR(FrameStats::PercentileMs(99), 5.01, 1e-9);
    EXPECT_DOUBLE_EQ(FrameStats::PercentileMs(100), 250.0);
    EXPECT_DOUBLE_EQ(FrameStats::MaxMs(), 250.0);
    FrameStats::Reset();
    EXPECT_EQ(FrameStats::Count(), 0u);
}

}  // namespace kd
