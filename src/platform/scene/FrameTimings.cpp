/*
 * Adds up the milliseconds of each frame phase and keeps the scan and allocation counts of recent
 * frames in two rings that share one write position. Record feeds everything once per frame, and
 * the getters work out averages and last-frame values from the same function-local state. The free
 * functions reach the allocator through weak symbols, so a program without it still links and gets
 * nullopt.
 */
#include "platform/scene/FrameTimings.h"

// Defined by the counting allocator where a program links it (see src/CountingNew.cpp).
extern "C" std::uint64_t kodrava_allocation_count() __attribute__((weak));
extern "C" std::uint64_t kodrava_off_frame_allocation_count() __attribute__((weak));
extern "C" void kodrava_count_thread_off_frame() __attribute__((weak));

namespace kd {
namespace {
struct State {
    std::array<double, kFramePhaseCount> totalMs{};
    std::uint64_t frames = 0;
    std::array<std::uint32_t, FrameTimings::kWindow> scans{};
    std::array<std::uint32_t, FrameTimings::kWindow> allocs{};
    // next is the slot the coming Record writes; filled counts the valid slots and stops at
    // kWindow. Valid slots are 0 to filled - 1 at any time, also once next has wrapped round.
    int next = 0, filled = 0;
    bool allocsKnown = false;
};
State& S() {
    static State s;
    return s;
}
double Average(const std::array<std::uint32_t, FrameTimings::kWindow>& a, int filled) {
    if (filled == 0) return 0.0;
    std::uint64_t sum = 0;
    // A mean does not depend on order, so next plays no part here.
    for (int i = 0; i < filled; ++i) sum += a[static_cast<std::size_t>(i)];
    return static_cast<double>(sum) / filled;
}
}  // namespace

std::optional<std::uint64_t> AllocationCount() {
    // An undefined weak function has a null address; without this test the call would jump there.
    if (!kodrava_allocation_count) return std::nullopt;
    return kodrava_allocation_count();
}

std::optional<std::uint64_t> OffFrameAllocationCount() {
    if (!kodrava_off_frame_allocation_count) return std::nullopt;
    return kodrava_off_frame_allocation_count();
}

void CountThreadOffFrame() {
    if (kodrava_count_thread_off_frame) kodrava_count_thread_off_frame();
}

const std::array<double, kFramePhaseCount>& FrameTimings::TotalMs() { return S().totalMs; }
std::uint64_t FrameTimings::frames() { return S().frames; }

const char* FrameTimings::PhaseName(FramePhase p) {
    switch (p) {
        case FramePhase::Fixed:
            return "fixed steps";
        case FramePhase::Update:
            return "updates";
        case FramePhase::Sequences:
            return "sequences";
        case FramePhase::LateUpdate:
            return "late updates";
        case FramePhase::Animation:
            return "animation";
        case FramePhase::Audio:
            return "audio";
        case FramePhase::Draw:
            return "draw gather";
        case FramePhase::Count:
            break;
    }
    return "?";
}

double FrameTimings::ScansPerFrame() { return Average(S().scans, S().filled); }

std::optional<double> FrameTimings::AllocsPerFrame() {
    if (!S().allocsKnown) return std::nullopt;
    return Average(S().allocs, S().filled);
}

std::uint64_t FrameTimings::LastFrameScans() {
    const State& s = S();
    // next is one past the newest slot. Adding kWindow first keeps the index from going negative:
    // next 0 gives 599, next 5 gives 4.
    return s.filled ? s.scans[static_cast<std::size_t>((s.next + kWindow - 1) % kWindow)] : 0;
}

std::optional<std::uint64_t> FrameTimings::LastFrameAllocs() {
    const State& s = S();
    if (!s.allocsKnown) return std::nullopt;
    return s.filled ? s.allocs[static_cast<std::size_t>((s.next + kWindow - 1) % kWindow)] : 0;
}

void FrameTimings::Reset() { S() = State{}; }

void FrameTimings::Record(const std::array<double, kFramePhaseCount>& ms, std::uint64_t scans,
                          std::optional<std::uint64_t> allocs) {
    State& s = S();
    for (int i = 0; i < kFramePhaseCount; ++i)
        s.totalMs[static_cast<std::size_t>(i)] += ms[static_cast<std::size_t>(i)];
    ++s.frames;
    auto at = static_cast<std::size_t>(s.next);
    s.scans[at] = static_cast<std::uint32_t>(scans);
    // An unknown count still fills its slot, so both rings stay in step; allocsKnown keeps readers
    // from seeing that 0.
    s.allocs[at] = static_cast<std::uint32_t>(allocs.value_or(0));
    s.allocsKnown = allocs.has_value();
    s.next = (s.next + 1) % kWindow;
    if (s.filled < kWindow) ++s.filled;
}

}  // namespace kd
