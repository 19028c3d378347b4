/*
 * Turns a kButton press into a request for a rewarded show and counts its outcome; the callbacks
 * can outlive this call, so they test a Ref first.
 */
#include "ads/RewardedAdProbe.h"

#include "ads/AdsManager.h"
#include "platform/input/VirtualInput.h"

namespace kd {

void RewardedAdProbe::Awake() { ads_ = GetComponent<AdsManager>(); }

void RewardedAdProbe::Update() {
    if (!VirtualInput::GetButtonDown(kButton)) return;
    AdsManager* ads = ads_.get();
    if (!ads) return;
    ++requests;
    Ref<RewardedAdProbe> self = this;
    ads->ShowRewardedPhoneDial(
        [self] {
            if (RewardedAdProbe* p = self.get()) ++p->rewards;
        },
        [self] {
            if (RewardedAdProbe* p = self.get()) ++p->noRewards;
        });
}

}  // namespace kd
