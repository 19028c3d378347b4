#pragma once
// The "jobs" section of the --report: fares and penalties, the job message, the mission button and
// every rickshaw that has run a job since the city loaded.
#include "platform/app/Report.h"

namespace kd::content {

void AddJobsReport(Report::Json& j);

}  // namespace kd::content
