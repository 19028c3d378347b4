#pragma once
// What each engine frame cost, by phase, read by the frame benchmark and the report's "perf".
// A few steady-clock reads per frame; nothing here allocates. The per-frame counts (scene-wide
// look-ups, heap allocations) are kept for the last kWindow frames so that a run's start-up,
// when components find their peers, does not hide what a steady frame costs.
#include <array>
#include <cstdint>
#include <optional>

namespace kd {

enum class FramePhase { Fixed, Update, Sequences, LateUpdate, Animation, Audio, Draw, Count };
inline constexpr int kFramePhaseCount = static_cast<int>(FramePhase::Count);

class FrameTimings {
public:
    static constexpr int kWindow = 600;  // frames (10 s at 60 Hz)

    // Milliseconds per phase summed over the frames since the last Reset.
    static const std::array<double, kFramePhaseCount>& TotalMs();
    static std::uint64_t frames();
    static const char* PhaseName(FramePhase p);

    // Averages over the last kWindow frames (fewer at the start of a run). Allocations are
    // unknown when the program links no counting allocator.
    static double ScansPerFrame();
    static std::optional<double> AllocsPerFrame();
    // The counts of the last frame.
    static std::uint64_t LastFrameScans();
    static std::optional<std::uint64_t> LastFrameAllocs();

    static void Reset();

    // Engine side: the frame loop reports each frame's phases and counts.
    static void Record(const std::array<double, kFramePhaseCount>& ms, std::uint64_t scans,
                       std::optional<std::uint64_t> allocs);
};

// The number of heap allocations made so far by the program, when it links the counting
// allocator (the game and its benchmarks do; the test program does not).
// Allocations of threads that work beside the frames, never inside one (the save writer) are
// counted apart: they are not the frame's. Everything else counts as the frame's, the physics
// workers and the HTTP client included.
std::optional<std::uint64_t> AllocationCount();
std::optional<std::uint64_t> OffFrameAllocationCount();
// Called by such a thread once, when it starts; from then on its allocations count apart.
void CountThreadOffFrame();

}  // namespace kd
