#pragma once
// The ad-mediation SDK as the game sees it. Every callback may arrive on another thread; the
// game moves them onto its main thread itself.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ads/InterstitialAd.h"
#include "platform/ads/RewardedAd.h"

namespace kd::ads {

class AdsSdk {
public:
    using InitCallback = std::function<void(bool success, const std::string& error)>;

    virtual ~AdsSdk() = default;

    // Starts the SDK for an application key (9 hexadecimal digits); the callback reports the
    // outcome once. A bad key fails with an error that says so. May be called again after a
    // failure.
    virtual void Initialize(const std::string& appKey, InitCallback callback) = 0;
    // Ad objects for an ad unit (16 lower-case letters and digits). An object is made even for a
    // bad id; its loads then fail with ErrorCode::InvalidAdUnitId.
    virtual std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) = 0;
    virtual std::shared_ptr<RewardedAd> CreateRewarded(const std::string& adUnitId) = 0;
    // Verbose reports from the mediation adapters.
    virtual void SetAdaptersDebug(bool enabled) = 0;
    // The integration check screen; here it writes the SDK's state to the log.
    virtual void LaunchTestSuite() = 0;

    static bool IsValidAppKey(std::string_view appKey);
    static bool IsValidAdUnitId(std::string_view adUnitId);
    // The value as it may appear in an error text: at most 40 characters, control characters escaped.
    static std::string Printable(std::string_view value);

    // The SDK the application installed for the game (none until one is set).
    static std::shared_ptr<AdsSdk> Current();
    static void SetCurrent(std::shared_ptr<AdsSdk> sdk);
};

}  // namespace kd::ads
