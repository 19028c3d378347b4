#pragma once
// The report's "wanted" (the stars) and "police" (dispatch, its cars and officers, their shots
// and exit lines) sections.
namespace kd::content {

void RegisterPoliceReport();

}  // namespace kd::content
