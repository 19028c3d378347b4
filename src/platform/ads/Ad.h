#pragma once
// An ad object of an ad-mediation SDK, made for one ad unit. The SDK raises its callbacks,
// possibly on a thread of its own; after Destroy() returns no callback of this ad runs again.
#include <cstdint>
#include <string>

#include "platform/ads/AdTypes.h"

namespace kd::ads {

class Ad {
public:
    Ad(AdFormat format, std::string adUnitId) : format_(format), adUnitId_(std::move(adUnitId)) {}
    virtual ~Ad() = default;
    Ad(const Ad&) = delete;
    Ad& operator=(const Ad&) = delete;

    AdFormat format() const { return format_; }
    const std::string& adUnitId() const { return adUnitId_; }

    // Asks for an ad; answered by OnLoaded or OnLoadFailed. A load while one is pending or while
    // an ad is ready is ignored.
    virtual void Load() = 0;
    virtual bool IsReady() const = 0;
    // Shows the loaded ad for a placement (empty: the default placement); answered by OnDisplayed
    // and later OnClosed, or by OnDisplayFailed. A shown ad must be loaded again. Returns the
    // show's token (never 0): every callback of this show carries it as AdInfo::showId, so a
    // late callback can always be told from one of a later show.
    virtual uint64_t Show(const std::string& placementName) = 0;
    // Stops everything pending for this ad. Do not call it while holding a lock that this ad's
    // callbacks take: it waits for a callback of this ad that is running on another thread.
    virtual void Destroy() = 0;

    Handler<const AdInfo&> OnLoaded;
    Handler<const Error&> OnLoadFailed;
    Handler<const AdInfo&> OnDisplayed;
    Handler<const Error&, const AdInfo&> OnDisplayFailed;
    Handler<const AdInfo&> OnClosed;

private:
    AdFormat format_;
    std::string adUnitId_;
};

}  // namespace kd::ads
