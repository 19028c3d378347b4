#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSystem.h"

namespace kd {

bool AudioListener::pause = false;
float AudioListener::volume = 1.0f;

namespace {
std::vector<AudioSource*>& Sources() {
    static std::vector<AudioSource*> s;
    return s;
}
std::vector<AudioListener*>& Listeners() {
    static std::vector<AudioListener*> l;
    return l;
}
template <typename T>
void Erase(std::vector<T*>& v, T* x) {
    v.erase(std::remove(v.begin(), v.end(), x), v.end());
}
}  // namespace

const std::vector<AudioSource*>& AudioSource::All() { return Sources(); }
const std::vector<AudioListener*>& AudioListener::All() { return Listeners(); }
void AudioListener::OnEnable() { Listeners().push_back(this); }
void AudioListener::OnDisable() { Erase(Listeners(), this); }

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
    oneShots_.push_back({oneShot, volumeScale, 0.0f, 0});
}

void AudioSource::SetTime(float t) {
    float len = clip ? clip->length() : 0.0f;
    position_ = std::clamp(t, 0.0f, len);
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

void AudioSource::Advance(float dt, bool listenerPaused) {
    if (listenerPaused && !ignoreListenerPause) return;
    float step = dt * std::max(0.0f, pitch);
    if (playing_ && !paused_) {
        if (delay_ > 0) {
            delay_ -= dt;
        } else if (clip) {
            float len = clip->length();
            position_ += step;
            if (position_ >= len) {
                if (loop && len > 0) {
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
    for (auto& s : oneShots_) s.position += step;
    oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(),
                                   [](const OneShot& s) { return s.position >= s.clip->length(); }),
                    oneShots_.end());
}

}  // namespace kd
