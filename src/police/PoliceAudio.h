#pragma once
// An officer's voice: one exit line, asked for once when the officer gets out of the car, played
// through the street's shared voice slot (waiting up to maxWaitForSlot for it), in the chosen
// language, from a no-repeat shuffle of the clips.
#include <cstdint>
#include <memory>
#include <vector>

#include "city/NPCAudioManager.h"
#include "platform/scene/Core.h"

namespace kd {

class AudioSource;
using AudioClipPtr = std::shared_ptr<class AudioClip>;

class PoliceAudio : public Component, public VoiceLineSpeaker {
public:
    Ref<AudioSource> voiceSource;
    std::vector<AudioClipPtr> exitClips;         // Hindi
    std::vector<AudioClipPtr> englishExitClips;  // English
    float volume = 1;
    Vector2 pitchRange{0.98f, 1.02f};
    float minDistance = 2;
    float maxDistance = 18;
    float maxWaitForSlot = 1.2f;
    bool exitPlayed = false;
    std::vector<int32_t> bag;
    int32_t bagPtr = 0;
    int lastLang = -1;
    // Whether a line was granted the slot and started (the report's figure).
    bool lineStarted = false;

    void Awake() override;
    void OnDisable() override;
    void Update() override;
    void PlayExitLineOnce();
    void ForceStop();
    void StopVoiceLine() override { ForceStop(); }

    const std::vector<AudioClipPtr>& GetActiveExitList() const;
    int GetActiveExitListCount() const { return static_cast<int>(GetActiveExitList().size()); }

private:
    void RefillBag();
    AudioClipPtr PickFromBag();
    void TryExitLine();
    bool waiting_ = false;
    float deadline_ = 0, nextTry_ = 0;
};

}  // namespace kd
