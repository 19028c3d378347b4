#pragma once
// The street's one voice slot. Pedestrians' casual lines and officers' exit lines share it: one
// speaker at a time, a new line at most every 4 s overall and every 10 s per speaker, a quarter of
// the approaches lead to a line, a panicking pedestrian cuts off whoever talks. Police gunshot
// sounds are spaced too (0.04 s overall, 0.07 s per shooter). One manager survives scene loads;
// every user tolerates its absence. Times are scaled game time.
#include <cstdint>
#include <vector>

#include "platform/scene/Core.h"

namespace kd {

// A speaker whose line can be cut off: the pedestrian's voice, the officer's exit line.
class VoiceLineSpeaker {
public:
    virtual ~VoiceLineSpeaker() = default;
    virtual void StopVoiceLine() = 0;
};

// Until when each id cools down. An entry whose time has passed counts as no entry, so its place
// is taken by the next id: the table stays as small as the ids cooling at once, and a street
// full of new speakers and shooters adds none.
class CooldownTable {
public:
    void Reserve(size_t n) { entries_.reserve(n); }
    bool Cooling(uint64_t id, float now) const {
        for (const Entry& e : entries_)
            if (e.id == id) return now < e.until;
        return false;
    }
    void Set(uint64_t id, float until, float now) {
        Entry* free = nullptr;
        for (Entry& e : entries_) {
            if (e.id == id) {
                e.until = until;
                return;
            }
            if (!free && now >= e.until) free = &e;
        }
        if (free)
            *free = {id, until};
        else
            entries_.push_back({id, until});
    }
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        uint64_t id;
        float until;
    };
    std::vector<Entry> entries_;
};

class NPCAudioManager : public Component {
public:
    static NPCAudioManager* Instance() { return instance_.get(); }

    bool allowOnlyOneTalkAtATime = true;
    float globalTalkCooldown = 4;
    float perNpcTalkCooldown = 10;
    float talkChanceOnEnter = 0.25f;
    bool panicStopsTalk = true;
    bool limitPoliceGunshots = true;
    float globalGunshotCooldown = 0.04f;
    float perShooterGunshotCooldown = 0.07f;

    float nextGlobalTalkTime = -999;
    CooldownTable nextNpcTalkTime;  // per speaker
    uint64_t currentSpeakerId = 0;  // 0 when the slot is free
    float currentSpeakerReleaseTime = 0;
    float nextGlobalGunTime = -999;
    CooldownTable nextShooterGunTime;

    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    // A pedestrian's voice (its instance id is the speaker id; it implements VoiceLineSpeaker).
    bool CanNpcTryTalk(Component* voice);
    void NotifyTalkStarted(Component* voice, float duration);
    void NotifyTalkCancelled(Component* voice);
    void NotifyPanicStarted(Component* voice);
    // An officer's exit line: no chance roll; the canceller (a VoiceLineSpeaker) is cut off when a
    // panicking pedestrian takes the slot.
    bool TryLockPoliceLine(uint64_t policeId, float duration, Component* canceller);
    bool CanPlayPoliceGunshot(uint64_t shooterId) const;
    void NotifyPoliceGunshotPlayed(uint64_t shooterId);

    bool SlotTaken() const { return allowOnlyOneTalkAtATime && currentSpeakerId != 0; }

private:
    static Ref<NPCAudioManager> instance_;
    // The lock holder's line, held weakly: a speaker destroyed while it talks only frees the slot.
    Ref<Component> currentSpeakerCancel_;

    bool Cooling(uint64_t id, float now) const;
    void TakeSlot(uint64_t id, float duration, Component* canceller);
    void FreeSlot();
};

}  // namespace kd
