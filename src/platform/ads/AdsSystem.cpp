#include "platform/ads/AdsSystem.h"

#include "platform/ads/LocalConnectivity.h"
#include "platform/app/AppHooks.h"
#include "platform/scene/Time.h"

namespace kd::ads {

AdsSystem::AdsSystem(LocalAdNetworkSettings settings)
    : network_(std::make_shared<LocalAdNetwork>(std::move(settings))) {
    network_->AdvanceClock(Time::unscaledTimeAsDouble());
    AdsSdk::SetCurrent(network_);
}

void AdsSystem::BeginFrame() { network_->AdvanceClock(Time::unscaledTimeAsDouble()); }

AdsSystem::~AdsSystem() {
    if (AdsSdk::Current() == network_) AdsSdk::SetCurrent(nullptr);
    network_->Shutdown();
    LocalConnectivity::Stop();
}

namespace {
void SetupAds(const RunContext& ctx) {
    LocalAdNetworkSettings settings;
    if (ctx.options.seed) settings.seed = *ctx.options.seed;
    Engine::AddSystem(std::make_shared<AdsSystem>(std::move(settings)));
}
}  // namespace
KD_APP_SETUP(60, "ads", SetupAds);

}  // namespace kd::ads
