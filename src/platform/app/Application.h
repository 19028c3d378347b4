#pragma once

namespace kd {
// Parses the command line, sets up the backends and runs the frame loop. Returns the exit code.
int RunApplication(int argc, char** argv);
}  // namespace kd
