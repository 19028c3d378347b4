/*
 * Guards the one voice channel shared by the passengers. A grant is an entry in activeAudioSources
 * plus its time; the entry goes when the speaker reports its end, or at a later request that finds
 * it silent or gone.
 */
#include "jobs/RickshawNPCAudioManager.h"

#include <algorithm>

#include "jobs/RickshawNPCAudio.h"
#include "platform/audio/AudioSource.h"

namespace kd {

Ref<RickshawNPCAudioManager> RickshawNPCAudioManager::Instance;

void RickshawNPCAudioManager::Awake() {
    if (Instance && Instance.get() != this) {
        duplicate_ = true;
        Destroy(gameObject());
        return;
    }
    Instance = this;
    activeAudioSources.reserve(8);
    DontDestroyOnLoad(gameObject());
}

void RickshawNPCAudioManager::OnDestroy() {
    // A duplicate must leave Instance pointing at the first manager.
    if (!duplicate_ && Instance.get() == this) Instance = nullptr;
}

bool RickshawNPCAudioManager::CanPlayDialogue(RickshawNPCAudio* requester) {
    if (!preventDialogueOverlap) return true;
    const float now = Time::time();
    if (now - lastDialogueTime < globalDialogueCooldown) return false;
    auto gone = [](const Ref<RickshawNPCAudio>& r) {
        RickshawNPCAudio* a = r.get();
        if (!a || !a->isActiveAndEnabled()) return true;
        AudioSource* s = a->dialogueSource.get();
        return !s || !s->isPlaying();
    };
    activeAudioSources.erase(std::remove_if(activeAudioSources.begin(), activeAudioSources.end(), gone),
                             activeAudioSources.end());
    if (!activeAudioSources.empty()) return false;
    activeAudioSources.push_back(requester);
    lastDialogueTime = now;
    return true;
}

void RickshawNPCAudioManager::OnDialogueStopped(RickshawNPCAudio* source) {
    activeAudioSources.erase(std::remove_if(activeAudioSources.begin(), activeAudioSources.end(),
                                            [&](const Ref<RickshawNPCAudio>& r) { return r.get() == source; }),
                             activeAudioSources.end());
}

}  // namespace kd
