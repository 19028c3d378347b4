#pragma once
// A ragdoll's one cry: played once when the component is switched on, then it switches itself off.
// The clip comes from a shuffled bag of the list (or a random draw), at a random pitch.
#include <cstdint>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/scene/Core.h"

namespace kd {

class AudioSource;

class RagdollHurtOnSpawn : public Component {
public:
    Ref<AudioSource> source;
    std::vector<AudioClipPtr> clips;
    float volume = 0.95f;
    Vector2 pitchRange{0.95f, 1.05f};
    bool useShuffleBag = true;
    float minDistance = 1.5f;
    float maxDistance = 16;
    std::vector<int32_t> bag;
    int32_t bagPtr = 0;

    // Counters of the run, for the report.
    static int criesSinceLoad;

    RagdollHurtOnSpawn() { bag.reserve(16); }
    void OnEnable() override;
    void PlayOnce();
    AudioClipPtr PickClip();
    bool played() const { return played_; }

private:
    bool played_ = false;
};

}  // namespace kd
