#pragma once
// A full-screen ad shown between moments of play; it grants nothing.
#include "platform/ads/Ad.h"

namespace kd::ads {

class InterstitialAd : public Ad {
public:
    explicit InterstitialAd(std::string adUnitId) : Ad(AdFormat::Interstitial, std::move(adUnitId)) {}
};

}  // namespace kd::ads
