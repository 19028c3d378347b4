/*
 * Sets the network's clock before installing it as the current SDK, and on destruction takes it
 * out of reach before shutting it down.
 */
#include "platform/ads/AdsSystem.h"

#include "platform/ads/LocalConnectivity.h"
#include "platform/scene/Time.h"

namespace kd::ads {

AdsSystem::AdsSystem(LocalAdNetworkSettings settings)
    : network_(std::make_shared<LocalAdNetwork>(std::move(settings))) {
    network_->AdvanceClock(Time::unscaledTimeAsDouble());
    AdsSdk::SetCurrent(network_);
}

void AdsSystem::BeginFrame() { network_->AdvanceClock(Time::unscaledTimeAsDouble()); }

AdsSystem::~AdsSystem() {
    // An SDK that someone else installed meanwhile stays.
    if (AdsSdk::Current() == network_) AdsSdk::SetCurrent(nullptr);
    network_->Shutdown();
    LocalConnectivity::Stop();
}

}  // namespace kd::ads
