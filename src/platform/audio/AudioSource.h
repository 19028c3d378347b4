#pragma once
// A sound emitter on an object. Play positions advance on the engine's unscaled clock, so
// isPlaying and fades behave the same with or without a sound device.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/scene/Component.h"

namespace kd {

enum class AudioRolloffMode { Logarithmic, Linear, Custom };

class AudioSource : public Component {
public:
    AudioClipPtr clip;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;
    float spatialBlend = 0;  // 0 two-dimensional, 1 fully positional
    float minDistance = 1;
    float maxDistance = 500;
    AudioRolloffMode rolloffMode = AudioRolloffMode::Logarithmic;
    float dopplerLevel = 1;
    float spread = 0;
    float panStereo = 0;
    bool ignoreListenerPause = false;
    int priority = 128;

    void Play();
    void PlayDelayed(float delay);
    void Stop();
    void Pause();
    void UnPause();
    // Plays a clip over whatever else the source plays, up to kMaxOneShots at once; one more
    // takes the place of the oldest still playing (its voice is stopped).
    void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1.0f);
    static constexpr int kMaxOneShots = 8;

    // The main clip is playing (one-shots do not count).
    bool isPlaying() const { return playing_ && !paused_; }
    bool isPaused() const { return paused_; }
    float time() const { return position_; }
    void SetTime(float t);

    // The gain the listener hears before distance attenuation (volume, mute).
    float effectiveVolume() const { return mute ? 0.0f : volume; }

    void OnEnable() override;
    void OnDisable() override;

    // Engine side: advance by a real-time step; false pauses (listener pause).
    void Advance(float dt, bool listenerPaused);
    struct OneShot {
        AudioClipPtr clip;
        float volumeScale = 1;
        float position = 0;
        unsigned backendSource = 0;  // the backend's voice; 0 until the backend has started it
    };
    // The one-shots playing, oldest first, in a fixed store: playing one allocates nothing.
    class OneShots {
    public:
        OneShot* begin() { return items_.data(); }
        OneShot* end() { return items_.data() + count_; }
        const OneShot* begin() const { return items_.data(); }
        const OneShot* end() const { return items_.data() + count_; }
        size_t size() const { return static_cast<size_t>(count_); }
        bool empty() const { return count_ == 0; }
        OneShot& operator[](size_t i) { return items_[i]; }
        OneShot& back() { return items_[static_cast<size_t>(count_ - 1)]; }
        void clear();

    private:
        friend class AudioSource;
        std::array<OneShot, kMaxOneShots> items_;
        int count_ = 0;
    };
    OneShots& oneShots() { return oneShots_; }
    // Voices of one-shots that newer ones took the place of, for the backend to stop; it clears
    // the list.
    std::span<const unsigned> stolenVoices() const { return {stolenVoices_.data(), static_cast<size_t>(stolenCount_)}; }
    void ClearStolenVoices() { stolenCount_ = 0; }
    unsigned backendSource = 0;
    bool restartRequested = false;  // the backend restarts the voice at position_
    float delay_ = 0;

    // Enabled sources, in the order they were switched on.
    static const std::vector<AudioSource*>& All();

private:
    bool playing_ = false;
    bool paused_ = false;
    float position_ = 0;
    OneShots oneShots_;
    std::array<unsigned, kMaxOneShots> stolenVoices_{};
    int stolenCount_ = 0;
};

// The ears of the scene. AudioListener::pause pauses every source that does not ignore it.
class AudioListener : public Component {
public:
    static bool pause;
    static float volume;
    void OnEnable() override;
    void OnDisable() override;
    // Enabled listeners, in the order they were switched on.
    static const std::vector<AudioListener*>& All();
};

}  // namespace kd
