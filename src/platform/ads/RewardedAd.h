#pragma once
// A full-screen ad the player chooses to watch for a reward. OnRewarded comes before OnClosed
// when the ad was watched to its end; an ad closed early closes without it.
#include "platform/ads/Ad.h"

namespace kd::ads {

class RewardedAd : public Ad {
public:
    explicit RewardedAd(std::string adUnitId) : Ad(AdFormat::Rewarded, std::move(adUnitId)) {}

    Handler<const Reward&, const AdInfo&> OnRewarded;
};

}  // namespace kd::ads
