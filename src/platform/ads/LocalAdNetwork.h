#pragma once
// Our own ad network: answers the SDK interface from settings instead of servers. It has one
// thread of its own; every callback (initialisation, load, display, reward, close) is raised on
// it, after the latency the settings give. Times run on the steady clock until the game drives
// the network's clock (AdvanceClock, once a frame from the engine's unscaled clock); from then on
// latencies and ad lengths are game seconds, so a headless run faster than real time sees ads
// as a played game does.
//
// A shown ad is up for adLengthSeconds: OnDisplayed at once, then at the end OnRewarded (for a
// rewarded ad, when the settings grant rewards) and OnClosed. The window draws the ad from
// shownAd() (a full-screen card with a countdown and a close button) and calls CloseEarly()
// from the close button; headless nobody looks and the ad simply runs out.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ads/AdsSdk.h"

namespace kd::ads {

struct LocalAdNetworkSettings {
    float fillRate = 1.0f;                   // 0..1, chance that a load finds an ad
    float loadLatencySeconds = 0.2f;         // from Load to OnLoaded / OnLoadFailed
    float initLatencySeconds = 0.2f;         // from Initialize to its callback
    int initFailures = 0;                    // the first N initialisations fail
    float displayFailureProbability = 0.0f;  // 0..1, chance that a ready ad fails to display
    float adLengthSeconds = 5.0f;            // how long a shown ad runs
    bool rewardedGrantsReward = true;        // a rewarded ad watched to its end grants the reward
    bool autoClose = true;                   // false: after the countdown the card waits for CloseEarly()
    uint32_t seed = 1;                       // fill and display failure draws
    std::string networkName = "KodravaLocal";
    Reward reward{"Reward", 1};
};

// What the window draws while an ad is up.
struct ShownAdState {
    AdInfo info;
    float lengthSeconds = 0;
    float secondsRemaining = 0;  // the countdown; 0 once it has run out
    bool countdownDone = false;  // only seen with autoClose off: the card waits for its close button
};

class LocalAdNetwork : public AdsSdk {
public:
    // Out-of-range settings are clamped (probabilities to 0..1, times and counts to at least 0;
    // a value that is not a number counts as 0).
    explicit LocalAdNetwork(LocalAdNetworkSettings settings = {});
    ~LocalAdNetwork() override;

    void Initialize(const std::string& appKey, InitCallback callback) override;
    std::shared_ptr<InterstitialAd> CreateInterstitial(const std::string& adUnitId) override;
    std::shared_ptr<RewardedAd> CreateRewarded(const std::string& adUnitId) override;
    void SetAdaptersDebug(bool enabled) override;
    void LaunchTestSuite() override;

    LocalAdNetworkSettings settings() const;
    // Applies to requests made from now on; the count of initialisations made so far is kept.
    void SetSettings(LocalAdNetworkSettings settings);
    bool isInitialized() const;
    bool adaptersDebug() const;

    // The ad on screen, if any.
    std::optional<ShownAdState> shownAd() const;
    // The card's close button: closes the ad on screen (OnClosed follows on the network's
    // thread). Before the countdown has run out the ad closes without its reward. False when no
    // ad is up.
    bool CloseEarly();

    // Moves the network's clock to nowSeconds (it never goes back) and returns once every
    // callback due by then has been raised on the network's thread. The first call hands the
    // clock to the caller for good; requests already pending keep the time they had left.
    void AdvanceClock(double nowSeconds);

    // Drops everything pending and joins the thread; no callback runs afterwards. Ad objects
    // still held do nothing from then on. Also done by the destructor.
    void Shutdown();

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace kd::ads
