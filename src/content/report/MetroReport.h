#pragma once
// The "metro" entry of the --report: the trains, the riding player, the fare panel, the open
// gates and the station zones the player stands in.
#include "platform/app/Report.h"

namespace kd {

void AddMetroReport(Report::Json& j);

}  // namespace kd
