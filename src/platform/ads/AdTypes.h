#pragma once
// The records an ad-mediation SDK reports with its callbacks, and the callback holder its ad
// objects carry.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace kd::ads {

enum class AdFormat { Interstitial, Rewarded };

const char* ToString(AdFormat format);

enum class ErrorCode {
    InvalidAppKey = 101,    // the key is not 9 hexadecimal digits
    InitFailed = 102,       // the network refused the initialisation
    InvalidAdUnitId = 201,  // the ad-unit id is not 16 lower-case letters and digits
    NotInitialized = 202,   // load or show before a successful initialisation
    NoFill = 203,           // the network had no ad for this request
    NotReady = 301,         // show without a loaded ad
    ShowInProgress = 302,   // show while another full-screen ad is up
    DisplayFailed = 303,    // the ad was loaded but could not be displayed
};

struct Error {
    ErrorCode code = ErrorCode::NoFill;
    std::string message;

    // "message (code N)", for logs and status lines.
    std::string ToString() const;
};

// Which ad an event is about.
struct AdInfo {
    AdFormat format = AdFormat::Interstitial;
    std::string networkName;
    std::string instanceName;
    std::string adUnitId;
    std::string placementName;  // empty for load events
    uint64_t showId = 0;        // the token Show returned for this show; 0 for load events
};

struct Reward {
    std::string name;
    int amount = 0;
};

// One callback slot on an ad object. Setting and raising may happen on different threads: the
// function is copied under a lock and called outside it, so a callback may set callbacks or call
// back into its ad.
template <typename... Args>
class Handler {
public:
    using Function = std::function<void(Args...)>;

    Handler() = default;
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

    Handler& operator=(Function f) {
        std::lock_guard lock(mutex_);
        function_ = std::move(f);
        return *this;
    }
    Handler& operator=(std::nullptr_t) { return *this = Function(); }

    explicit operator bool() const {
        std::lock_guard lock(mutex_);
        return static_cast<bool>(function_);
    }

    // Calls the function set now, if any.
    void Invoke(Args... args) const {
        Function f;
        {
            std::lock_guard lock(mutex_);
            f = function_;
        }
        if (f) f(args...);
    }

private:
    mutable std::mutex mutex_;
    Function function_;
};

}  // namespace kd::ads
