/*
 * Decides who may speak and when, from scaled time stamps and one slot. A pedestrian asks with
 * CanNpcTryTalk and reports with NotifyTalkStarted once its clip plays, whereas an officer checks
 * and takes the slot in the single call TryLockPoliceLine. Update frees the slot when the line's
 * time is up; a cancel or a panic frees it sooner. Gunshots use separate timers and never touch
 * the slot.
 */
#include "city/NPCAudioManager.h"

#include <algorithm>

namespace kd {

Ref<NPCAudioManager> NPCAudioManager::instance_;

void NPCAudioManager::Awake() {
    // A second manager (the scene loaded again) removes its own object; the first one stays.
    if (instance_ && instance_.get() != this) {
        Destroy(gameObject());
        return;
    }
    instance_ = this;
    DontDestroyOnLoad(gameObject());
    nextNpcTalkTime.Reserve(64);
    nextShooterGunTime.Reserve(16);
}

void NPCAudioManager::OnDestroy() {
    if (instance_.get() == this) instance_ = nullptr;
}

void NPCAudioManager::Update() {
    if (allowOnlyOneTalkAtATime && currentSpeakerId != 0 && Time::time() >= currentSpeakerReleaseTime) FreeSlot();
}

bool NPCAudioManager::Cooling(uint64_t id, float now) const {
    if (now < nextGlobalTalkTime) return true;
    return nextNpcTalkTime.Cooling(id, now);
}

// Cooldowns run from the start of the line. With the defaults, a 6 s line begun at 10 blocks
// everyone until 14 by cooldown and until 16 by the slot, and its own speaker until 20.
void NPCAudioManager::TakeSlot(uint64_t id, float duration, Component* canceller) {
    const float now = Time::time();
    nextGlobalTalkTime = now + std::max(globalTalkCooldown, 0.0f);
    nextNpcTalkTime.Set(id, now + std::max(perNpcTalkCooldown, 0.0f), now);
    if (!allowOnlyOneTalkAtATime) return;
    currentSpeakerId = id;
    currentSpeakerReleaseTime = now + std::max(duration, 0.05f);
    currentSpeakerCancel_ = canceller;
}

void NPCAudioManager::FreeSlot() {
    currentSpeakerId = 0;
    currentSpeakerReleaseTime = 0;
    currentSpeakerCancel_ = nullptr;
}

bool NPCAudioManager::CanNpcTryTalk(Component* voice) {
    if (!voice || Cooling(voice->GetInstanceID(), Time::time())) return false;
    // A failed roll sets no cooldown, so the next approach may roll again at once.
    if (Random::value() > std::clamp(talkChanceOnEnter, 0.0f, 1.0f)) return false;
    return !SlotTaken();
}

void NPCAudioManager::NotifyTalkStarted(Component* voice, float duration) {
    if (voice) TakeSlot(voice->GetInstanceID(), duration, voice);
}

void NPCAudioManager::NotifyTalkCancelled(Component* voice) {
    if (voice && SlotTaken() && currentSpeakerId == voice->GetInstanceID()) FreeSlot();
}

void NPCAudioManager::NotifyPanicStarted(Component* voice) {
    if (!panicStopsTalk || !SlotTaken()) return;
    // The speaker's own shout replaces its line on the same source, so nothing has to be cut off.
    if (voice && currentSpeakerId == voice->GetInstanceID()) return;
    // A speaker gone meanwhile reads as none: only the slot is freed.
    auto* speaker = dynamic_cast<VoiceLineSpeaker*>(currentSpeakerCancel_.get());
    // Freed after the speaker was read, since this clears the reference, and before StopVoiceLine,
    // which may call back into NotifyTalkCancelled.
    FreeSlot();
    if (speaker) speaker->StopVoiceLine();
}

bool NPCAudioManager::TryLockPoliceLine(uint64_t policeId, float duration, Component* canceller) {
    if (Cooling(policeId, Time::time()) || SlotTaken()) return false;
    TakeSlot(policeId, duration, canceller);
    return true;
}

bool NPCAudioManager::CanPlayPoliceGunshot(uint64_t shooterId) const {
    if (!limitPoliceGunshots) return true;
    const float now = Time::time();
    if (now < nextGlobalGunTime) return false;
    return !nextShooterGunTime.Cooling(shooterId, now);
}

// CanPlayPoliceGunshot only asks; the spacing holds only if this is called after each shot that is
// played.
void NPCAudioManager::NotifyPoliceGunshotPlayed(uint64_t shooterId) {
    if (!limitPoliceGunshots) return;
    const float now = Time::time();
    nextGlobalGunTime = now + globalGunshotCooldown;
    nextShooterGunTime.Set(shooterId, now + perShooterGunshotCooldown, now);
}

}  // namespace kd
