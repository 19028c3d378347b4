/*
 * Turns typed keys into a cheat call and decides whether that call is free or must wait for a
 * rewarded ad. Awake builds the code table and restores the free-use count; Call looks the code up
 * and either places the vehicle at once or keeps it pending until the ad reports back. A free use
 * is spent only when a vehicle was really placed. While an ad is awaited, keys and calls are
 * ignored, and closing the phone drops the typed text and the pending vehicle.
 */
#include "phone/MobilePhoneDial.h"

#include <cctype>

#include "ads/AdsManager.h"
#include "phone/MobilePhonePanel.h"
#include "phone/MobilePhoneToast.h"
#include "phone/VehicleCheatSpawner.h"
#include "platform/net/Url.h"
#include "platform/storage/Prefs.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"

namespace kd {

namespace {

std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

void MobilePhoneDial::Awake() {
    if (inputField) {
        inputField->readOnly = true;
        inputField->SetTextWithoutNotify("");
    }
    // Entries without a code or a valid template are left out. Codes that differ only in case
    // share one key, and the later entry wins.
    for (const SpawnCheat& c : spawnCheats)
        if (!c.code.empty() && c.vehicleTemplate.valid()) cheatMap_[Lower(c.code)] = c;
    if (callButton) callButton->onClick.Subscribe([this] { Call(); });
    if (clearButton) clearButton->onClick.Subscribe([this] { Clear(); });
    if (closeButton) closeButton->onClick.Subscribe([this] { Close(); });
    if (cheatsButton) cheatsButton->onClick.Subscribe([this] { OpenCheatsLink(); });

    int f = FreeUses();
    freeUsed_ = 0;
    if (persist) {
        // The stored count holds only for the free-use limit it was saved under. If the limit has
        // changed, say from 5 to 3, counting restarts at 0 and the new limit is stored.
        if (Prefs::GetInt(prefsKeyBase + "_cfg", f) == f) {
            int used = Prefs::GetInt(prefsKeyBase + "_used", 0);
            freeUsed_ = used < 0 ? 0 : used;
        } else {
            StoreCount();
        }
    }
    waitingAd_ = false;
    hasPending_ = false;
    current_.clear();
    ShowText();
}

void MobilePhoneDial::OnEnable() {
    // Remembering the panel subscribed to prevents a second subscription and lets OnDisable
    // unsubscribe from that same panel, even if the panel field has changed since.
    if (listened_ || !panel) return;
    listened_ = panel;
    closedToken_ = listened_->PhoneClosed.Subscribe([this] { OnPhoneClosed(); });
}

void MobilePhoneDial::OnDisable() {
    if (listened_) listened_->PhoneClosed.Unsubscribe(closedToken_);
    listened_ = nullptr;
}

// Without a panel the dial counts as open, so it can work on its own.
bool MobilePhoneDial::PanelClosed() const { return panel && !panel->isOpen; }

void MobilePhoneDial::Message(const std::string& m) {
    if (toast) toast->Show(m);
}

void MobilePhoneDial::ShowText() {
    if (inputField) inputField->SetTextWithoutNotify(current_);
}

void MobilePhoneDial::StoreCount() {
    if (!persist) return;
    Prefs::SetInt(prefsKeyBase + "_used", freeUsed_);
    Prefs::SetInt(prefsKeyBase + "_cfg", FreeUses());
    Prefs::Save();
}

void MobilePhoneDial::PressKey(const std::string& key) {
    if (PanelClosed() || waitingAd_) return;
    if (static_cast<int>(current_.size()) < maxLength) current_ += key;
    ShowText();
}

void MobilePhoneDial::Clear() {
    current_.clear();
    ShowText();
}

void MobilePhoneDial::Close() {
    if (panel) panel->Close();
}

void MobilePhoneDial::OpenCheatsLink() {
    if (PanelClosed() || youtubeCheatsUrl.empty()) return;
    Url::Open(youtubeCheatsUrl);
}

void MobilePhoneDial::Call() {
    if (PanelClosed() || waitingAd_ || current_.empty()) return;
    auto it = cheatMap_.find(Lower(current_));
    std::string message;
    if (it == cheatMap_.end()) {
        message = msgWrongCode;
    } else if (!spawner) {
        // From here on the order matters: free uses are spent first, then the testing bypass
        // applies, and only then is an ad considered. With a limit of 5, five placements raise the
        // count from 0 to 5, the next call needs an ad, and its reward sets the count back to 0.
        message = msgSpawnBlocked;
    } else if (!enableAdGate || freeUsed_ < FreeUses()) {
        Place(it->second, false);
        return Clear();
    } else if (bypassAdsForTesting) {
        freeUsed_ = 0;
        StoreCount();
        Place(it->second, true);
        return Clear();
    } else {
        AdsManager* ads = AdsManager::Instance();
        if (!ads || !ads->IsInitialized())
            message = msgNeedAd;
        else if (!ads->HasInternet())
            message = msgInternetOff;
        else if (!ads->IsRewardedPhoneDialReady() || ads->disableAllAds || ads->IsShowing())
            // The ads manager would refuse this silently; say so instead of waiting for nothing.
            message = msgAdNotReady;
        else {
            // The waiting flag and the pending cheat are set before the ad is requested, so a
            // callback finds them however early it comes. Clear empties only the typed text, not
            // the pending cheat.
            waitingAd_ = true;
            pending_ = it->second;
            hasPending_ = true;
            Clear();
            // The component may be gone when the ad ends, so each callback tests this reference
            // before using it.
            Ref<MobilePhoneDial> self(this);
            ads->ShowRewardedPhoneDial(
                [self] {
                    if (self) self->OnReward();
                },
                [self] {
                    if (self) self->OnNoReward();
                });
            return;
        }
    }
    Message(message);
    Clear();
}

// Needs a spawner; both callers check for one first. The spawner's own failure text takes
// precedence over the default messages.
void MobilePhoneDial::Place(const SpawnCheat& cheat, bool rewarded) {
    VehicleCheatSpawner::SpawnResult r = spawner->TrySpawn(cheat.vehicleTemplate);
    if (r.status == VehicleCheatSpawner::ResultStatus::Success) {
        if (!rewarded) {
            ++freeUsed_;
            StoreCount();
        }
        return Message(cheat.successMessage.empty() ? msgSpawnedDefault : cheat.successMessage);
    }
    if (!r.message.empty()) return Message(r.message);
    Message(r.status == VehicleCheatSpawner::ResultStatus::Restricted ? msgRestrictedDefault : msgSpawnBlocked);
}

void MobilePhoneDial::OnReward() {
    waitingAd_ = false;
    freeUsed_ = 0;
    StoreCount();
    // Nothing is pending if the phone was closed during the ad; the new cycle of free uses has
    // still begun.
    if (hasPending_ && spawner) Place(pending_, true);
    hasPending_ = false;
    pending_ = {};
}

void MobilePhoneDial::OnNoReward() {
    hasPending_ = false;
    pending_ = {};
    waitingAd_ = false;
    Message(msgAdSkipped);
}

void MobilePhoneDial::OnPhoneClosed() {
    waitingAd_ = false;
    hasPending_ = false;
    pending_ = {};
    Clear();
}

}  // namespace kd
