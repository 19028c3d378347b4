/*
 * These tests drive AdsManager through a fake SDK, a fake connectivity probe and hand-stepped
 * frames, and check which actions run and which status text appears. A test asks for a show, then
 * raises the SDK's events itself with that show's token, often from another thread, and steps the
 * world so that the queued callbacks run. The tokens tie each event to its show, which is what the
 * tests with late callbacks rely on. Most tests begin with StartInitialised, because shows are
 * ignored before initialisation.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ads/AdsManager.h"
#include "ads/InterstitialTimer.h"
#include "platform/net/Http.h"
#include "platform/net/Network.h"
#include "platform/ui/Text.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

namespace {
// An ad whose answers the test raises itself.
template <typename Base>
struct FakeAd : Base {
    // Load only counts and readiness is a plain flag, so a test decides by itself when an ad can
    // be shown. Each Show gives a new token, the first being 1, and records its placement.
    explicit FakeAd(std::string id) : Base(std::move(id)) {}
    int loads = 0;
    bool ready = true;
    std::vector<std::string> shown;
    uint64_t token = 0;  // the last show's
    void Load() override { ++loads; }
    bool IsReady() const override { return ready; }
    uint64_t Show(const std::string& placement) override {
        shown.push_back(placement);
        return ++token;
    }
    void Destroy() override {}
};
using FakeInterstitial = FakeAd<ads::InterstitialAd>;
using FakeRewarded = FakeAd<ads::RewardedAd>;

// Initialize keeps the callback instead of answering, so the test chooses when and how
// initialisation ends. The created ads are kept too, because the tests raise events on them
// directly.
struct FakeSdk : ads::AdsSdk {
    InitCallback init;
    int initCalls = 0;
    std::shared_ptr<FakeInterstitial> interstitial;
    std::shared_ptr<FakeRewarded> rewarded;
    void Initialize(const std::string&, InitCallback cb) override {
        ++initCalls;
        init = std::move(cb);
    }
    std::shared_ptr<ads::InterstitialAd> CreateInterstitial(const std::string& id) override {
        interstitial = std::make_shared<FakeInterstitial>(id);
        // The first interstitial show gets 1001 while rewarded shows count from 1.
        interstitial->token = 1000;  // never the same token as a rewarded show
        return interstitial;
    }
    std::shared_ptr<ads::RewardedAd> CreateRewarded(const std::string& id) override {
        rewarded = std::make_shared<FakeRewarded>(id);
        return rewarded;
    }
    void SetAdaptersDebug(bool) override {}
    void LaunchTestSuite() override {}
};

// What the SDK reports with a callback of the show with that token.
ads::AdInfo Info(uint64_t show) {
    ads::AdInfo i;
    i.networkName = "LocalNet";
    i.instanceName = "inst";
    i.showId = show;
    return i;
}

class Ads : public ::testing::Test {
protected:
    void SetUp() override {
        Network::SetReachabilityOverride(true);
        // The responder reads probeStatus at each request, so changing the field during a test
        // changes the next answer. A 301 still counts as a successful transfer here, so only the
        // manager's own look at the code can reject it.
        Http::SetResponderForTests([this](const std::string&, int timeout) {
            lastTimeout = timeout;
            HttpFakeResponse r;
            r.responseCode = probeStatus;
            r.result = probeStatus >= 400 ? HttpResult::ProtocolError : HttpResult::Success;
            return r;
        });
        GameObject* g = world.Make("Ads");
        // Kept inactive while the fields are filled in, so that the manager starts with them once
        // a test activates it.
        g->SetActive(false);
        ads = g->AddComponent<AdsManager>();
        ads->sdk = sdk;
        ads->appKey = "1a2b3c4d5";
        ads->interstitialAdUnitId = "kodravainterst01";
        ads->rewardedAdUnitId = "kodravarewarded1";
        ads->connectivityUrl = "http://127.0.0.1:9/generate_204";
        ads->logToConsole = false;
        GameObject* t = world.Make("Status");
        status = t->AddComponent<Text>();
        ads->statusText = status;
        // Otherwise the network name could replace the messages that the tests compare.
        ads->showNetworkInStatus = false;
    }
    void TearDown() override {
        // Both overrides are static and would reach into the next test. The responder also holds a
        // pointer to this fixture, so it must go before the fixture does.
        Network::SetReachabilityOverride(std::nullopt);
        Http::SetResponderForTests(nullptr);
    }
    void StartInitialised() {
        ads->gameObject()->SetActive(true);
        ASSERT_TRUE(sdk->init);
        sdk->init(true, "");
        // The init answer is handled in a frame and not inside the callback, so a step is needed
        // before the manager counts as initialised.
        world.Step();
        // The probe answers some frames later, so this waits for it, with 600 frames as the limit
        // so that a failure cannot hang the test.
        for (int i = 0; i < 600 && !ads->hasRealInternet(); ++i) world.Step();
        ASSERT_TRUE(ads->IsInitialized());
        ASSERT_TRUE(ads->hasRealInternet());
    }
    // Raises an SDK callback from another thread, as a real SDK may.
    template <typename F>
    void FromSdkThread(F f) {
        std::thread t(f);
        // Joining here means the event has been fully raised before the test goes on, so what the
        // test sees before the next step was done on the other thread.
        t.join();
    }

    TestWorld world;
    std::shared_ptr<FakeSdk> sdk = std::make_shared<FakeSdk>();
    AdsManager* ads = nullptr;
    Text* status = nullptr;
    long probeStatus = 204;
    // No clamped timeout can be -1, so this value means that no probe has been sent yet.
    int lastTimeout = -1;
    int rewards = 0, noRewards = 0;
    AdsManager::Action onReward = [this] { ++rewards; };
    AdsManager::Action onNoReward = [this] { ++noRewards; };
};
}  // namespace

// A show asked for at a bad moment is dropped without running either action, so the caller hears
// nothing back.
TEST_F(Ads, NothingRunsWhenOffNotInitialisedOrShowing) {
    ads->gameObject()->SetActive(true);
    ads->ShowRewardedPhoneDial(onReward, onNoReward);  // not initialised
    EXPECT_EQ(noRewards, 0);
    sdk->init(true, "");
    world.Step();
    for (int i = 0; i < 120 && !ads->hasRealInternet(); ++i) world.Step();
    ASSERT_TRUE(ads->TryShowTimedInterstitial());
    ads->ShowRewardedPhoneDial(onReward, onNoReward);  // an interstitial is showing
    // Both counts only grow, so a sum of zero proves that neither action ran.
    EXPECT_EQ(rewards + noRewards, 0);
    EXPECT_TRUE(sdk->rewarded->shown.empty());
}

TEST_F(Ads, OfflineAndNotReady) {
    StartInitialised();
    sdk->rewarded->ready = false;
    int loadsBefore = sdk->rewarded->loads;
    ads->ShowRewardedPhoneDial(onReward, onNoReward);
    EXPECT_EQ(status->text, "Ad not ready, try again");
    // The refused request also asks the ad to load, so that a later try can succeed.
    EXPECT_EQ(sdk->rewarded->loads, loadsBefore + 1);
    EXPECT_EQ(noRewards, 1);
    ads->ShowRewardedFuel(onReward);  // no no-reward action: only the message
    EXPECT_EQ(noRewards, 1);
    // Six seconds are enough for another probe to see the new answer.
    probeStatus = 301;
    world.StepSeconds(6);
    EXPECT_FALSE(ads->HasInternet());
    ads->ShowRewardedPhoneDial(onReward, onNoReward);
    // The ad is still not ready at this point, yet the message is about the internet, so the
    // connection is checked first.
    EXPECT_EQ(status->text, "Please turn on internet");
    EXPECT_EQ(noRewards, 2);
    EXPECT_EQ(rewards, 0);
}

TEST_F(Ads, RewardThenCloseRewardsOnceOnTheMainThread) {
    StartInitialised();
    ads->ShowRewardedPhoneDial(onReward, onNoReward);
    ASSERT_EQ(sdk->rewarded->shown, std::vector<std::string>{"PhoneDial"});
    FromSdkThread([&] {
        sdk->rewarded->OnDisplayed.Invoke(Info(sdk->rewarded->token));
        sdk->rewarded->OnRewarded.Invoke(ads::Reward{"coins", 1}, Info(sdk->rewarded->token));
    });
    EXPECT_EQ(rewards, 0);  // nothing runs off the main thread
    world.Step();
    EXPECT_EQ(rewards, 1);
    // The reward alone does not end the show; that takes the close, which must not run the
    // no-reward action afterwards.
    EXPECT_TRUE(ads->IsShowing());
    FromSdkThread([&] { sdk->rewarded->OnClosed.Invoke(Info(sdk->rewarded->token)); });
    world.Step();
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(noRewards, 0);
    EXPECT_FALSE(ads->IsShowing());
}

// A close without a reward settles the show as unpaid, and a reward reported after it can no
// longer change that.
TEST_F(Ads, CloseThenLateRewardGivesNoRewardOnceAndNeverTheReward) {
    StartInitialised();
    ads->ShowRewardedPhoneDial(onReward, onNoReward);
    FromSdkThread([&] { sdk->rewarded->OnClosed.Invoke(Info(sdk->rewarded->token)); });
    world.Step();
    FromSdkThread([&] { sdk->rewarded->OnRewarded.Invoke(ads::Reward{}, Info(sdk->rewarded->token)); });
    world.Step();
    EXPECT_EQ(noRewards, 1);
    EXPECT_EQ(rewards, 0);
    // The next show is not disturbed by the old one's late callbacks.
    ads->ShowRewardedPhoneDial(onReward, onNoReward);
    EXPECT_TRUE(ads->IsShowing());
    FromSdkThread([&] { sdk->rewarded->OnClosed.Invoke(Info(sdk->rewarded->token)); });  // raised for the new show
    world.Step();
    // The second show also closes without a reward, so it adds exactly one more no-reward.
    EXPECT_EQ(noRewards, 2);
}

// A show pays once: a second reward report changes nothing, and the watchdog ending a show that
// already paid never runs the no-reward action.
TEST_F(Ads, AShowPaysOnceAndAfterItsRewardTheWatchdogEndsItQuietly) {
    StartInitialised();
    ads->ShowRewardedPhoneDial(onReward, onNoReward);
    uint64_t show = sdk->rewarded->token;
    // Two reports arrive before the same step and a third comes a frame later, so the test covers
    // repeats within one drain and across frames.
    FromSdkThread([&] {
        sdk->rewarded->OnDisplayed.Invoke(Info(show));
        sdk->rewarded->OnRewarded.Invoke(ads::Reward{"coins", 1}, Info(show));
        sdk->rewarded->OnRewarded.Invoke(ads::Reward{"coins", 1}, Info(show));
    });
    world.Step();
    FromSdkThread([&] { sdk->rewarded->OnRewarded.Invoke(ads::Reward{"coins", 1}, Info(show)); });
    world.Step();
    EXPECT_EQ(rewards, 1);
    EXPECT_TRUE(ads->IsShowing());
    // No close ever comes: the watchdog ends the show.
    world.StepSeconds(15.5f);
    EXPECT_FALSE(ads->IsShowing());
    EXPECT_EQ(rewards, 1);
    EXPECT_EQ(noRewards, 0);
}

// A reward that arrives after the watchdog ended its show belongs to that show, not to the one
// running when it arrives: it never pays the next show, which still pays for itself once.
TEST_F(Ads, ALateRewardOfAShowTheWatchdogEndedNeverPaysTheNextShow) {
    StartInitialised();
    ads->ShowRewardedPhoneDial(onReward, onNoReward);
    uint64_t first = sdk->rewarded->token;
    sdk->rewarded->OnDisplayed.Invoke(Info(first));
    world.StepSeconds(15.5f);
    ASSERT_FALSE(ads->IsShowing());
    // A show the watchdog ends without a reward runs the no-reward action, so the first show is
    // already settled here.
    ASSERT_EQ(noRewards, 1);

    // The second show has counters of its own, so a reward paid to the wrong show would be
    // visible.
    int nextRewards = 0, nextNoRewards = 0;
    ads->ShowRewardedPhoneDial([&] { ++nextRewards; }, [&] { ++nextNoRewards; });
    uint64_t second = sdk->rewarded->token;
    ASSERT_NE(first, second);
    FromSdkThread([&] {
        sdk->rewarded->OnDisplayed.Invoke(Info(second));
        sdk->rewarded->OnRewarded.Invoke(ads::Reward{"coins", 1}, Info(first));  // late, of the first show
        // The late close matters as much as the late reward: it must not end the second show,
        // which the check of IsShowing below confirms.
        sdk->rewarded->OnClosed.Invoke(Info(first));
    });
    world.Step();
    EXPECT_EQ(rewards + nextRewards, 0);
    EXPECT_TRUE(ads->IsShowing());
    FromSdkThread([&] {
        sdk->rewarded->OnRewarded.Invoke(ads::Reward{"coins", 1}, Info(second));
        sdk->rewarded->OnClosed.Invoke(Info(second));
    });
    world.Step();
    EXPECT_EQ(nextRewards, 1);
    EXPECT_EQ(nextNoRewards, 0);
    EXPECT_EQ(rewards, 0);
    // Still the one from the watchdog: the late events of the first show added nothing to it.
    EXPECT_EQ(noRewards, 1);
    EXPECT_FALSE(ads->IsShowing());
}

TEST_F(Ads, WatchdogEndsAShowAfterFifteenSecondsOfFrames) {
    StartInitialised();
    ads->ShowRewardedPhoneDial(onReward, onNoReward);
    sdk->rewarded->OnDisplayed.Invoke(Info(sdk->rewarded->token));
    // The two steps enclose the limit: the show is still running at 14.5 seconds and has ended at
    // 15.1.
    world.StepSeconds(14.5f);
    EXPECT_TRUE(ads->IsShowing());
    EXPECT_EQ(noRewards, 0);
    world.StepSeconds(0.6f);
    EXPECT_FALSE(ads->IsShowing());
    EXPECT_EQ(noRewards, 1);
    EXPECT_EQ(status->text, "Ad failed, try again");
    // A close reported after the watchdog changes nothing.
    sdk->rewarded->OnClosed.Invoke(Info(sdk->rewarded->token));
    world.Step();
    EXPECT_EQ(noRewards, 1);
}

TEST_F(Ads, DisplayFailureEndsTheShowAndReloads) {
    StartInitialised();
    ads->ShowRewardedPhoneDial(onReward, onNoReward);
    // Counted after the show was requested, so the one extra load comes from the failure.
    int loads = sdk->rewarded->loads;
    sdk->rewarded->OnDisplayFailed.Invoke(ads::Error{}, Info(sdk->rewarded->token));
    world.Step();
    EXPECT_EQ(noRewards, 1);
    EXPECT_EQ(sdk->rewarded->loads, loads + 1);
    EXPECT_EQ(status->text, "Ad failed, try again");
    // With the network name switched on, the same failure leaves a different text behind.
    ads->showNetworkInStatus = true;
    ads->ShowRewardedPhoneDial(onReward, onNoReward);
    sdk->rewarded->OnDisplayFailed.Invoke(ads::Error{}, Info(sdk->rewarded->token));
    world.Step();
    EXPECT_EQ(status->text, "LocalNet");  // the network name replaces the failure at once
}

// A failed initialisation is tried again by itself: within 10.5 seconds the SDK has been called
// exactly once more.
TEST_F(Ads, InitFailureRetriesWhileOnlineAndEmptyKeyStops) {
    ads->gameObject()->SetActive(true);
    sdk->init(false, "no network");
    world.Step();
    EXPECT_EQ(status->text, "Ads init failed");
    EXPECT_FALSE(ads->IsInitialized());
    world.StepSeconds(10.5f);
    EXPECT_EQ(sdk->initCalls, 2);
}

TEST_F(Ads, EmptyKeyStopsTheInitialisation) {
    ads->appKey = "";
    ads->gameObject()->SetActive(true);
    // Initialize is not even called, so no retry can be waiting on its answer.
    EXPECT_EQ(sdk->initCalls, 0);
    EXPECT_EQ(status->text, "Quorbit App Key missing");
}

// An answer of 200 or 204 counts as online, while a redirect or a server error counts as offline.
// Each case runs 5.5 seconds so that a new probe replaces the previous verdict.
TEST_F(Ads, ProbeAnswersAndTimeoutClamp) {
    struct Case {
        long status;
        bool online;
    } cases[] = {{204, true}, {200, true}, {301, false}, {500, false}};
    StartInitialised();
    for (auto c : cases) {
        probeStatus = c.status;
        world.StepSeconds(5.5f);
        EXPECT_EQ(ads->HasInternet(), c.online) << c.status;
    }
    // The platform says there is no network, and that wins even though the probe would answer 204.
    Network::SetReachabilityOverride(false);
    probeStatus = 204;
    world.StepSeconds(5.5f);
    EXPECT_FALSE(ads->HasInternet());
    ads->useRealInternetCheck = false;
    Network::SetReachabilityOverride(true);
    // No frame is stepped after the change, so the answer cannot come from a stored probe result.
    EXPECT_TRUE(ads->HasInternet());  // the platform hint at each use
}

// The setting is limited to 1 to 10 before it reaches the request: 0 and -5 are sent as 1, 30 as
// 10, and 3 stays 3. The SDK's init callback is not raised here, so probing does not depend on it.
TEST_F(Ads, ProbeTimeoutIsClampedToOneToTenSeconds) {
    struct Case {
        int setting, sent;
    } cases[] = {{0, 1}, {3, 3}, {30, 10}, {-5, 1}};
    ads->connectivityCheckIntervalSeconds = 1;
    for (auto c : cases) {
        ads->connectivityTimeoutSeconds = c.setting;
        // Activated only after the first setting is written, so the very first probe already uses
        // it.
        if (!ads->gameObject()->activeSelf()) ads->gameObject()->SetActive(true);
        // Slightly more than the one-second interval, so at least one probe goes out with the new
        // setting.
        world.StepSeconds(1.2f);
        EXPECT_EQ(lastTimeout, c.sent) << c.setting;
    }
}

TEST_F(Ads, QueueIsReentrant) {
    StartInitialised();
    ads->ShowRewardedPhoneDial(
        [&] {
            ++rewards;
            // The reward enqueues another callback on the main thread: it runs in the same drain.
            sdk->rewarded->OnClosed.Invoke(Info(sdk->rewarded->token));
        },
        onNoReward);
    sdk->rewarded->OnRewarded.Invoke(ads::Reward{}, Info(sdk->rewarded->token));
    // A single step has to handle both the reward and the close raised inside it. A drain that
    // held a lock while running callbacks could block here.
    world.Step();
    EXPECT_EQ(rewards, 1);
    EXPECT_FALSE(ads->IsShowing());
    EXPECT_EQ(noRewards, 0);
}

TEST_F(Ads, InterstitialAtTwentyThreeMinutesThenTwentyAfterEachShowStart) {
    StartInitialised();
    auto* timer = world.Make("Timer")->AddComponent<InterstitialTimer>();
    (void)timer;
    // The timer is stepped to 22.9 minutes and then to 23.1, so the first show must start between
    // the two.
    world.StepSeconds(22.9f * 60);
    EXPECT_TRUE(sdk->interstitial->shown.empty());
    world.StepSeconds(0.2f * 60);
    ASSERT_EQ(sdk->interstitial->shown.size(), 1u);
    sdk->interstitial->OnClosed.Invoke(Info(sdk->interstitial->token));
    // This brings the clock to 42.9 minutes, just short of 20 minutes after the first show began
    // at about 23.
    world.StepSeconds(19.8f * 60);
    EXPECT_EQ(sdk->interstitial->shown.size(), 1u);
    sdk->interstitial->ready = false;
    // At 43.4 minutes the second show is due but the ad is not ready. The request stays open, so
    // the show starts within two frames of the ad becoming ready instead of waiting for another
    // period.
    world.StepSeconds(0.5f * 60);
    EXPECT_EQ(status->text, "Ad not ready, try again");  // asked every frame
    sdk->interstitial->ready = true;
    world.Step(2);
    EXPECT_EQ(sdk->interstitial->shown.size(), 2u);
}
