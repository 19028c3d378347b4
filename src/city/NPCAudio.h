#pragma once
// A pedestrian's voice: a casual line in the chosen language when the player walks up (gated by
// the street's one voice slot, NPCAudioManager), one shout when it is shot and runs, one cry when
// it dies, and the settings its ragdoll cries with. Shouts and cries have no language.
#include <vector>

#include "city/NPCAudioManager.h"
#include "platform/audio/AudioClip.h"
#include "platform/scene/Core.h"

namespace kd {

class AudioSource;
class NPCNavigator;
class RagdollHurtOnSpawn;

class NPCAudio : public Component, public VoiceLineSpeaker {
public:
    Ref<AudioSource> audioSource;
    float talkRadius = 10;
    std::vector<AudioClipPtr> casualDialogues;         // Hindi
    std::vector<AudioClipPtr> casualDialoguesEnglish;  // English
    std::vector<AudioClipPtr> panicShouts;
    std::vector<AudioClipPtr> deathHurtClips;
    float deathHurtVolume = 0.9f;
    Vector2 deathHurtPitchRange{0.95f, 1.05f};
    std::vector<AudioClipPtr> ragdollHurtClips;
    float ragdollHurtVolume = 0.95f;
    Vector2 ragdollHurtPitchRange{0.95f, 1.05f};
    bool ragdollHurtUseShuffleBag = true;
    float ragdollHurtMinDistance = 1.5f;
    float ragdollHurtMaxDistance = 16;
    float volume = 0.9f;
    Vector2 pitchRange{0.95f, 1.05f};
    float maxDistance3D = 18;
    bool useNoRepeatUntilAllUsed = true;
    Ref<Transform> player;

    bool wasInTalkRange = false;
    bool panicOneShotUsed = false;
    bool deathOneShotUsed = false;
    // Clips used since each list was last exhausted.
    std::vector<const AudioClip*> usedTalkHindi, usedTalkEnglish, usedPanic, usedDeath;

    // Counters of the run, for the report.
    static int linesSinceLoad, shoutsSinceLoad, criesSinceLoad;
    static std::string lastClipSinceLoad;

    void Awake() override;
    void OnEnable() override;
    void Update() override;

    void OnDirectHit();
    void PlayDeathHurtOnce();
    void SetupRagdollHurt(RagdollHurtOnSpawn& ragdoll);
    void ForceStopTalkOnly();
    void StopVoiceLine() override { ForceStopTalkOnly(); }

    bool TryStartTalk();
    void GetActiveCasualList(std::vector<AudioClipPtr>*& list, std::vector<const AudioClip*>*& used);
    bool TryPlayFromBag(const std::vector<AudioClipPtr>& list, std::vector<const AudioClip*>& used, float& duration);
    float PlayClip(const AudioClipPtr& clip);

private:
    // One clip picked uniformly among the existing ones (not yet used, with no-repeat); null for none.
    const AudioClipPtr* Pick(const std::vector<AudioClipPtr>& list, std::vector<const AudioClip*>& used);
    Ref<NPCNavigator> npc_;
};

}  // namespace kd
