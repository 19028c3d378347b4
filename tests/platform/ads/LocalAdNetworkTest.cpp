/*
 * Runs the local ad network as a game would: initialise it, create an ad, load it, show it, and
 * check which callbacks come, in what order and on which thread. Callbacks arrive on the network's
 * own thread and are stored in a Recorder under a mutex, while the test thread blocks in WaitFor
 * until enough of them are there. Most tests run on real time with short latencies, and sleep past
 * the last possible event when they must prove that nothing more comes. Once a test calls
 * AdvanceClock, latencies follow the clock values passed in instead. Initialisation has to succeed
 * before a load can, so tests begin with InitializeAndWait unless they are about its absence or
 * failure.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ads/AdsSystem.h"
#include "platform/ads/LocalAdNetwork.h"
#include "platform/base/Log.h"
#include "platform/scene/Time.h"

using namespace kd;
using namespace kd::ads;
using Clock = std::chrono::steady_clock;

namespace {

// Nine hexadecimal digits, the form IsValidAppKey accepts; the ad unit ids below have the sixteen
// lowercase letters and digits that IsValidAdUnitId asks for. A test that needs a refusal passes
// its own malformed value instead.
constexpr const char* kKey = "1a2b3c4d5";
constexpr const char* kUnit = "kodrava0rw000001";
constexpr const char* kUnit2 = "kodrava0int00001";

// Times short enough for fast tests, long enough to tell apart.
LocalAdNetworkSettings Fast() {
    LocalAdNetworkSettings s;
    // The three times add up to 0.27 s for initialising, loading and showing once, far inside the
    // 3 s that WaitFor allows by default, so a time-out points to a missing callback and not to a
    // slow one.
    s.loadLatencySeconds = 0.05f;
    s.initLatencySeconds = 0.02f;
    s.adLengthSeconds = 0.2f;
    return s;
}

// Records every callback of the ads it is attached to, with its thread and time.
class Recorder {
public:
    // One callback as it was seen: thread is the one that raised it, and at comes from a steady
    // clock, so differences between events are not disturbed by changes of the wall clock.
    struct Event {
        std::string what;
        std::string detail;
        std::thread::id thread;
        Clock::time_point at;
    };

    // Called on the network thread by the attached handlers. The time is read while the lock is
    // held, so the order of the list and the order of the time stamps agree.
    void Add(std::string what, std::string detail = "") {
        std::lock_guard lock(mutex_);
        events_.push_back({std::move(what), std::move(detail), std::this_thread::get_id(), Clock::now()});
        changed_.notify_all();
    }

    // Sets the ad's handlers, replacing earlier ones. A test that wants its own handler for one
    // event must therefore assign it after Attach, and must record that event itself.
    void Attach(Ad& ad) {
        ad.OnLoaded = [this](const AdInfo&) { Add("loaded"); };
        // The detail ends in '#' and the numeric error code, so tests can check the code with
        // ends_with and stay independent of the message's wording.
        ad.OnLoadFailed = [this](const Error& e) { Add("load failed", e.message + "#" + std::to_string(int(e.code))); };
        ad.OnDisplayed = [this](const AdInfo& i) { Add("displayed", i.placementName); };
        ad.OnDisplayFailed = [this](const Error& e, const AdInfo&) {
            Add("display failed", e.message + "#" + std::to_string(int(e.code)));
        };
        ad.OnClosed = [this](const AdInfo& i) { Add("closed", i.placementName); };
        // OnRewarded belongs to RewardedAd alone. For an interstitial the cast gives null and the
        // handler is skipped, so one Attach serves both formats.
        if (auto* rewarded = dynamic_cast<RewardedAd*>(&ad)) {
            rewarded->OnRewarded = [this](const Reward& r, const AdInfo& i) {
                // Gives for example "Reward x1 @FuelPump": reward name, amount and placement in
                // one string to compare.
                Add("rewarded", r.name + " x" + std::to_string(r.amount) + " @" + i.placementName);
            };
        }
    }

    // Waits until at least n events have arrived.
    bool WaitFor(size_t n, double seconds = 3.0) {
        // n counts from the recorder's first event, not from this call: after "loaded" has
        // arrived, waiting for the next event takes n = 2. The predicate is tested before
        // sleeping, so events that came earlier are not missed, and on a time-out its last value
        // is returned, so false means fewer than n.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return events_.size() >= n; });
    }

    std::vector<Event> events() const {
        // Hands out a copy made under the lock, so the caller can walk through it while the
        // network thread goes on adding events.
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& e : events()) out.push_back(e.what);
        return out;
    }

private:
    // Mutable because the const readers must lock it too.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Event> events_;
};

// Initialises the network and waits for the answer.
bool InitializeAndWait(LocalAdNetwork& net, const std::string& key, std::string* error = nullptr,
                       std::thread::id* thread = nullptr) {
    Recorder r;
    net.Initialize(key, [&](bool ok, const std::string& e) {
        // The outputs are written before Add. Add and WaitFor share the recorder's mutex, so once
        // the wait succeeds both values are complete and visible to the test thread.
        if (error) *error = e;
        if (thread) *thread = std::this_thread::get_id();
        r.Add(ok ? "ok" : "failed");
    });
    // No answer in time and a refusal both return false; a caller that must tell them apart looks
    // at the error text.
    if (!r.WaitFor(1)) return false;
    return r.names()[0] == "ok";
}

double SecondsBetween(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace

TEST(LocalAdNetwork, RewardedAdRunsItsCourseOnTheNetworkThread) {
    LocalAdNetwork net(Fast());
    std::thread::id initThread;
    ASSERT_TRUE(InitializeAndWait(net, kKey, nullptr, &initThread));
    // The answer does not come on the calling thread. The id kept here then stands for the network
    // thread, against which the ad's events are compared further down.
    EXPECT_NE(initThread, std::this_thread::get_id());

    auto ad = net.CreateRewarded(kUnit);
    Recorder r;
    r.Attach(*ad);
    ad->Load();
    ASSERT_TRUE(r.WaitFor(1));
    EXPECT_TRUE(ad->IsReady());

    // Closing loads the next one from inside the callback, as a game may do.
    ad->OnClosed = [&](const AdInfo& i) {
        // This handler took the place of the one from Attach, so the close has to be recorded by
        // hand.
        r.Add("closed", i.placementName);
        ad->Load();
    };
    ad->Show("FuelPump");
    EXPECT_FALSE(ad->IsReady());  // used up at once
    // The card is there as soon as Show returns; the test does not have to wait for "displayed"
    // first.
    auto shown = net.shownAd();
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(shown->info.placementName, "FuelPump");
    EXPECT_EQ(shown->info.format, AdFormat::Rewarded);
    EXPECT_GT(shown->secondsRemaining, 0.0f);

    // Five events: the four of the first ad, and the "loaded" that the close handler asked for.
    // Waiting for the fifth also ensures that the close is over before shownAd and IsReady are
    // checked below.
    ASSERT_TRUE(r.WaitFor(5));
    auto events = r.events();
    EXPECT_EQ(r.names(), (std::vector<std::string>{"loaded", "displayed", "rewarded", "closed", "loaded"}));
    EXPECT_EQ(events[2].detail, "Reward x1 @FuelPump");
    EXPECT_EQ(events[3].detail, "FuelPump");
    for (auto& e : events) EXPECT_EQ(e.thread, initThread) << e.what;  // all on the one network thread
    // The ad lasts 0.2 s. The gap is measured between two recorded callbacks, so a "displayed"
    // that is recorded 10 ms late shortens it to 0.19 s; the bound of 0.18 leaves room for that.
    EXPECT_GE(SecondsBetween(events[1].at, events[3].at), 0.18);       // the ad ran its length
    EXPECT_FALSE(net.shownAd().has_value());
    EXPECT_TRUE(ad->IsReady());
}

TEST(LocalAdNetwork, ShowSequenceByFormat) {
    // One row is one run. grants goes into rewardedGrantsReward and matters for the rewarded rows:
    // with it off the ad still closes normally, and just the "rewarded" event is left out.
    struct Case {
        const char* what;
        AdFormat format;
        bool grants;
        std::vector<std::string> events;
    } cases[] = {
        {"interstitial", AdFormat::Interstitial, true, {"loaded", "displayed", "closed"}},
        {"rewarded", AdFormat::Rewarded, true, {"loaded", "displayed", "rewarded", "closed"}},
        {"rewarded, rewards withheld", AdFormat::Rewarded, false, {"loaded", "displayed", "closed"}},
    };
    for (const Case& c : cases) {
        auto s = Fast();
        s.adLengthSeconds = 0.05f;
        s.rewardedGrantsReward = c.grants;
        LocalAdNetwork net(s);
        ASSERT_TRUE(InitializeAndWait(net, kKey));
        // Both branches of the conditional must have the same type, so each pointer is converted
        // to the base class. Attach finds the rewarded side again through its cast.
        std::shared_ptr<Ad> ad = c.format == AdFormat::Rewarded ? std::shared_ptr<Ad>(net.CreateRewarded(kUnit))
                                                                : std::shared_ptr<Ad>(net.CreateInterstitial(kUnit));
        Recorder r;
        r.Attach(*ad);
        ad->Load();
        ASSERT_TRUE(r.WaitFor(1)) << c.what;
        ad->Show("");
        // The result is ignored on purpose: if an event is missing, the comparison below fails and
        // prints the whole list, which says more than a failed wait.
        r.WaitFor(c.events.size());
        Sleep(0.05);  // nothing more follows
        EXPECT_EQ(r.names(), c.events) << c.what;
        EXPECT_EQ(r.events()[1].detail, "DefaultPlacement") << c.what;
    }
}

TEST(LocalAdNetwork, ClosingEarlyGivesNoReward) {
    auto s = Fast();
    // Long enough that CloseEarly, called right after "displayed", still falls within the
    // countdown.
    s.adLengthSeconds = 0.4f;
    LocalAdNetwork net(s);
    ASSERT_TRUE(InitializeAndWait(net, kKey));
    auto ad = net.CreateRewarded(kUnit);
    Recorder r;
    r.Attach(*ad);
    ad->Load();
    ASSERT_TRUE(r.WaitFor(1));
    ad->Show("MetroGate");
    ASSERT_TRUE(r.WaitFor(2));
    EXPECT_TRUE(net.CloseEarly());
    EXPECT_FALSE(net.shownAd().has_value());  // the card goes at once
    // With no card on screen there is nothing to close, which the return value reports.
    EXPECT_FALSE(net.CloseEarly());
    ASSERT_TRUE(r.WaitFor(3));
    Sleep(0.5);  // past the ad's end: still no reward
    EXPECT_EQ(r.names(), (std::vector<std::string>{"loaded", "displayed", "closed"}));
}

TEST(LocalAdNetwork, WithoutAutoCloseTheCardWaitsForItsCloseButton) {
    auto s = Fast();
    s.adLengthSeconds = 0.05f;
    // Splits the end of the countdown from the close: the reward comes when the countdown ends,
    // but the card stays until CloseEarly.
    s.autoClose = false;
    LocalAdNetwork net(s);
    ASSERT_TRUE(InitializeAndWait(net, kKey));
    auto ad = net.CreateRewarded(kUnit);
    Recorder r;
    r.Attach(*ad);
    ad->Load();
    ASSERT_TRUE(r.WaitFor(1));
    ad->Show("PhoneDial");
    ASSERT_TRUE(r.WaitFor(3));
    Sleep(0.05);
    EXPECT_EQ(r.names(), (std::vector<std::string>{"loaded", "displayed", "rewarded"}));
    auto shown = net.shownAd();
    ASSERT_TRUE(shown.has_value());
    // The card is still up after its 0.05 s, with the countdown marked as done and the time left
    // held at exactly zero instead of going negative.
    EXPECT_TRUE(shown->countdownDone);
    EXPECT_EQ(shown->secondsRemaining, 0.0f);
    EXPECT_TRUE(net.CloseEarly());
    ASSERT_TRUE(r.WaitFor(4));
    EXPECT_EQ(r.names().back(), "closed");
}

TEST(LocalAdNetwork, LoadAndShowFailures) {
    // What a load that fails leads to: Show finds no ad and reports a failure as well, so both
    // calls get an answer.
    const std::vector<std::string> kBothFail = {"load failed", "display failed"};
    struct Case {
        const char* what;
        float fill;
        float displayFailure;
        bool initialise;
        const char* unit;
        std::vector<std::string> events;  // after Load, then Show
        // Compared with the Show failure alone. A failed load leaves NotReady behind, but on a
        // network that was not initialised Show reports NotInitialized instead.
        int code;                         // of the last event
    } cases[] = {
        {"no fill", 0.0f, 0.0f, true, kUnit, kBothFail, int(ErrorCode::NotReady)},
        {"bad ad unit id", 1.0f, 0.0f, true, "Kodrava-Rewarded", kBothFail, int(ErrorCode::NotReady)},
        {"not initialised", 1.0f, 0.0f, false, kUnit, kBothFail, int(ErrorCode::NotInitialized)},
        {"display fails", 1.0f, 1.0f, true, kUnit, {"loaded", "display failed"}, int(ErrorCode::DisplayFailed)},
    };
    for (const Case& c : cases) {
        auto s = Fast();
        s.fillRate = c.fill;
        s.displayFailureProbability = c.displayFailure;
        LocalAdNetwork net(s);
        // The "not initialised" row goes straight to Load, which must still answer with a failure
        // and not stay silent.
        if (c.initialise) {
            ASSERT_TRUE(InitializeAndWait(net, kKey));
        }
        auto ad = net.CreateRewarded(c.unit);
        Recorder r;
        r.Attach(*ad);
        ad->Load();
        ASSERT_TRUE(r.WaitFor(1)) << c.what;
        ad->Show("FuelPump");
        ASSERT_TRUE(r.WaitFor(2)) << c.what;
        Sleep(0.25);  // longer than an ad: nothing else arrives
        EXPECT_EQ(r.names(), c.events) << c.what;
        // The '#' is part of the match, so a code of 2 cannot pass for 12.
        EXPECT_TRUE(r.events().back().detail.ends_with("#" + std::to_string(c.code))) << r.events().back().detail;
        // Holds for the "display fails" row too: its load succeeded, but the failed display used
        // the ad up. Compare OnlyOneAdOnScreen, where a refused show leaves the ad ready.
        EXPECT_FALSE(ad->IsReady()) << c.what;
        EXPECT_FALSE(net.shownAd().has_value()) << c.what;
    }
}

TEST(LocalAdNetwork, LoadFailureNamesTheBadAdUnit) {
    LocalAdNetwork net(Fast());
    ASSERT_TRUE(InitializeAndWait(net, kKey));
    auto ad = net.CreateInterstitial("short1");
    Recorder r;
    r.Attach(*ad);
    ad->Load();
    ASSERT_TRUE(r.WaitFor(1));
    std::string detail = r.events()[0].detail;
    // Six characters are too few for an ad unit id. The message has to quote the id, so that a log
    // line tells which of several ads is set up wrongly.
    EXPECT_NE(detail.find("short1"), std::string::npos) << detail;
    EXPECT_TRUE(detail.ends_with("#" + std::to_string(int(ErrorCode::InvalidAdUnitId)))) << detail;
}

TEST(LocalAdNetwork, OnlyOneAdOnScreen) {
    auto s = Fast();
    // The first ad must still be on screen when the second is shown, so it runs a little longer
    // than usual.
    s.adLengthSeconds = 0.3f;
    LocalAdNetwork net(s);
    ASSERT_TRUE(InitializeAndWait(net, kKey));
    auto first = net.CreateInterstitial(kUnit2);
    auto second = net.CreateRewarded(kUnit);
    Recorder r1, r2;
    r1.Attach(*first);
    r2.Attach(*second);
    first->Load();
    second->Load();
    ASSERT_TRUE(r1.WaitFor(1) && r2.WaitFor(1));
    first->Show("TimedInterstitial");
    second->Show("FuelPump");
    // The second recorder holds "loaded" and then the refusal, whose detail carries the
    // ShowInProgress code.
    ASSERT_TRUE(r2.WaitFor(2));
    EXPECT_TRUE(r2.events()[1].detail.ends_with("#" + std::to_string(int(ErrorCode::ShowInProgress))));
    EXPECT_TRUE(second->IsReady());  // a refused show keeps the ad
}

TEST(LocalAdNetwork, LatencyIsRespected) {
    auto s = Fast();
    s.initLatencySeconds = 0.25f;
    s.loadLatencySeconds = 0.3f;
    LocalAdNetwork net(s);
    auto start = Clock::now();
    ASSERT_TRUE(InitializeAndWait(net, kKey));
    double init = SecondsBetween(start, Clock::now());
    // The lower bounds sit 10 ms under the set latencies to allow for timer rounding. The upper
    // bound of 1 s is loose enough for a busy machine, yet catches a wait that goes on far too
    // long.
    EXPECT_GE(init, 0.24);
    EXPECT_LT(init, 1.0);

    auto ad = net.CreateInterstitial(kUnit2);
    Recorder r;
    r.Attach(*ad);
    start = Clock::now();
    ad->Load();
    ad->Load();  // ignored while pending: one answer
    ASSERT_TRUE(r.WaitFor(1));
    // Uses the time stored with the event, so a delay in waking this thread is not counted as load
    // time.
    double load = SecondsBetween(start, r.events()[0].at);
    EXPECT_GE(load, 0.29);
    EXPECT_LT(load, 1.0);
    // Longer than the 0.3 s latency, so an answer to the second Load would have arrived by now.
    Sleep(0.35);
    EXPECT_EQ(r.names().size(), 1u);
}

TEST(LocalAdNetwork, KeysAndAdUnitIdsAreValidated) {
    // The rows pin down both forms from each side. An app key is nine hexadecimal digits in either
    // case: eight, ten or a 'g' fail. An ad unit id is sixteen lowercase letters or digits:
    // fifteen, seventeen, capitals, a hyphen or a space fail. As the lengths differ, no string can
    // be both.
    struct Case {
        const char* value;
        bool key;
        bool unit;
    } cases[] = {
        {"1a2b3c4d5", true, false},          {"ABCDEF012", true, false},         {"12345678", false, false},
        {"1234567890", false, false},        {"12345678g", false, false},        {"", false, false},
        {"abcdefgh12345678", false, true},   {"ABCDEFGH12345678", false, false}, {"abcdefgh1234567", false, false},
        {"abcdefgh123456789", false, false}, {"abcdefgh-2345678", false, false}, {"abcdefgh 2345678", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AdsSdk::IsValidAppKey(c.value), c.key) << c.value;
        EXPECT_EQ(AdsSdk::IsValidAdUnitId(c.value), c.unit) << c.value;
    }
}

TEST(LocalAdNetwork, BadAppKeyFailsInitialisation) {
    // The last key is a well-formed one with a line break added. It must be refused, and the line
    // break must not reach the error text, where it would split a log line.
    for (const char* key : {"", "12345", "zzzzzzzzz", "1a2b3c4d5\n"}) {
        LocalAdNetwork net(Fast());
        std::string error;
        std::thread::id thread;
        EXPECT_FALSE(InitializeAndWait(net, key, &error, &thread)) << key;
        EXPECT_NE(error.find("app key"), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "control character in the error text";
        // A refusal comes on another thread just as a success does, so callers need one way of
        // handling both.
        EXPECT_NE(thread, std::this_thread::get_id());
        EXPECT_FALSE(net.isInitialized());
    }
}

TEST(LocalAdNetwork, FirstInitialisationsFailAsSet) {
    auto s = Fast();
    // Attempts one and two fail although the key is good, and the third succeeds. This lets a
    // game's retry logic be tried out.
    s.initFailures = 2;
    LocalAdNetwork net(s);
    std::string error;
    EXPECT_FALSE(InitializeAndWait(net, kKey, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(InitializeAndWait(net, kKey));
    // error still holds the text of the first failure, so the check that it is empty shows that
    // success passes an empty string.
    EXPECT_TRUE(InitializeAndWait(net, kKey, &error));
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(net.isInitialized());
}

TEST(LocalAdNetwork, DestroyStopsEverythingPending) {
    auto s = Fast();
    s.loadLatencySeconds = 0.1f;
    LocalAdNetwork net(s);
    ASSERT_TRUE(InitializeAndWait(net, kKey));

    // During a pending load.
    auto loading = net.CreateRewarded(kUnit);
    Recorder r1;
    r1.Attach(*loading);
    loading->Load();
    loading->Destroy();
    loading->Load();  // does nothing once destroyed
    loading->Show("FuelPump");

    // During a show: no reward, no close, the card goes.
    s.loadLatencySeconds = 0.0f;
    // Settings can change while the network runs: the next load uses the new latency.
    net.SetSettings(s);
    auto showing = net.CreateRewarded(kUnit);
    Recorder r2;
    r2.Attach(*showing);
    showing->Load();
    ASSERT_TRUE(r2.WaitFor(1));
    showing->Show("FuelPump");
    showing->Destroy();
    EXPECT_FALSE(net.shownAd().has_value());
    // The count is one or two, depending on whether the network thread got to "displayed" before
    // Destroy. What matters is that it stays the same afterwards.
    size_t seen = r2.events().size();  // "displayed" may have been raised before Destroy returned

    // Dropped without Destroy while a load is pending.
    s.loadLatencySeconds = 0.1f;
    net.SetSettings(s);
    Recorder r3;
    {
        // The test's own pointer goes at the end of this block, some 0.1 s before the load is due.
        auto dropped = net.CreateInterstitial(kUnit2);
        r3.Attach(*dropped);
        dropped->Load();
    }

    // Covers the 0.2 s show and both 0.1 s loads, so any callback that had survived would be
    // recorded by now.
    Sleep(0.35);
    EXPECT_TRUE(r1.names().empty());
    EXPECT_EQ(r2.events().size(), seen);
    EXPECT_TRUE(r3.names().empty());
    EXPECT_FALSE(loading->IsReady());
}

TEST(LocalAdNetwork, DestroyFromItsOwnCallback) {
    auto s = Fast();
    s.adLengthSeconds = 0.02f;
    LocalAdNetwork net(s);
    ASSERT_TRUE(InitializeAndWait(net, kKey));
    auto ad = net.CreateRewarded(kUnit);
    Recorder r;
    r.Attach(*ad);
    ad->OnRewarded = [&](const Reward&, const AdInfo&) {
        r.Add("rewarded");
        ad->Destroy();  // must not wait for itself; the close that would follow is dropped
    };
    ad->Load();
    ASSERT_TRUE(r.WaitFor(1));
    ad->Show("FuelPump");
    ASSERT_TRUE(r.WaitFor(3));
    // Five times the ad's length, so a close that was merely late would still show up.
    Sleep(0.1);
    EXPECT_EQ(r.names(), (std::vector<std::string>{"loaded", "displayed", "rewarded"}));
}

TEST(LocalAdNetwork, ShutdownJoinsPromptlyAndSilencesEverything) {
    auto s = Fast();
    auto net = std::make_unique<LocalAdNetwork>(s);
    ASSERT_TRUE(InitializeAndWait(*net, kKey));
    // The first initialisation ran with short times. From here on an Initialize and a Load both
    // wait for 10 s, so the shutdown has to interrupt them instead of sitting them out.
    s.loadLatencySeconds = 10.0f;
    s.initLatencySeconds = 10.0f;
    net->SetSettings(s);
    Recorder r;
    net->Initialize(kKey, [&](bool, const std::string&) { r.Add("init"); });
    auto ad = net->CreateRewarded(kUnit);
    r.Attach(*ad);
    ad->Load();
    auto start = Clock::now();
    net.reset();  // shuts down
    EXPECT_LT(SecondsBetween(start, Clock::now()), 0.5);
    // The ad object outlives its network. Its methods must then do nothing, and IsReady must say
    // no.
    ad->Load();
    ad->Show("FuelPump");
    ad->Destroy();
    EXPECT_FALSE(ad->IsReady());
    EXPECT_TRUE(r.names().empty());
}

TEST(LocalAdNetwork, SameSeedSameFills) {
    auto outcomes = [](uint32_t seed) {
        auto s = Fast();
        s.fillRate = 0.5f;
        s.loadLatencySeconds = 0.0f;
        s.initLatencySeconds = 0.0f;
        s.seed = seed;
        LocalAdNetwork net(s);
        EXPECT_TRUE(InitializeAndWait(net, kKey));
        auto ad = net.CreateInterstitial(kUnit2);
        Recorder r;
        r.Attach(*ad);
        std::string pattern;
        // Writes 24 answers as a string, 'F' for a fill and '-' for none. No ad is shown, so each
        // round adds exactly one event and round i waits for i + 1.
        for (size_t i = 0; i < 24; ++i) {
            ad->Load();
            EXPECT_TRUE(r.WaitFor(i + 1));
            bool filled = r.names().back() == "loaded";
            pattern += filled ? 'F' : '-';
            if (filled) {  // spend the ad so the next load asks again
                ad->Destroy();
                ad = net.CreateInterstitial(kUnit2);
                r.Attach(*ad);
            }
        }
        return pattern;
    };
    std::string a = outcomes(7);
    EXPECT_EQ(a, outcomes(7));
    // Equal strings alone would also come from a network that ignores its seed. A second seed, and
    // the checks that both outcomes occur, rule that out.
    EXPECT_NE(a, outcomes(8));
    EXPECT_NE(a.find('F'), std::string::npos);
    EXPECT_NE(a.find('-'), std::string::npos);
}

TEST(LocalAdNetwork, OutOfRangeSettingsAreClamped) {
    LocalAdNetworkSettings s;
    s.fillRate = 3.0f;
    // NaN compares false with everything, so a plain min and max could let it through; it has to
    // come out as zero. The other values go to the nearest end of their range: 3 to 1, and the
    // negative ones to 0.
    s.displayFailureProbability = std::nanf("");
    s.loadLatencySeconds = -1.0f;
    s.adLengthSeconds = std::nanf("");
    s.initFailures = -4;
    LocalAdNetwork net(s);
    auto got = net.settings();
    EXPECT_EQ(got.fillRate, 1.0f);
    EXPECT_EQ(got.displayFailureProbability, 0.0f);
    EXPECT_EQ(got.loadLatencySeconds, 0.0f);
    EXPECT_EQ(got.adLengthSeconds, 0.0f);
    EXPECT_EQ(got.initFailures, 0);
}

TEST(LocalAdNetwork, TestSuiteAndDebugSwitchOnlyLog) {
    std::vector<std::string> lines;
    auto previous = Log::SetSink([&](LogLevel, std::string_view line) { lines.emplace_back(line); });
    {
        // The network lives in its own block so that it is gone, along with its thread, before the
        // old sink returns and lines is read.
        LocalAdNetwork net(Fast());
        net.SetAdaptersDebug(true);
        EXPECT_TRUE(net.adaptersDebug());
        auto ad = net.CreateRewarded(kUnit);
        auto bad = net.CreateInterstitial("nope");
        net.LaunchTestSuite();
    }
    Log::SetSink(std::move(previous));
    std::string all;
    for (auto& l : lines) all += l + "\n";
    EXPECT_NE(all.find("adapters debug on"), std::string::npos) << all;
    EXPECT_NE(all.find(std::string("Rewarded ") + kUnit + ": not loaded"), std::string::npos) << all;
    EXPECT_NE(all.find("Interstitial nope: invalid ad unit id"), std::string::npos) << all;
}

TEST(AdsSystem, InstallsTheNetworkForTheRunAndShutsItDown) {
    Recorder r;
    // Declared outside the block, so that the ad and its recorder are still there after the system
    // and its network are gone.
    std::shared_ptr<RewardedAd> ad;
    {
        auto s = Fast();
        s.loadLatencySeconds = 0.3f;
        AdsSystem system(s);
        ASSERT_EQ(AdsSdk::Current().get(), &system.network());
        // The system hands the network the engine's clock: nothing answers until it moves on.
        Recorder init;
        system.network().Initialize(kKey, [&](bool ok, const std::string&) { init.Add(ok ? "ok" : "failed"); });
        // The initialisation latency is 0.02 s, so on real time the answer would be here well
        // within this 0.1 s.
        EXPECT_FALSE(init.WaitFor(1, 0.1));
        // Moves 0.05 s on, past the 0.02 s latency. The call returns after the callback has run,
        // so the names can be compared without waiting.
        system.network().AdvanceClock(Time::unscaledTimeAsDouble() + 0.05);
        ASSERT_EQ(init.names(), std::vector<std::string>{"ok"});
        ad = AdsSdk::Current()->CreateRewarded(kUnit);
        r.Attach(*ad);
        ad->Load();
    }
    EXPECT_EQ(AdsSdk::Current(), nullptr);
    Sleep(0.4);
    EXPECT_TRUE(r.names().empty());  // the pending load died with the network
    ad->Load();                      // a kept ad object is harmless
    EXPECT_FALSE(ad->IsReady());
}

// Driven by the game's clock, latencies and ad lengths are game seconds: nothing happens while
// the clock stands (whatever the real time), and each AdvanceClock returns with every callback
// due by then raised, on the network's thread, each of the show carrying the show's token.
TEST(LocalAdNetwork, OnTheGameClockLatenciesAndAdLengthsAreGameSeconds) {
    LocalAdNetworkSettings s;
    s.initLatencySeconds = 0.2f;
    s.loadLatencySeconds = 0.25f;
    s.adLengthSeconds = 5.0f;
    LocalAdNetwork net(s);
    // Puts the network on the game's clock before Initialize, so the latency counts from 100.0 and
    // the answer is due at 100.2: not yet at 100.1, but there at 100.21.
    net.AdvanceClock(100.0);
    Recorder r;
    std::thread::id netThread;
    net.Initialize(kKey, [&](bool ok, const std::string&) {
        netThread = std::this_thread::get_id();
        r.Add(ok ? "ok" : "failed");
    });
    Sleep(0.3);  // real time alone moves nothing
    net.AdvanceClock(100.1);
    EXPECT_TRUE(r.names().empty());
    net.AdvanceClock(100.21);
    ASSERT_EQ(r.names(), std::vector<std::string>{"ok"});
    EXPECT_NE(netThread, std::this_thread::get_id());

    auto ad = net.CreateRewarded(kUnit);
    std::vector<uint64_t> tokens;
    // The handlers push tokens on the network thread while the test thread reads them at the end,
    // hence a lock of their own.
    std::mutex tokenLock;
    r.Attach(*ad);
    auto keep = [&](const AdInfo& i) {
        std::lock_guard lock(tokenLock);
        tokens.push_back(i.showId);
    };
    ad->OnDisplayed = [&](const AdInfo& i) {
        keep(i);
        r.Add("displayed");
    };
    ad->OnRewarded = [&](const Reward&, const AdInfo& i) {
        keep(i);
        r.Add("rewarded");
    };
    ad->OnClosed = [&](const AdInfo& i) {
        keep(i);
        r.Add("closed");
    };
    ad->Load();
    // Load was called with the clock at 100.21, so it is due at 100.46. This step stops just short
    // of it and the next one passes it.
    net.AdvanceClock(100.45);
    EXPECT_EQ(r.names().size(), 1u);
    net.AdvanceClock(100.5);
    ASSERT_EQ(r.names().back(), "loaded");

    uint64_t token = ad->Show("FuelPump");
    EXPECT_NE(token, 0u);
    // Advancing to the same time still raises what is due at that moment, here "displayed".
    net.AdvanceClock(100.5);
    EXPECT_EQ(r.names().back(), "displayed");
    ASSERT_TRUE(net.shownAd().has_value());
    EXPECT_NEAR(net.shownAd()->secondsRemaining, 5.0f, 1e-3f);
    // The show began at 100.5 and ends at 105.5, which leaves 0.05 s. The step to 105.51 then
    // raises reward and close in the same call.
    net.AdvanceClock(105.45);
    EXPECT_NEAR(net.shownAd()->secondsRemaining, 0.05f, 1e-3f);
    EXPECT_EQ(r.names().back(), "displayed");
    net.AdvanceClock(105.51);
    EXPECT_EQ(r.names(), (std::vector<std::string>{"ok", "loaded", "displayed", "rewarded", "closed"}));
    EXPECT_FALSE(net.shownAd().has_value());
    for (auto& e : r.events()) EXPECT_EQ(e.thread, netThread) << e.what;
    std::lock_guard lock(tokenLock);
    EXPECT_EQ(tokens, (std::vector<uint64_t>{token, token, token}));
    EXPECT_NE(ad->Show("FuelPump"), token);  // not loaded: fails, with a token of its own
}
