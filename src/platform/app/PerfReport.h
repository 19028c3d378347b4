#pragma once
// The report's "perf" object for headless runs: {"frameMsP50", "frameMsP99",
// "sceneScansPerFrame", "allocsPerFrame"}. The frame times cover every frame of the run; the
// scans and allocations are averaged over the last FrameTimings::kWindow frames (600, 10 s), so
// a run's start-up does not count. "allocsPerFrame" is null where no counting allocator is
// linked.
namespace kd {

void AddPerfReport();

}  // namespace kd
