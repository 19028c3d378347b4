#pragma once
// What a long run leaves behind: resident memory at the start, its peak and now, one sample of
// it each simulated minute, the frame-time percentiles (FrameStats) and the objects alive by
// kind. The report's "soak" field; scripts/soak reads it to check that memory stays flat.
//
// Sampling reads /proc into a fixed buffer and stores into a fixed array, so the frame runner
// can call Tick every frame without allocating.
#include <array>

#include <nlohmann/json.hpp>

namespace kd {

class SoakStats {
public:
    static constexpr int kMaxMinuteSamples = 600;  // ten hours

    // The start of the run (after the first scene is built): forgets earlier samples.
    static void MarkStart();
    // Once a frame with the unscaled game time: takes a sample at each whole simulated minute.
    static void Tick(double unscaledSeconds);
    // Resident memory in MB now and the peak since the process began (0 where unknown).
    static double ResidentMB();
    static double PeakResidentMB();
    // Adds "soak" to a report.
    static void AddTo(nlohmann::ordered_json& report);
};

}  // namespace kd
