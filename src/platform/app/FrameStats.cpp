/*
 * Keeps one histogram for the process, with its count, sum and maximum beside it. Record fills all
 * four together, and the percentiles walk the buckets from the fastest up.
 */
#include "platform/app/FrameStats.h"

#include <algorithm>
#include <cmath>

namespace kd {
namespace {
struct State {
    std::array<std::uint32_t, FrameStats::kBuckets + 1> buckets{};
    std::uint64_t count = 0;
    double sumMs = 0.0;
    double maxMs = 0.0;
};
State& S() {
    static State s;
    return s;
}
}  // namespace

void FrameStats::Record(double ms) {
    if (!(ms >= 0.0)) ms = 0.0;  // also catches NaN
    auto& s = S();
    int b = static_cast<int>(ms / kBucketMs);
    // Frames of 100 ms or more land in the extra last bucket, index kBuckets.
    b = std::clamp(b, 0, kBuckets);
    ++s.buckets[static_cast<std::size_t>(b)];
    ++s.count;
    s.sumMs += ms;
    s.maxMs = std::max(s.maxMs, ms);
}

void FrameStats::Reset() { S() = State{}; }

std::uint64_t FrameStats::Count() { return S().count; }

double FrameStats::PercentileMs(double p) {
    auto& s = S();
    if (s.count == 0) return 0.0;
    p = std::clamp(p, 0.0, 100.0);
    // The smallest bucket holding at least p % of the frames.
    auto need = static_cast<std::uint64_t>(std::ceil(p / 100.0 * static_cast<double>(s.count)));
    // At p = 0 a need of zero would be met by the first bucket even when it is empty.
    if (need == 0) need = 1;
    std::uint64_t seen = 0;
    for (int b = 0; b <= kBuckets; ++b) {
        seen += s.buckets[static_cast<std::size_t>(b)];
        // For frames of 2.005, 2.005 and 7.005 ms, p50 needs two frames and gives 2.01; p99 gives
        // 7.005, since the maximum caps the edge 7.01.
        if (seen >= need) return b == kBuckets ? s.maxMs : std::min((b + 1) * kBucketMs, s.maxMs);
    }
    return s.maxMs;
}

double FrameStats::MaxMs() { return S().maxMs; }

double FrameStats::MeanMs() {
    auto& s = S();
    return s.count ? s.sumMs / static_cast<double>(s.count) : 0.0;
}

}  // namespace kd
