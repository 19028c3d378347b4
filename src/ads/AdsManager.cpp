/*
 * Loads and shows interstitial and rewarded ads through an ads SDK, with one manager kept across
 * scenes. SDK callbacks don't touch the manager directly: they queue actions, which Update runs
 * before its timed retries. A running show is held together by _isShowing, the token returned by
 * Show and a watchdog; whichever of close, display failure or timeout is handled first clears the
 * token, and later reports of that show are dropped. A rewarded show also holds a reward and a
 * no-reward action, the second run only if nothing was paid. Separate sequences probe the
 * connection and clear the status text.
 */
#include "ads/AdsManager.h"

#include "platform/net/Http.h"
#include "platform/net/Network.h"
#include "platform/ui/Text.h"

namespace kd {

Ref<AdsManager> AdsManager::instance_;

void AdsManager::CallbackQueue::Enqueue(std::function<void(AdsManager&)> a) {
    // Calling an empty std::function throws, so one must never reach the queue.
    if (!a) return;
    // The lock is recursive because DrainQueue holds it while actions run. An SDK call made by an
    // action may report back at once on the same thread, which would deadlock on a plain mutex.
    std::lock_guard<std::recursive_mutex> guard(lock);
    actions.push_back(std::move(a));
}

void AdsManager::Awake() {
    // A second manager removes itself and returns before it makes a queue, so its Update does
    // nothing.
    if (instance_ && instance_.get() != this) {
        Destroy(gameObject());
        return;
    }
    instance_ = this;
    DontDestroyOnLoad(gameObject());
    if (!sdk) sdk = ads::AdsSdk::Current();
    // Must exist before InitializeAds, whose callback captures a weak reference to it. Once the
    // manager and its queue are gone, late callbacks find the reference expired and drop out.
    _queue = std::make_shared<CallbackQueue>();
    if (useRealInternetCheck) {
        // Counts as offline until the first probe has answered.
        _hasRealInternet = false;
        _internetRoutine = StartSequence(InternetVerifierLoop(), "InternetVerifierLoop");
    }
    InitializeAds();
}

void AdsManager::Start() {
    if (openTestSuiteOnStart) StartSequence(TestSuiteWhenReady());
}

void AdsManager::OnDestroy() {
    // A duplicate being destroyed must leave the live instance and its ads alone.
    if (instance_.get() != this) return;
    instance_ = nullptr;
    if (_interstitial) _interstitial->Destroy();
    if (_rewarded) _rewarded->Destroy();
    _interstitial.reset();
    _rewarded.reset();
    _showToken = 0;
}

void AdsManager::LogLine(const std::string& line) const {
    if (logToConsole) Log::Info("{}", line);
}
void AdsManager::LogError(const std::string& line) const {
    if (logToConsole) Log::Error("{}", line);
}

// With the real check on, this is the result of the last finished probe, not a fresh test.
bool AdsManager::Online() const { return useRealInternetCheck ? _hasRealInternet : Network::IsReachable(); }
bool AdsManager::HasInternet() const { return Online(); }

void AdsManager::InitializeAds() {
    // The flag stays set until the SDK's answer is drained from the queue, so a retry from Update
    // in the meantime starts no second initialisation.
    if (disableAllAds || _initInProgress) return;
    if (appKey.empty()) {
        ShowStatus("Quorbit App Key missing");
        return;
    }
    if (!sdk) sdk = ads::AdsSdk::Current();
    if (!sdk) return;
    _initInProgress = true;
    sdk->SetAdaptersDebug(adaptersDebug);
    std::weak_ptr<CallbackQueue> weak = _queue;
    sdk->Initialize(appKey, [weak](bool success, const std::string& error) {
        auto q = weak.lock();
        if (!q) return;
        if (success) {
            q->Enqueue([](AdsManager& m) {
                m._initInProgress = false;
                m._isInitialized = true;
                m.BuildAds();
                if (m._interstitial) m._interstitial->Load();
                if (m._rewarded) m._rewarded->Load();
                m.LogLine("Quorbit init success");
            });
        } else {
            q->Enqueue([error](AdsManager& m) {
                m._initInProgress = false;
                m._isInitialized = false;
                m.LogError("Quorbit init failed: " + error);
                m.ShowStatus("Ads init failed");
                // Counts the wait from the failure, replacing the time Update set when it made the
                // attempt.
                m._nextInitRetryTime = Time::unscaledTime() + m.retryInitEverySeconds;
            });
        }
    });
}

// Can be called again without replacing ads that exist. An empty unit id leaves its ad null, which
// is why the ads are checked before use elsewhere. Handlers are attached before the first Load, so
// its outcome is not missed.
void AdsManager::BuildAds() {
    if (!sdk) return;
    if (!_interstitial && !interstitialAdUnitId.empty()) {
        _interstitial = sdk->CreateInterstitial(interstitialAdUnitId);
        AttachCommon(*_interstitial, "INT", false);
    }
    if (!_rewarded && !rewardedAdUnitId.empty()) {
        _rewarded = sdk->CreateRewarded(rewardedAdUnitId);
        AttachCommon(*_rewarded, "RW", true);
    }
}

// The handlers both ad objects share. Each only captures its arguments into an action for the
// main thread; an action of a show that has already ended does nothing.
void AdsManager::AttachCommon(ads::Ad& ad, const std::string& tag, bool rewarded) {
    std::weak_ptr<CallbackQueue> weak = _queue;
    // Looks the ad up when the action runs and may give null, because the ad can be released after
    // the callback was queued.
    auto adOf = [rewarded](AdsManager& m) -> ads::Ad* {
        return rewarded ? static_cast<ads::Ad*>(m._rewarded.get()) : m._interstitial.get();
    };
    // A callback belongs to the show whose token it carries, whenever it arrives: the action runs
    // only while that very show still runs, so a late callback of an ended show never touches
    // the next one.
    auto forShow = [weak](uint64_t show, std::function<void(AdsManager&)> action) {
        auto q = weak.lock();
        if (!q) return;
        q->Enqueue([show, action = std::move(action)](AdsManager& m) {
            // Token 0 means no show. If show 7 times out and show 8 starts, a late close of 7
            // compares 7 with 8 and is ignored.
            if (show != 0 && show == m._showToken) action(m);
        });
    };
    // Loading happens outside any show, so the two load callbacks skip the token check.
    ad.OnLoaded = [weak, tag](const ads::AdInfo& info) {
        if (auto q = weak.lock()) q->Enqueue([info, tag](AdsManager& m) { m.PrintSource(tag + " loaded", &info); });
    };
    ad.OnLoadFailed = [weak, tag](const ads::Error& e) {
        if (auto q = weak.lock())
            q->Enqueue([e, tag](AdsManager& m) {
                m.LogError(tag + " load failed: " + e.ToString());
                // Waits at least 2 seconds even if the setting is smaller, so failing loads can't
                // repeat every frame.
                m._nextLoadRetryTime = Time::unscaledTime() + Mathf::Max(m.retryLoadEverySeconds, 2.0f);
            });
    };
    ad.OnDisplayed = [forShow, tag](const ads::AdInfo& info) {
        forShow(info.showId, [info, tag](AdsManager& m) {
            m._isShowing = true;
            m.PrintSource(tag + " shown", &info);
        });
    };
    ad.OnDisplayFailed = [forShow, tag, adOf, rewarded](const ads::Error& e, const ads::AdInfo& info) {
        forShow(info.showId, [e, info, tag, adOf, rewarded](AdsManager& m) {
            m.LogError(tag + " display failed: " + e.ToString());
            // The show is ended before anything else, so a no-reward action that runs below
            // already finds _isShowing false.
            m.EndShow();
            if (ads::Ad* a = adOf(m)) a->Load();
            m.ShowStatus("Ad failed, try again");
            m.PrintSource(tag + " display failed", &info);
            if (rewarded) m.FinishRewardedNoReward();
        });
    };
    ad.OnClosed = [forShow, adOf, rewarded](const ads::AdInfo& info) {
        forShow(info.showId, [adOf, rewarded](AdsManager& m) {
            m.EndShow();
            if (ads::Ad* a = adOf(m)) a->Load();
            if (!rewarded) return;
            // Relies on the queue keeping its order: a reward reported before the close has
            // already run and set this flag.
            if (!m._rewardGrantedThisShow) {
                m.FinishRewardedNoReward();
            } else {
                m._pendingRewardAction = nullptr;
                m._pendingNoRewardFinishAction = nullptr;
            }
            m._rewardGrantedThisShow = false;
        });
    };
    if (!rewarded) return;
    // OnRewarded is set through _rewarded, not the shared base type, so that member must be
    // assigned before this method is called with rewarded true.
    _rewarded->OnRewarded = [forShow](const ads::Reward&, const ads::AdInfo& info) {
        forShow(info.showId, [info](AdsManager& m) {
            if (m._rewardGrantedThisShow) return;  // a show pays once, however often it reports
            m._rewardGrantedThisShow = true;
            m.PrintSource("RW rewarded", &info);
            if (m._pendingRewardAction) {
                Action reward = m._pendingRewardAction;  // the pending actions stay until the show ends
                reward();
            }
        });
    };
}

// Leaves the pending reward actions alone; the callers settle those according to whether the show
// paid.
void AdsManager::EndShow() {
    StopShowWatchdog();
    _isShowing = false;
    _showToken = 0;
}

void AdsManager::FinishRewardedNoReward() {
    // Taken out and both members cleared before the call, so an action that stores new pending
    // ones doesn't have them wiped afterwards.
    Action noReward = std::move(_pendingNoRewardFinishAction);
    _pendingRewardAction = nullptr;
    _pendingNoRewardFinishAction = nullptr;
    if (noReward) noReward();
}

// Actions run with the lock held, so callbacks on other threads wait until the queue is empty.
// Actions added by a running action are handled in the same pass.
void AdsManager::DrainQueue() {
    std::lock_guard<std::recursive_mutex> guard(_queue->lock);
    while (!_queue->actions.empty()) {
        auto action = std::move(_queue->actions.front());
        _queue->actions.pop_front();
        action(*this);
    }
}

void AdsManager::Update() {
    if (!_queue) return;
    // Comes before the _isShowing check because the close that resets that flag arrives through
    // this queue.
    DrainQueue();
    if (disableAllAds || _isShowing) return;
    float now = Time::unscaledTime();
    bool online = Online();
    if (_isInitialized) {
        if (now >= _nextLoadRetryTime) {
            if (online) {
                if (_interstitial && !_interstitial->IsReady()) _interstitial->Load();
                if (_rewarded && !_rewarded->IsReady()) _rewarded->Load();
            }
            // Moves on even when offline, so the next attempt is a full interval away: at 30 s
            // with an interval of 10, it is at 40 s.
            _nextLoadRetryTime = now + retryLoadEverySeconds;
        }
    } else if (now >= _nextInitRetryTime) {
        if (online) InitializeAds();
        _nextInitRetryTime = now + retryInitEverySeconds;
    }
}

// True means that Show was called, not that the ad appeared; a display failure is reported later
// through the queue.
bool AdsManager::TryShowTimedInterstitial() {
    if (disableAllAds || !_isInitialized || _isShowing) return false;
    if (!Online()) {
        ShowStatus("Please turn on internet");
        return false;
    }
    if (_interstitial && _interstitial->IsReady()) {
        _isShowing = true;
        StartShowWatchdog("INT");
        // Callbacks raised inside Show are only queued, so the token is stored before any of them
        // is compared with it.
        _showToken = _interstitial->Show(placementTimedInterstitial);
        return true;
    }
    ShowStatus("Ad not ready, try again");
    if (_interstitial) _interstitial->Load();
    return false;
}

// With ads off, not initialised or a show running, neither action is called. When offline or not
// ready, the no-reward action runs at once.
void AdsManager::ShowRewardedInternal(const std::string& placement, Action onReward, Action onFinishedNoReward) {
    if (disableAllAds || !_isInitialized || _isShowing) return;
    if (!Online()) {
        ShowStatus("Please turn on internet");
        if (onFinishedNoReward) onFinishedNoReward();
        return;
    }
    if (!RewardedReady()) {
        ShowStatus("Ad not ready, try again");
        if (_rewarded) _rewarded->Load();
        if (onFinishedNoReward) onFinishedNoReward();
        return;
    }
    // Stored before Show, so they are in place when the show's first report is handled.
    _pendingRewardAction = std::move(onReward);
    _pendingNoRewardFinishAction = std::move(onFinishedNoReward);
    _rewardGrantedThisShow = false;
    _isShowing = true;
    StartShowWatchdog("RW");
    _showToken = _rewarded->Show(placement);
}

void AdsManager::TryLaunchTestSuite() {
    if (_isInitialized && sdk) sdk->LaunchTestSuite();
}

void AdsManager::StartShowWatchdog(const std::string& key) {
    // Stops the previous timer, so an old one can't end the new show early.
    StopShowWatchdog();
    _showWatchdog = StartSequence(ShowWatchdog(key), "ShowWatchdog");
}

void AdsManager::StopShowWatchdog() {
    StopSequence(_showWatchdog);
    _showWatchdog = {};
}

// The key is taken by value because the sequence outlives the call that started it; a reference
// could dangle after the first wait.
Sequence AdsManager::ShowWatchdog(std::string key) {
    float limit = Mathf::Max(showTimeoutSeconds, 3.0f);
    float sum = 0;
    while (sum < limit) {
        co_await NextFrame();
        // Unscaled time keeps the timeout running while the game is paused; the limit is never
        // below 3 seconds.
        sum += Time::unscaledDeltaTime();
    }
    // Clears the show by hand because EndShow would stop this very sequence while it is running.
    _isShowing = false;
    _showToken = 0;
    if (key == "INT") {
        if (_interstitial) _interstitial->Load();
    } else if (_rewarded) {
        _rewarded->Load();
    }
    ShowStatus("Ad failed, try again");
    if (key == "RW") {
        // A show that already paid ends quietly: its no-reward action never runs after a reward.
        if (!_rewardGrantedThisShow) {
            FinishRewardedNoReward();
        } else {
            _pendingRewardAction = nullptr;
            _pendingNoRewardFinishAction = nullptr;
        }
        _rewardGrantedThisShow = false;
    }
    _showWatchdog = {};
}

Sequence AdsManager::InternetVerifierLoop() {
    for (;;) {
        // Both settings are read again each round, so changes apply without a restart. An interval
        // of 0 becomes 1 second and a timeout of 30 becomes 10.
        float interval = Mathf::Max(connectivityCheckIntervalSeconds, 1.0f);
        int timeout = Mathf::Clamp(connectivityTimeoutSeconds, 1, 10);
        if (Network::IsReachable()) {
            // One request asked again each round (its storage kept); a fresh one only when the
            // last is still in flight (the loop was stopped while it waited).
            if (!Http::GetInto(_connectivityRequest, connectivityUrl, timeout))
                _connectivityRequest = Http::Get(connectivityUrl, timeout);
            co_await WaitFor(_connectivityRequest);
            const HttpRequest& request = *_connectivityRequest;
            // Only 204, success without content, or 200 counts as online; a redirect status does
            // not.
            bool online = request.result() == HttpResult::Success &&
                          (request.responseCode() == 204 || request.responseCode() == 200);
            _hasRealInternet = online;
            if (online && _isInitialized && !_isShowing) {
                if (_interstitial) _interstitial->Load();
                if (_rewarded) _rewarded->Load();
            }
        } else {
            _hasRealInternet = false;
        }
        co_await WaitRealSeconds(interval);
    }
}

Sequence AdsManager::TestSuiteWhenReady() {
    float waited = 0;
    // Gives up quietly after 15 seconds of unscaled time.
    while (!_isInitialized && waited < 15.0f) {
        co_await NextFrame();
        waited += Time::unscaledDeltaTime();
    }
    if (_isInitialized) TryLaunchTestSuite();
}

void AdsManager::ShowStatus(const std::string& message) {
    Text* t = statusText.get();
    if (!t) return;
    if (!t->gameObject()->activeSelf()) t->gameObject()->SetActive(true);
    // Without this, the old timer would blank the new message early: with a duration of 3,
    // messages at 0 s and 2 s would both vanish at 3 s rather than the second lasting until 5 s.
    StopSequence(_statusRoutine);
    t->text = message;
    _statusRoutine = StartSequence(StatusTimer(), "StatusTimer");
}

Sequence AdsManager::StatusTimer() {
    co_await WaitRealSeconds(statusDuration);
    // Looked up again after the wait, as the text may have been destroyed meanwhile.
    if (Text* t = statusText.get()) t->text = "";
    _statusRoutine = {};
}

void AdsManager::PrintSource(const std::string& tag, const ads::AdInfo* info) {
    if (!info) return;
    if (logToConsole) Log::Info("{} | {} | {}", tag, info->networkName, info->instanceName);
    if (showNetworkInStatus) ShowStatus(info->networkName);
}

}  // namespace kd
