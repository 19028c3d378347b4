#pragma once
// Ends the HTTP client with the run: requests still in flight are aborted and its worker thread
// is joined when the engine drops its systems.
#include "platform/scene/Engine.h"

namespace kd {

class NetworkSystem : public EngineSystem {
public:
    ~NetworkSystem() override;
};

}  // namespace kd
