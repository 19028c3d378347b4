#pragma once
// The one gateway to the ad-mediation SDK: initialisation with retries, one interstitial and one
// rewarded ad kept loaded, the internet probe, rewarded shows with a watchdog, a short status line,
// and every SDK callback moved onto the main thread through a locked queue.
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ads/AdsSdk.h"
#include "platform/scene/Core.h"

namespace kd {

class HttpRequest;

class Text;

class AdsManager : public Component {
public:
    using Action = std::function<void()>;

    static AdsManager* Instance() { return instance_.get(); }

    // Configuration (set by the scene; no built-in key, ad units or probe host).
    std::string appKey;
    std::string interstitialAdUnitId;
    std::string rewardedAdUnitId;
    std::string placementTimedInterstitial = "TimedInterstitial";
    std::string placementFuelPump = "FuelPump";
    std::string placementMetroGate = "MetroGate";
    std::string placementPhoneDial = "PhoneDial";
    bool adaptersDebug = true;
    bool showNetworkInStatus = true;
    bool logToConsole = true;
    bool openTestSuiteOnStart = false;
    bool disableAllAds = false;
    bool useRealInternetCheck = true;
    std::string connectivityUrl;
    int connectivityTimeoutSeconds = 3;
    float connectivityCheckIntervalSeconds = 5;
    Ref<Text> statusText;
    float statusDuration = 2.5f;
    float showTimeoutSeconds = 15;
    float retryLoadEverySeconds = 6;
    float retryInitEverySeconds = 10;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    bool IsInitialized() const { return _isInitialized; }
    bool IsShowing() const { return _isShowing; }
    bool HasInternet() const;
    void InitializeAds();
    bool TryShowTimedInterstitial();
    void ShowRewardedFuel(Action onReward) { ShowRewardedInternal(placementFuelPump, std::move(onReward), nullptr); }
    void ShowRewardedGate(Action onReward) { ShowRewardedInternal(placementMetroGate, std::move(onReward), nullptr); }
    void ShowRewardedPhoneDial(Action onReward) {
        ShowRewardedInternal(placementPhoneDial, std::move(onReward), nullptr);
    }
    void ShowRewardedPhoneDial(Action onReward, Action onFinishedNoReward) {
        ShowRewardedInternal(placementPhoneDial, std::move(onReward), std::move(onFinishedNoReward));
    }
    bool IsRewardedFuelReady() const { return RewardedReady(); }
    bool IsRewardedGateReady() const { return RewardedReady(); }
    bool IsRewardedPhoneDialReady() const { return RewardedReady(); }
    bool IsInterstitialReady() const { return _interstitial && _interstitial->IsReady(); }
    void TryLaunchTestSuite();

    // The last probe's answer.
    bool hasRealInternet() const { return _hasRealInternet; }

    // The SDK this manager talks to (the installed one unless a test gives another).
    std::shared_ptr<ads::AdsSdk> sdk;

    // The queue shared with the SDK's threads. Only Enqueue runs off the main thread.
    struct CallbackQueue {
        std::recursive_mutex lock;
        std::deque<std::function<void(AdsManager&)>> actions;
        void Enqueue(std::function<void(AdsManager&)> a);
    };

private:
    void ShowRewardedInternal(const std::string& placement, Action onReward, Action onFinishedNoReward);
    void DrainQueue();
    void BuildAds();
    void AttachCommon(ads::Ad& ad, const std::string& tag, bool rewarded);
    void StartShowWatchdog(const std::string& key);
    void StopShowWatchdog();
    void EndShow();
    void FinishRewardedNoReward();
    void ShowStatus(const std::string& message);
    void PrintSource(const std::string& tag, const ads::AdInfo* info);
    void LogLine(const std::string& line) const;
    void LogError(const std::string& line) const;
    bool RewardedReady() const { return _rewarded && _rewarded->IsReady(); }
    bool Online() const;
    Sequence InternetVerifierLoop();
    Sequence ShowWatchdog(std::string key);
    Sequence StatusTimer();
    Sequence TestSuiteWhenReady();

    bool _isInitialized = false;
    bool _isShowing = false;
    bool _initInProgress = false;
    float _nextLoadRetryTime = 0, _nextInitRetryTime = 0;
    Action _pendingRewardAction, _pendingNoRewardFinishAction;
    bool _rewardGrantedThisShow = false;
    std::shared_ptr<CallbackQueue> _queue;
    SequenceHandle _statusRoutine, _showWatchdog, _internetRoutine;
    bool _hasRealInternet = false;
    std::shared_ptr<HttpRequest> _connectivityRequest;
    std::shared_ptr<ads::InterstitialAd> _interstitial;
    std::shared_ptr<ads::RewardedAd> _rewarded;
    // The SDK's token of the show running now (0: none); main thread only.
    uint64_t _showToken = 0;
    static Ref<AdsManager> instance_;
};

}  // namespace kd
