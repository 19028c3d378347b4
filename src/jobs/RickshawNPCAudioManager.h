#pragma once
// Lets one passenger speak at a time: a line is granted only when no other passenger's line may
// still be playing and at least globalDialogueCooldown seconds have passed since the last grant.
// Kept across scene loads; a second manager removes its own object.
#include <vector>

#include "platform/scene/Core.h"

namespace kd {

class RickshawNPCAudio;

class RickshawNPCAudioManager : public Component {
public:
    static Ref<RickshawNPCAudioManager> Instance;

    bool preventDialogueOverlap = true;
    float globalDialogueCooldown = 0.3f;
    std::vector<Ref<RickshawNPCAudio>> activeAudioSources;
    float lastDialogueTime = -999;

    void Awake() override;
    void OnDestroy() override;

    bool CanPlayDialogue(RickshawNPCAudio* requester);
    void OnDialogueStopped(RickshawNPCAudio* source);

private:
    bool duplicate_ = false;
};

}  // namespace kd
