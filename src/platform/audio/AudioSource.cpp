/*
 * Keeps the play state of sources as plain numbers and makes no sound itself. Calls such as Play
 * change the state at once, Advance moves it on by a time step, and a backend reads it and makes
 * its voices match. Requests that can't be seen in the state, such as a restart or a replaced
 * one-shot, wait in members until the backend clears them.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSystem.h"

namespace kd {

bool AudioListener::pause = false;
float AudioListener::volume = 1.0f;

namespace {
// Holds plain pointers without owning them; OnDisable must take an object out before it is
// destroyed.
std::vector<AudioSource*>& Sources() {
    static std::vector<AudioSource*> s;
    return s;
}
std::vector<AudioListener*>& Listeners() {
    static std::vector<AudioListener*> l;
    return l;
}
// Keeps the order of the rest, which All() promises.
template <typename T>
void Erase(std::vector<T*>& v, T* x) {
    v.erase(std::remove(v.begin(), v.end(), x), v.end());
}
}  // namespace

const std::vector<AudioSource*>& AudioSource::All() { return Sources(); }
const std::vector<AudioListener*>& AudioListener::All() { return Listeners(); }
void AudioListener::OnEnable() { Listeners().push_back(this); }
void AudioListener::OnDisable() { Erase(Listeners(), this); }

// Starts over even if already playing. Without a clip it ends playback instead.
void AudioSource::Play() {
    if (!clip) {
        playing_ = false;
        return;
    }
    playing_ = true;
    paused_ = false;
    position_ = 0;
    delay_ = 0;
    restartRequested = true;
}

void AudioSource::PlayDelayed(float delay) {
    // Play comes first because it resets the delay.
    Play();
    delay_ = std::max(0.0f, delay);
}

void AudioSource::Stop() {
    playing_ = false;
    paused_ = false;
    position_ = 0;
    delay_ = 0;
}

void AudioSource::Pause() {
    if (playing_) paused_ = true;
}

void AudioSource::UnPause() { paused_ = false; }

void AudioSource::PlayOneShot(const AudioClipPtr& oneShot, float volumeScale) {
    if (!oneShot || !isActiveAndEnabled()) return;
    auto& items = oneShots_.items_;
    int& count = oneShots_.count_;
    if (count == kMaxOneShots) {
        // The oldest (first) gives up its place; its voice is stopped by the backend.
        if (unsigned voice = items[0].backendSource; voice && stolenCount_ < kMaxOneShots)
            stolenVoices_[static_cast<size_t>(stolenCount_++)] = voice;
        std::move(items.begin() + 1, items.begin() + count, items.begin());
        --count;
    }
    items[static_cast<size_t>(count++)] = OneShot{oneShot, volumeScale, 0.0f, 0};
}

void AudioSource::OneShots::clear() {
    // Emptying the slots lets go of their clips.
    for (int i = 0; i < count_; ++i) items_[static_cast<size_t>(i)] = OneShot{};
    count_ = 0;
}

void AudioSource::SetTime(float t) {
    float len = clip ? clip->length() : 0.0f;
    position_ = std::clamp(t, 0.0f, len);
    // A playing voice must be told to jump; it would otherwise run on from its old place.
    restartRequested = playing_;
}

void AudioSource::OnEnable() {
    Sources().push_back(this);
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    Stop();
    oneShots_.clear();
    Erase(Sources(), this);
    if (auto* b = AudioSystem::CurrentBackend()) b->OnSourceGone(*this);
}

// A listener pause freezes delay, clip and one-shots alike, while Pause() holds only the main clip
// and its delay.
void AudioSource::Advance(float dt, bool listenerPaused) {
    if (listenerPaused && !ignoreListenerPause) return;
    // A negative pitch stands still rather than running backwards.
    float step = dt * std::max(0.0f, pitch);
    if (playing_ && !paused_) {
        if (delay_ > 0) {
            // The delay runs in real time, whatever the pitch. The frame that uses it up does not
            // move the clip: 0.05 at steps of 0.02 takes three frames.
            delay_ -= dt;
        } else if (clip) {
            float len = clip->length();
            position_ += step;
            if (position_ >= len) {
                if (loop && len > 0) {
                    // Keeps the overshoot: 2.1 in a 2-second clip goes on at 0.1. A clip of zero
                    // length ends even when looping.
                    position_ = std::fmod(position_, len);
                } else {
                    playing_ = false;
                    position_ = 0;
                }
            }
        } else {
            playing_ = false;
        }
    }
    auto& items = oneShots_.items_;
    // Closes the gaps in place and keeps the oldest first, which PlayOneShot relies on.
    int kept = 0;
    for (int i = 0; i < oneShots_.count_; ++i) {
        OneShot& s = items[static_cast<size_t>(i)];
        s.position += step;
        if (s.position >= s.clip->length()) continue;
        if (kept != i) items[static_cast<size_t>(kept)] = std::move(s);
        ++kept;
    }
    for (int i = kept; i < oneShots_.count_; ++i) items[static_cast<size_t>(i)] = OneShot{};
    oneShots_.count_ = kept;
}

}  // namespace kd
