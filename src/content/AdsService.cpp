#include "content/AdsService.h"

#include "ads/AdsManager.h"
#include "ads/RewardedAdProbe.h"
#include "content/Build.h"
#include "platform/ads/LocalConnectivity.h"

namespace kd::content {

AdsManager* EnsureAdsService() {
    if (AdsManager* running = AdsManager::Instance()) return running;
    // The key and ad units are those of the game's local ad network.
    GameObject* adsObj = GameObject::Create("AdsManager");
    adsObj->SetActive(false);
    auto* ads = adsObj->AddComponent<AdsManager>();
    ads->appKey = "4f1c9a07e";
    ads->interstitialAdUnitId = "kdrvint7q2m9x4c1";
    ads->rewardedAdUnitId = "kdrvrwd3h8k5n6p0";
    ads->connectivityUrl = ads::LocalConnectivity::Url();
    GameObject* adsCanvas = MakeCanvas("AdsStatusCanvas", 50, adsObj->transform());
    // Along the top edge, clear of every button of the menus and the HUD.
    ads->statusText = MakeText(adsCanvas->transform(), "AdsStatus", "", {0.5f, 1}, {0, -40}, {900, 60}, 40);
    adsObj->AddComponent<RewardedAdProbe>();
    adsObj->SetActive(true);
    return ads;
}

}  // namespace kd::content
