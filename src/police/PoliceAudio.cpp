/*
 * Speaks one line when an officer leaves the car. PlayExitLineOnce fixes the language, fills the
 * bag and makes the first try at once, and Update repeats refused tries until the deadline.
 * TryExitLine draws a clip, asks the shared limiter for the slot and plays only when it is
 * granted. waiting_ is the single switch for the retries, so OnDisable drops a waiting line just
 * by clearing it.
 */
#include "police/PoliceAudio.h"

#include <algorithm>
#include <cmath>

#include "core/AudioLanguageSettings.h"
#include "core/PositionalVoice.h"
#include "platform/audio/AudioSource.h"
#include "player/ShuffleBag.h"
#include "police/PoliceManager.h"

namespace kd {

void PoliceAudio::Awake() {
    SetUpPositionalVoice(*this, voiceSource, minDistance, maxDistance);
    bag.reserve(16);
}

const std::vector<AudioClipPtr>& PoliceAudio::GetActiveExitList() const {
    // An empty list falls back to the other language, so both must be empty before the officer
    // stays silent.
    if (lastLang == static_cast<int>(AudioLanguage::English))
        return englishExitClips.empty() ? exitClips : englishExitClips;
    return exitClips.empty() ? englishExitClips : exitClips;
}

void PoliceAudio::RefillBag() { ShuffleBag::Refill(bag, bagPtr, GetActiveExitListCount()); }

AudioClipPtr PoliceAudio::PickFromBag() {
    const auto& list = GetActiveExitList();
    const int i = ShuffleBag::Next(bag, bagPtr, static_cast<int>(list.size()));
    return i < 0 ? nullptr : list[static_cast<size_t>(i)];
}

void PoliceAudio::PlayExitLineOnce() {
    if (exitPlayed) return;
    // Set before anything can fail: an officer with no clips or no free slot doesn't get a second
    // chance.
    exitPlayed = true;
    lastLang = static_cast<int>(AudioLanguageSettings::Get());
    RefillBag();
    if (GetActiveExitListCount() > 0 && gameObject()->activeInHierarchy()) {
        waiting_ = true;
        deadline_ = Time::time() + std::max(maxWaitForSlot, 0.05f);
        TryExitLine();
    }
}

void PoliceAudio::OnDisable() { waiting_ = false; }

void PoliceAudio::Update() {
    if (waiting_ && Time::time() >= nextTry_) TryExitLine();
}

void PoliceAudio::TryExitLine() {
    // One ask for the slot now and then every 0.08 s until the deadline (plain state, so the
    // wait makes nothing).
    waiting_ = false;
    NPCAudioManager* limiter = NPCAudioManager::Instance();
    if (Time::time() > deadline_ || !limiter) return;
    const int lang = static_cast<int>(AudioLanguageSettings::Get());
    if (lang != lastLang) {
        // The bag holds indices into the active list, so a language change needs a refill before
        // the next draw.
        lastLang = lang;
        RefillBag();
    }
    AudioClipPtr clip = PickFromBag();
    if (!clip) return;
    const float pitch = std::clamp(Random::Range(pitchRange.x, pitchRange.y), -3.0f, 3.0f);
    // Pitch changes how long the clip lasts: 2 s at pitch 0.98 takes about 2.04 s.
    const float duration = clip->length() / std::max(std::fabs(pitch), 0.01f);
    if (limiter->TryLockPoliceLine(GetInstanceID(), duration, this)) {
        if (AudioSource* s = voiceSource.get()) {
            const float v = std::clamp(volume, 0.0f, 1.0f);
            s->volume = v;
            s->pitch = pitch;
            s->clip = clip;
            s->Play();
            lineStarted = true;
            if (PoliceManager* m = PoliceManager::Instance.get()) ++m->stats.exitLines;
        }
        return;
    }
    waiting_ = true;
    nextTry_ = Time::time() + 0.08f;
}

void PoliceAudio::ForceStop() {
    if (AudioSource* s = voiceSource.get()) s->Stop();
}

}  // namespace kd
