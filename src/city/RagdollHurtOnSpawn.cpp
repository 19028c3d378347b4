/*
 * The first enabling sets up the voice, plays one cry at a random pitch and switches the component
 * off; later enablings only switch it off again. The clip comes from a shuffled bag of indices or
 * from plain random draws.
 */
#include "city/RagdollHurtOnSpawn.h"

#include <algorithm>

#include "core/PositionalVoice.h"
#include "platform/audio/AudioSource.h"

namespace kd {

int RagdollHurtOnSpawn::criesSinceLoad = 0;

void RagdollHurtOnSpawn::OnEnable() {
    if (played_) {
        SetEnabled(false);
        return;
    }
    SetUpPositionalVoice(*this, source, minDistance, maxDistance);
    PlayOnce();
    played_ = true;
    SetEnabled(false);
}

void RagdollHurtOnSpawn::PlayOnce() {
    AudioSource* s = source.get();
    AudioClipPtr clip = PickClip();
    if (!s || !clip) return;
    s->pitch = std::clamp(Random::Range(pitchRange.x, pitchRange.y), 0.5f, 2.0f);
    s->volume = std::clamp(volume, 0.0f, 1.0f);
    s->PlayOneShot(clip);
    ++criesSinceLoad;
}

AudioClipPtr RagdollHurtOnSpawn::PickClip() {
    const int n = static_cast<int>(clips.size());
    // Stops here when there is nothing playable, before any drawing starts.
    if (n == 0 || std::none_of(clips.begin(), clips.end(), [](const AudioClipPtr& c) { return c != nullptr; }))
        return nullptr;
    if (!useShuffleBag) {
        // Empty slots are redrawn, at most 12 times, so the loop is bounded.
        for (int i = 0; i < 12; ++i)
            if (const AudioClipPtr& c = clips[static_cast<size_t>(Random::Range(0, n))]) return c;
        return nullptr;
    }
    // The bag is rebuilt when used up or when the number of clips has changed, as old indices
    // could then point outside the list.
    if (bag.empty() || static_cast<int>(bag.size()) != n || bagPtr >= n || bagPtr < 0) {
        bag.clear();
        for (int i = 0; i < n; ++i) bag.push_back(i);
        // Fisher-Yates shuffle: each position swaps with itself or an earlier one, which makes
        // every order equally likely.
        for (int i = n - 1; i >= 1; --i)
            std::swap(bag[static_cast<size_t>(i)], bag[static_cast<size_t>(Random::Range(0, i + 1))]);
        bagPtr = 0;
    }
    while (bagPtr < n) {
        const AudioClipPtr& c = clips[static_cast<size_t>(bag[static_cast<size_t>(bagPtr++)])];
        if (c) return c;
    }
    return nullptr;
}

}  // namespace kd
