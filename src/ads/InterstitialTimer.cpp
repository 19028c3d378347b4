/*
 * Waits out a first delay, then asks for a timed interstitial once per interval; a refused show
 * leaves _timer running, so the next frame asks again.
 */
#include "ads/InterstitialTimer.h"

#include "ads/AdsManager.h"

namespace kd {

void InterstitialTimer::Update() {
    AdsManager* ads = AdsManager::Instance();
    if (!ads) return;
    _timer += Time::unscaledDeltaTime();
    if (!_firstDelayDone) {
        if (_timer >= firstDelayMinutes * 60.0f) {
            _firstDelayDone = true;
            _timer = 0;
        }
        return;
    }
    if (_timer >= intervalMinutes * 60.0f && ads->TryShowTimedInterstitial()) _timer = 0;
}

}  // namespace kd
