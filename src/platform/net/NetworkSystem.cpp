#include "platform/net/NetworkSystem.h"

#include <memory>

#include "platform/app/AppHooks.h"
#include "platform/net/Http.h"

namespace kd {

NetworkSystem::~NetworkSystem() { Http::Shutdown(); }

namespace {
void SetupNetwork(const RunContext&) { Engine::AddSystem(std::make_shared<NetworkSystem>()); }
}  // namespace
KD_APP_SETUP(60, "network", SetupNetwork);

}  // namespace kd
