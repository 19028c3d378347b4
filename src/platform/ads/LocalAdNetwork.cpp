/*
 * Simulates an ad network inside the process: initialisation, loads and shows become timed tasks
 * in one ordered map, and a single worker thread runs them and raises the callbacks. The public
 * class and the ad objects forward to a shared Core, which keeps one slot per ad, at most one
 * showing ad and the clock under one mutex; callbacks run outside it. Time follows the steady
 * clock until the first AdvanceClock, which from then on is the only thing that moves it. Shutdown
 * drops what is pending and ends the worker.
 */
#include "platform/ads/LocalAdNetwork.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/base/Log.h"
#include "platform/base/Random.h"

namespace kd::ads {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDefaultPlacement = "DefaultPlacement";

// NaN is caught first because std::clamp would hand it back unchanged; a NaN latency thus means no
// delay.
float Clamped(float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

// Settings pass through here both at construction and in SetSettings, so the core can rely on
// probabilities from 0 to 1 and times from 0 to 3600 s.
LocalAdNetworkSettings Sanitized(LocalAdNetworkSettings s) {
    constexpr float kHour = 3600.0f;
    s.fillRate = Clamped(s.fillRate, 0.0f, 1.0f);
    s.displayFailureProbability = Clamped(s.displayFailureProbability, 0.0f, 1.0f);
    s.loadLatencySeconds = Clamped(s.loadLatencySeconds, 0.0f, kHour);
    s.initLatencySeconds = Clamped(s.initLatencySeconds, 0.0f, kHour);
    s.adLengthSeconds = Clamped(s.adLengthSeconds, 0.0f, kHour);
    s.initFailures = std::max(s.initFailures, 0);
    return s;
}

// The cast truncates to whole clock ticks, so a wait may end a fraction early; Run checks the due
// time again and waits once more.
Clock::duration Seconds(double s) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

// Shared by the network object, the ad objects and the worker thread, so it lives until the last
// of them lets go.
struct LocalAdNetwork::Core : std::enable_shared_from_this<LocalAdNetwork::Core> {
    // Through adId, Destroy finds the pending tasks of one ad and leaves the others queued.
    struct Task {
        uint64_t adId = 0;  // 0: not about an ad
        std::function<void()> run;
    };
    // The ad is held weakly because it owns a reference to the core, and a strong one here would
    // keep both alive for ever. At most one of loading and ready is true, since Load refuses to
    // start while either is set.
    struct Slot {
        AdFormat format = AdFormat::Interstitial;
        std::string adUnitId;
        bool validId = false;
        std::weak_ptr<Ad> ad;
        bool loading = false;
        bool ready = false;
        bool destroyed = false;
    };
    // With autoClose off the entry outlives its countdown: countdownDone turns true and the ad
    // stays up until CloseEarly, Destroy or Shutdown removes it.
    struct Showing {
        uint64_t showId = 0;
        uint64_t adId = 0;
        AdInfo info;
        float lengthSeconds = 0;
        double end = 0;  // on the network's clock
        bool countdownDone = false;
    };

    // Members initialise in order of declaration, so settings must stay declared before random,
    // which takes its seed from it.
    explicit Core(LocalAdNetworkSettings s) : settings(Sanitized(std::move(s))), random(settings.seed) {}

    // The network's clock in seconds: the steady clock since start until the game drives it
    // (AdvanceClock), then the game's clock. mutex held.
    double NowLocked() const {
        if (driven) return drivenNow;
        return std::chrono::duration<double>(Clock::now() - origin).count();
    }

    // True when the first task is due by the clock. mutex held.
    bool DueLocked() const { return !tasks.empty() && tasks.begin()->first.first <= NowLocked(); }

    void AdvanceClock(double now) {
        std::unique_lock lock(mutex);
        if (!driven) {
            // Requests made on the steady clock keep the time they had left.
            double steadyNow = NowLocked();
            // Map keys cannot change in place, so the tasks are rebuilt under shifted ones. A task
            // due at 5 when the steady clock reads 3 becomes due at 102 if now is 100; the
            // sequence number is kept, so ties still run in posting order.
            std::map<std::pair<double, uint64_t>, Task> moved;
            for (auto& [key, task] : tasks)
                moved.emplace(std::make_pair(key.first - steadyNow + now, key.second), std::move(task));
            tasks.swap(moved);
            if (showing) showing->end = showing->end - steadyNow + now;
            driven = true;
            drivenNow = now;
        }
        // A value below the last one is ignored, so a task that was due stays due.
        drivenNow = std::max(drivenNow, now);
        wake.notify_all();
        // Every callback due by now has been raised before the frame goes on, so a frame always
        // sees the same callbacks for the same clock. Not from our own thread (it would wait on
        // itself).
        if (std::this_thread::get_id() == threadId) return;
        // Both conditions are needed: the worker takes a task out of the map before running it, so
        // a map without due tasks does not mean the last callback has returned. Zero-delay tasks
        // posted by those callbacks are waited for too. A callback that blocks on the calling
        // thread would hang here.
        taskDone.wait(lock, [&] { return stopping || (!DueLocked() && !runningTask); });
    }

    void Start() {
        std::lock_guard lock(mutex);
        // The thread owns a reference to the core. shared_from_this needs an existing owner, so
        // this cannot move into Core's constructor. Run begins by taking the mutex held here, so
        // no callback can run before threadId is set.
        thread = std::thread([self = shared_from_this()] { self->Run(); });
        threadId = thread.get_id();
    }

    void Run() {
        std::unique_lock lock(mutex);
        // Each wait returns to this test, since the tasks, the clock mode and stopping may all
        // have changed while the mutex was free.
        while (!stopping) {
            if (tasks.empty()) {
                wake.wait(lock);
                continue;
            }
            auto it = tasks.begin();
            double due = it->first.first;  // a copy: the task may be erased while we wait
            if (due > NowLocked()) {
                // Driven by the game, only AdvanceClock moves time on.
                if (driven) {
                    taskDone.notify_all();
                    wake.wait(lock);
                } else {
                    // The deadline is absolute, so an early wake does not stretch it. A new task
                    // or the switch to the game's clock also ends this wait, through wake.
                    wake.wait_until(lock, origin + Seconds(due));
                }
                continue;
            }
            // Taken out of the map before the unlock, so Destroy cannot erase a function while it
            // runs; it sees runningAdId instead and waits.
            Task task = std::move(it->second);
            tasks.erase(it);
            runningAdId = task.adId;
            runningTask = true;
            lock.unlock();
            task.run();
            task.run = nullptr;  // whatever it captured goes away outside the lock
            lock.lock();
            runningAdId = 0;
            runningTask = false;
            taskDone.notify_all();
        }
    }

    void Shutdown() {
        // Declared outside the block so that the dropped functions are destroyed after the unlock.
        // An init callback may hold the last reference to an ad, whose destructor takes the mutex
        // again in Forget.
        std::map<std::pair<double, uint64_t>, Task> dropped;
        {
            std::lock_guard lock(mutex);
            // Not reset anywhere: later posts are discarded, so a request that is still pending,
            // an Initialize included, gets no callback.
            stopping = true;
            dropped.swap(tasks);
            showing.reset();
        }
        wake.notify_all();
        taskDone.notify_all();
        if (std::this_thread::get_id() == threadId) {
            // Asked from one of our own callbacks: the loop ends after it; the thread keeps the
            // core alive until then.
            std::unique_lock join(joinMutex, std::try_to_lock);
            if (join && thread.joinable()) thread.detach();
            return;
        }
        // A second caller waits here and then finds the thread no longer joinable, so an explicit
        // Shutdown followed by the destructor joins only once.
        std::lock_guard join(joinMutex);
        if (thread.joinable()) thread.join();
    }

    // mutex held.
    void PostLocked(float delaySeconds, uint64_t adId, std::function<void()> run) {
        if (stopping) return;
        // Keys sort by due time and then by posting order, so OnDisplayed still comes before the
        // end of the show when the ad length is 0.
        tasks.emplace(std::make_pair(NowLocked() + static_cast<double>(delaySeconds), nextSeq++),
                      Task{adId, std::move(run)});
        // Waking one thread is enough, as only the worker waits on wake.
        wake.notify_one();
    }

    // A uniform draw in [0, 1). mutex held.
    double DrawLocked() { return static_cast<double>(random.NextU32()) / 4294967296.0; }

    // mutex held.
    AdInfo InfoLocked(const Slot& slot, const std::string& placement) const {
        // Leaves showId at 0, which load events keep and Show overwrites with its token.
        return AdInfo{slot.format, settings.networkName, std::string("Local") + ToString(slot.format), slot.adUnitId,
                      placement};
    }

    // The ad object when it still wants callbacks.
    std::shared_ptr<Ad> Alive(uint64_t adId) {
        // The caller gets a strong reference, which keeps the ad alive through the callback raised
        // after this lock is released.
        std::lock_guard lock(mutex);
        auto it = slots.find(adId);
        if (stopping || it == slots.end() || it->second.destroyed) return nullptr;
        return it->second.ad.lock();
    }

    // A bad key is answered by a task too, only without the latency, so the outcome comes from the
    // worker and not from inside this call.
    void Initialize(const std::string& appKey, InitCallback callback) {
        bool valid = AdsSdk::IsValidAppKey(appKey);
        std::string problem;
        if (appKey.empty()) {
            problem = "app key is empty";
        } else if (!valid) {
            problem = fmt::format("invalid app key '{}': expected 9 hexadecimal digits", AdsSdk::Printable(appKey));
        }
        std::lock_guard lock(mutex);
        // A plain this is enough, because the worker that runs the task owns a reference to the
        // core; a shared one stored in the core's own map would form a cycle.
        PostLocked(valid ? settings.initLatencySeconds : 0.0f, 0, [this, problem, callback = std::move(callback)] {
            bool ok = false;
            std::string error = problem;
            if (error.empty()) {
                std::lock_guard inner(mutex);
                // Only well-formed keys count as attempts: with initFailures at 2 the first two
                // are refused and the third succeeds.
                ++initAttempts;
                if (initAttempts <= settings.initFailures) {
                    error = fmt::format("the network refused the initialisation (failure {} of the first {})",
                                        initAttempts, settings.initFailures);
                } else {
                    initialized = true;
                    ok = true;
                }
            }
            // Called after the inner lock has ended, so the callback may create or load ads at
            // once.
            if (callback) callback(ok, error);
        });
    }

    // Defined after LocalAd, which it makes and which needs Core to be complete.
    template <typename AdT>
    std::shared_ptr<AdT> Create(AdFormat format, const std::string& adUnitId);

    void Load(uint64_t adId) {
        std::lock_guard lock(mutex);
        auto it = slots.find(adId);
        if (stopping || it == slots.end() || it->second.destroyed) return;
        Slot& slot = it->second;
        if (slot.loading || slot.ready) return;
        slot.loading = true;
        // A load that looks bound to fail skips the latency. This only picks the delay; FinishLoad
        // tests both conditions again when the task runs.
        float delay = slot.validId && initialized ? settings.loadLatencySeconds : 0.0f;
        PostLocked(delay, adId, [this, adId] { FinishLoad(adId); });
    }

    void FinishLoad(uint64_t adId) {
        std::optional<Error> error;
        AdInfo info;
        // Declared outside the block: if this becomes the last reference, the ad's destructor
        // calls Forget, which takes the mutex.
        std::shared_ptr<Ad> ad;
        {
            std::lock_guard lock(mutex);
            auto it = slots.find(adId);
            if (stopping || it == slots.end() || it->second.destroyed) return;
            Slot& slot = it->second;
            slot.loading = false;
            // The random draw comes last, so loads that fail on the id or the initialisation do
            // not use up a number of the seeded sequence. Draws are below 1, so a fillRate of 1
            // always fills and 0 never does.
            if (!slot.validId) {
                error = Error{ErrorCode::InvalidAdUnitId,
                              fmt::format("invalid ad unit id '{}': expected 16 lower-case letters and digits",
                                          AdsSdk::Printable(slot.adUnitId))};
            } else if (!initialized) {
                error = Error{ErrorCode::NotInitialized, "load before the SDK was initialised"};
            } else if (DrawLocked() >= settings.fillRate) {
                error = Error{ErrorCode::NoFill, "no fill"};
            } else {
                slot.ready = true;
            }
            info = InfoLocked(slot, "");
            ad = slot.ad.lock();
        }
        if (!ad) return;
        if (error) {
            ad->OnLoadFailed.Invoke(*error);
        } else {
            ad->OnLoaded.Invoke(info);
        }
    }

    bool IsReady(uint64_t adId) const {
        std::lock_guard lock(mutex);
        auto it = slots.find(adId);
        return it != slots.end() && !it->second.destroyed && !stopping && it->second.ready;
    }

    // Decided at once (the ad is no longer ready, the card is up); the callbacks follow on the thread.
    uint64_t Show(uint64_t adId, const std::string& placementName) {
        std::lock_guard lock(mutex);
        // Every call gets its token, also one that fails or comes after Destroy.
        uint64_t showId = nextShowId++;
        auto it = slots.find(adId);
        // The caller still gets its token here, but no callback will follow.
        if (stopping || it == slots.end() || it->second.destroyed) return showId;
        Slot& slot = it->second;
        AdInfo info = InfoLocked(slot, placementName.empty() ? kDefaultPlacement : placementName);
        info.showId = showId;
        std::optional<Error> error;
        // The first failing check decides: an ad that is not loaded reports NotReady even while
        // another is on screen. These three failures leave slot.ready as it was, so a loaded ad
        // refused with ShowInProgress can be shown later without a new load.
        if (!initialized) {
            error = Error{ErrorCode::NotInitialized, "show before the SDK was initialised"};
        } else if (!slot.ready) {
            error = Error{ErrorCode::NotReady, "no ad loaded for this ad unit"};
        } else if (showing) {
            error = Error{ErrorCode::ShowInProgress, "another ad is on screen"};
        } else {
            // Cleared before the draw, so a failed display uses up the ad as well.
            slot.ready = false;
            if (DrawLocked() < settings.displayFailureProbability) {
                error = Error{ErrorCode::DisplayFailed, "the ad could not be displayed"};
            } else {
                showing = Showing{showId,
                                  adId,
                                  info,
                                  settings.adLengthSeconds,
                                  NowLocked() + static_cast<double>(settings.adLengthSeconds),
                                  false};
            }
        }
        // Success and failure both go through the worker, so neither handler runs inside Show. The
        // outcome is captured by value, as the showing ad may have changed by then.
        PostLocked(0.0f, adId, [this, adId, error, info] {
            auto ad = Alive(adId);
            if (!ad) return;
            if (error) {
                ad->OnDisplayFailed.Invoke(*error, info);
            } else {
                ad->OnDisplayed.Invoke(info);
            }
        });
        // Posted under the ad's id, so Destroy removes it with the ad's other tasks. CloseEarly
        // leaves it queued, and EndShow then finds that the token no longer matches.
        if (!error) PostLocked(settings.adLengthSeconds, adId, [this, showId] { EndShow(showId); });
        return showId;
    }

    void EndShow(uint64_t showId) {
        AdInfo info;
        uint64_t adId = 0;
        bool grant = false;
        bool close = false;
        Reward reward;
        {
            std::lock_guard lock(mutex);
            // If show 7 is closed early and show 8 starts before the countdown of 7 runs out, the
            // late task for 7 must not end 8.
            if (!showing || showing->showId != showId) return;  // closed early or destroyed
            showing->countdownDone = true;
            info = showing->info;
            adId = showing->adId;
            grant = info.format == AdFormat::Rewarded && settings.rewardedGrantsReward;
            reward = settings.reward;
            close = settings.autoClose;
            // Taken down before the callbacks run, so a reward or close handler can already show
            // another ad.
            if (close) showing.reset();
        }
        if (grant) {
            auto ad = Alive(adId);
            if (!ad) return;
            // The downcast relies on the slot's format: only CreateRewarded makes slots marked
            // Rewarded, and it always pairs them with a RewardedAd.
            std::static_pointer_cast<RewardedAd>(ad)->OnRewarded.Invoke(reward, info);
        }
        if (close) {
            if (auto ad = Alive(adId)) ad->OnClosed.Invoke(info);  // not when the reward handler destroyed it
        }
    }

    // Closing before the countdown ends brings no reward, since EndShow is the only place that
    // grants one. After the countdown, with autoClose off, the reward has already been handled and
    // this only raises OnClosed.
    bool CloseEarly() {
        std::lock_guard lock(mutex);
        if (stopping || !showing) return false;
        Showing s = std::move(*showing);
        showing.reset();
        PostLocked(0.0f, s.adId, [this, adId = s.adId, info = s.info] {
            if (auto ad = Alive(adId)) ad->OnClosed.Invoke(info);
        });
        return true;
    }

    void Destroy(uint64_t adId) {
        // Erased tasks are collected here and freed after the unlock, so nothing they captured is
        // destroyed under the mutex.
        std::vector<Task> dropped;
        std::unique_lock lock(mutex);
        auto it = slots.find(adId);
        if (it == slots.end() || it->second.destroyed) return;
        Slot& slot = it->second;
        // Set before the wait below, so a running EndShow whose reward handler is still busy will
        // not go on to raise OnClosed.
        slot.destroyed = true;
        slot.loading = slot.ready = false;
        if (showing && showing->adId == adId) showing.reset();
        for (auto t = tasks.begin(); t != tasks.end();) {
            if (t->second.adId == adId) {
                dropped.push_back(std::move(t->second));
                t = tasks.erase(t);
            } else {
                ++t;
            }
        }
        // A callback of this ad running on our thread finishes before Destroy returns.
        if (std::this_thread::get_id() != threadId) taskDone.wait(lock, [&] { return runningAdId != adId; });
        lock.unlock();
    }

    // The ad object is gone.
    void Forget(uint64_t adId) {
        // Called from the ad's destructor, so the mutex must not be held when a last reference
        // goes. Tasks still queued for this id find no slot and end without a callback.
        std::lock_guard lock(mutex);
        slots.erase(adId);
    }

    void LaunchTestSuite() {
        // The lines are gathered under one lock, so they describe a single moment, and logged
        // after it, so logging does not hold up the worker.
        std::vector<std::string> lines;
        {
            std::lock_guard lock(mutex);
            const auto& s = settings;
            lines.push_back(fmt::format("Local ad network test suite: network {}, initialised {}, adapters debug {}{}",
                                        s.networkName, initialized ? "yes" : "no", adaptersDebug ? "on" : "off",
                                        stopping ? ", shut down" : ""));
            lines.push_back(
                fmt::format("  fill {:.2f}, load latency {:.2f} s, init latency {:.2f} s, init failures {} ({} made), "
                            "display failures {:.2f}, ad length {:.1f} s, reward {} x{} ({}), seed {}",
                            s.fillRate, s.loadLatencySeconds, s.initLatencySeconds, s.initFailures, initAttempts,
                            s.displayFailureProbability, s.adLengthSeconds, s.reward.name, s.reward.amount,
                            s.rewardedGrantsReward ? "granted" : "withheld", s.seed));
            for (const auto& [id, slot] : slots) {
                // The first match wins: a destroyed ad with a malformed id reads "destroyed".
                const char* state = slot.destroyed  ? "destroyed"
                                    : !slot.validId ? "invalid ad unit id"
                                    : slot.ready    ? "ready"
                                    : slot.loading  ? "loading"
                                                    : "not loaded";
                bool onScreen = showing && showing->adId == id;
                lines.push_back(fmt::format("  {} {}: {}{}", ToString(slot.format), AdsSdk::Printable(slot.adUnitId),
                                            state, onScreen ? ", on screen" : ""));
            }
        }
        for (const auto& line : lines) Log::Info("{}", line);
    }

    mutable std::mutex mutex;
    std::condition_variable wake;      // tasks changed or stopping
    std::condition_variable taskDone;  // a task finished running
    LocalAdNetworkSettings settings;
    RandomSource random;
    std::map<std::pair<double, uint64_t>, Task> tasks;  // by due time (network clock), then order of posting
    std::map<uint64_t, Slot> slots;
    std::optional<Showing> showing;
    uint64_t nextSeq = 1;
    // Starts at 1 because 0 marks a task that belongs to no ad.
    uint64_t nextAdId = 1;
    // One counter for all ads, so a token is unique across the network, and starting at 1 keeps it
    // from being 0.
    uint64_t nextShowId = 1;
    int initAttempts = 0;
    bool initialized = false;
    bool adaptersDebug = false;
    bool stopping = false;
    // Tells Destroy whose callback is running. It stays 0 during an initialisation task, so
    // AdvanceClock relies on runningTask instead.
    uint64_t runningAdId = 0;
    bool runningTask = false;
    Clock::time_point origin = Clock::now();
    bool driven = false;
    double drivenNow = 0;
    // Separate from mutex, which the worker needs in order to finish while Shutdown is joining it.
    std::mutex joinMutex;
    std::thread thread;
    // Kept apart from thread, whose get_id no longer names the worker after a join or detach.
    std::thread::id threadId;
};

namespace {

// The ad objects the local network hands out: thin fronts of the network's core.
template <typename Base>
class LocalAd final : public Base {
public:
    // The strong reference to the core lets an ad outlive the network object; its calls then find
    // stopping set and post nothing.
    LocalAd(std::shared_ptr<LocalAdNetwork::Core> core, std::string adUnitId, uint64_t id)
        : Base(std::move(adUnitId)), core_(std::move(core)), id_(id) {}
    ~LocalAd() override { core_->Forget(id_); }

    void Load() override { core_->Load(id_); }
    bool IsReady() const override { return core_->IsReady(id_); }
    uint64_t Show(const std::string& placementName) override { return core_->Show(id_, placementName); }
    void Destroy() override { core_->Destroy(id_); }

private:
    std::shared_ptr<LocalAdNetwork::Core> core_;
    uint64_t id_;
};

}  // namespace

template <typename AdT>
std::shared_ptr<AdT> LocalAdNetwork::Core::Create(AdFormat format, const std::string& adUnitId) {
    std::lock_guard lock(mutex);
    uint64_t id = nextAdId++;
    auto ad = std::make_shared<LocalAd<AdT>>(shared_from_this(), adUnitId, id);
    Slot slot;
    slot.format = format;
    slot.adUnitId = adUnitId;
    slot.validId = AdsSdk::IsValidAdUnitId(adUnitId);
    slot.ad = ad;
    // An ad made after Shutdown starts out destroyed, so its loads and shows bring no callbacks.
    slot.destroyed = stopping;
    slots.emplace(id, std::move(slot));
    return ad;
}

LocalAdNetwork::LocalAdNetwork(LocalAdNetworkSettings settings) : core_(std::make_shared<Core>(std::move(settings))) {
    core_->Start();
}

LocalAdNetwork::~LocalAdNetwork() { Shutdown(); }

void LocalAdNetwork::Initialize(const std::string& appKey, InitCallback callback) {
    core_->Initialize(appKey, std::move(callback));
}

std::shared_ptr<InterstitialAd> LocalAdNetwork::CreateInterstitial(const std::string& adUnitId) {
    return core_->Create<InterstitialAd>(AdFormat::Interstitial, adUnitId);
}

std::shared_ptr<RewardedAd> LocalAdNetwork::CreateRewarded(const std::string& adUnitId) {
    return core_->Create<RewardedAd>(AdFormat::Rewarded, adUnitId);
}

void LocalAdNetwork::SetAdaptersDebug(bool enabled) {
    {
        std::lock_guard lock(core_->mutex);
        core_->adaptersDebug = enabled;
    }
    Log::Info("Local ad network: adapters debug {}", enabled ? "on" : "off");
}

void LocalAdNetwork::LaunchTestSuite() { core_->LaunchTestSuite(); }

LocalAdNetworkSettings LocalAdNetwork::settings() const {
    std::lock_guard lock(core_->mutex);
    return core_->settings;
}

void LocalAdNetwork::SetSettings(LocalAdNetworkSettings settings) {
    std::lock_guard lock(core_->mutex);
    // Compared before the settings are moved away. The generator restarts only for a new seed, so
    // changing another setting leaves the random sequence where it was. Queued tasks keep their
    // delays and a running show its length, while a pending load is judged by the new fillRate.
    bool reseed = settings.seed != core_->settings.seed;
    core_->settings = Sanitized(std::move(settings));
    if (reseed) core_->random.Seed(core_->settings.seed);
}

bool LocalAdNetwork::isInitialized() const {
    std::lock_guard lock(core_->mutex);
    return core_->initialized;
}

bool LocalAdNetwork::adaptersDebug() const {
    std::lock_guard lock(core_->mutex);
    return core_->adaptersDebug;
}

std::optional<ShownAdState> LocalAdNetwork::shownAd() const {
    std::lock_guard lock(core_->mutex);
    if (!core_->showing) return std::nullopt;
    const auto& s = *core_->showing;
    // Goes negative while an ad stays up past its countdown: with end at 30 and the clock at 32.5
    // it is -2.5, reported as 0.
    float remaining = static_cast<float>(s.end - core_->NowLocked());
    return ShownAdState{s.info, s.lengthSeconds, std::max(remaining, 0.0f), s.countdownDone};
}

bool LocalAdNetwork::CloseEarly() { return core_->CloseEarly(); }

void LocalAdNetwork::Shutdown() { core_->Shutdown(); }

void LocalAdNetwork::AdvanceClock(double nowSeconds) { core_->AdvanceClock(nowSeconds); }

}  // namespace kd::ads
