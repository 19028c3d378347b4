#pragma once
// Puts the local ad network behind AdsSdk::Current() for a run of the game, and takes it away
// again (joining its thread) when the engine drops its systems.
#include <memory>

#include "platform/ads/LocalAdNetwork.h"
#include "platform/scene/Engine.h"

namespace kd::ads {

class AdsSystem : public EngineSystem {
public:
    explicit AdsSystem(LocalAdNetworkSettings settings = {});
    ~AdsSystem() override;

    LocalAdNetwork& network() { return *network_; }

private:
    std::shared_ptr<LocalAdNetwork> network_;
};

}  // namespace kd::ads
