#pragma once
// A sound emitter on an object. Play positions advance on the engine's unscaled clock, so
// isPlaying and fades behave the same with or without a sound device.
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
    void PlayOneShot(const AudioClipPtr& oneShot, float volumeScale = 1.0f);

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
        float volumeScale;
        float position;
        unsigned backendSource;
    };
    std::vector<OneShot>& oneShots() { return oneShots_; }
    unsigned backendSource = 0;
    bool restartRequested = false;  // the backend restarts the voice at position_
    float delay_ = 0;

    // Enabled sources, in the order they were switched on.
    static const std::vector<AudioSource*>& All();

private:
    bool playing_ = false;
    bool paused_ = false;
    float position_ = 0;
    std::vector<OneShot> oneShots_;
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
