#include "platform/app/Application.h"

namespace kd {
int RunApplication(int, char**) { return 0; }
}  // namespace kd
