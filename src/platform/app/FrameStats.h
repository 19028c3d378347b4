#pragma once
// Wall-clock cost of each engine frame, kept as a fixed histogram (0.01 ms buckets up to 100 ms,
// one overflow bucket), so recording never allocates and percentiles hold over runs of hours.
// The application's frame runner records every frame; the report's "perf" and "soak" fields and
// the benchmarks read it.
#include <array>
#include <cstdint>

namespace kd {

class FrameStats {
public:
    static constexpr int kBuckets = 10000;  // 0.01 ms each: 0 to 100 ms
    static constexpr double kBucketMs = 0.01;

    // Adds one frame that took `ms` milliseconds of wall time.
    static void Record(double ms);
    // Forgets every recorded frame (start of a run, end of a warm-up).
    static void Reset();
    static std::uint64_t Count();
    // The p-th percentile (0..100) in milliseconds, as the upper edge of its bucket; 0 when empty.
    static double PercentileMs(double p);
    static double MaxMs();
    static double MeanMs();
};

}  // namespace kd
