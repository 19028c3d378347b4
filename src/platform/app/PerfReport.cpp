/*
 * Registers a contributor that reads the frame histogram and the frame timings only when a report
 * is built, so each snapshot carries the figures as they stand then.
 */
#include "platform/app/PerfReport.h"

#include "platform/app/FrameStats.h"
#include "platform/app/Report.h"
#include "platform/scene/FrameTimings.h"

namespace kd {

void AddPerfReport() {
    Report::AddContributor("perf", [](Report::Json& j) {
        Report::Json p = Report::Json::object();
        p["frameMsP50"] = FrameStats::PercentileMs(50);
        p["frameMsP99"] = FrameStats::PercentileMs(99);
        p["sceneScansPerFrame"] = FrameTimings::ScansPerFrame();
        // Without a count the key stays, holding null.
        if (auto a = FrameTimings::AllocsPerFrame())
            p["allocsPerFrame"] = *a;
        else
            p["allocsPerFrame"] = nullptr;
        j["perf"] = std::move(p);
    });
}

}  // namespace kd
