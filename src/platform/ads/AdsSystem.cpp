#include "platform/ads/AdsSystem.h"

#include "platform/ads/LocalConnectivity.h"

namespace kd::ads {

AdsSystem::AdsSystem(LocalAdNetworkSettings settings)
    : network_(std::make_shared<LocalAdNetwork>(std::move(settings))) {
    AdsSdk::SetCurrent(network_);
}

AdsSystem::~AdsSystem() {
    if (AdsSdk::Current() == network_) AdsSdk::SetCurrent(nullptr);
    network_->Shutdown();
    LocalConnectivity::Stop();
}

}  // namespace kd::ads
