#pragma once
// Puts the local ad network behind AdsSdk::Current() for a run of the game, and takes it away
// again (joining its thread) when the engine drops its systems. Each frame it moves the
// network's clock to the engine's unscaled time, so ads run on the game's clock.
#include <memory>

#include "platform/ads/LocalAdNetwork.h"
#include "platform/scene/Engine.h"

namespace kd::ads {

class AdsSystem : public EngineSystem {
public:
    explicit AdsSystem(LocalAdNetworkSettings settings = {});
    ~AdsSystem() override;

    void BeginFrame() override;

    LocalAdNetwork& network() { return *network_; }

private:
    std::shared_ptr<LocalAdNetwork> network_;
};

}  // namespace kd::ads
