#pragma once
// The report's "pedestrians", "bystanders", "voices", "ambience" and "birds".
#include "platform/app/Report.h"

namespace kd::content {

void AddPedestriansReport(Report::Json& j);

}  // namespace kd::content
