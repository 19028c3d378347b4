/*
 * Destroying the system shuts the HTTP client down.
 */
#include "platform/net/NetworkSystem.h"

#include <memory>

#include "platform/net/Http.h"

namespace kd {

NetworkSystem::~NetworkSystem() { Http::Shutdown(); }

}  // namespace kd
