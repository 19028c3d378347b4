/*
 * Turns the changes of a rickshaw job into spoken lines. Each frame the timers run first, then the
 * job's values are compared with last frame's, and an edge asks for a line: the language picks the
 * list, the list gives a random clip, and the manager grants or refuses it. A length above 0 means
 * the line really played, and the follow-up timers are derived from it. The exit clean-up may
 * unbind the job while these timers still have to run.
 */
#include "jobs/RickshawNPCAudio.h"

#include "core/AudioLanguageSettings.h"
#include "jobs/RickshawJobController.h"
#include "jobs/RickshawNPC.h"
#include "jobs/RickshawNPCAudioManager.h"
#include "platform/audio/AudioSource.h"

namespace kd {

void RickshawNPCAudio::Awake() {
    if (!dialogueSource) {
        AudioSource* s = GetComponent<AudioSource>();
        dialogueSource = s ? s : gameObject()->AddComponent<AudioSource>();
    }
    if (AudioSource* s = dialogueSource.get()) {
        s->playOnAwake = false;
        s->loop = false;
        s->spatialBlend = 0;
        s->dopplerLevel = 0;
        s->spread = 0;
        s->panStereo = 0;
        s->volume = Mathf::Clamp01(volume);
    }
    linesPlayed.reserve(6);
    if (!job)
        if (RickshawJobController* c = GetComponentInParent<RickshawJobController>(true)) Bind(c);
}

void RickshawNPCAudio::OnEnable() {
    // A line still playing from before the switch-off no longer holds the gate.
    if (AudioSource* s = dialogueSource.get(); s && s->isPlaying()) NotifyStopped();
}

void RickshawNPCAudio::OnDisable() {
    StopEnterLines();
    disableLeft_ = -1;
    NotifyStopped();
}

void RickshawNPCAudio::OnDestroy() { NotifyStopped(); }

void RickshawNPCAudio::NotifyStopped() {
    stopNoticeLeft_ = -1;
    if (RickshawNPCAudioManager* m = RickshawNPCAudioManager::Instance.get()) m->OnDialogueStopped(this);
}

// Takes over the job's current values, so a job already active or already carrying its passenger
// gives no edge on the next frame. An approach under way still does, since ResetLineFlags clears
// lastNpcApproaching.
void RickshawNPCAudio::Bind(RickshawJobController* controller) {
    job = controller;
    lastJobActive = controller && controller->jobActive;
    lastHasPassenger = controller && controller->hasPassenger;
    ResetLineFlags();
}

void RickshawNPCAudio::Unbind() {
    job = nullptr;
    lastJobActive = lastHasPassenger = lastNpcApproaching = false;
    StopEnterLines();
}

void RickshawNPCAudio::ResetLineFlags() {
    playedApproach = playedEnter = playedExit = false;
    lastNpcApproaching = false;
    StopEnterLines();
}

void RickshawNPCAudio::Update() {
    const float dt = Time::deltaTime();
    // Runs before the job check because the stop notice and the switch-off countdown must go on
    // after the exit line has unbound the job.
    Tick(dt);
    RickshawJobController* j = job.get();
    if (!j) return;
    const bool active = j->jobActive, seated = j->hasPassenger;
    if (active && !lastJobActive) ResetLineFlags();
    RickshawNPC* p = j->npc.get();
    const bool approaching = p && p->isApproaching;
    if (!playedApproach && approaching && !lastNpcApproaching)
        if (TryLine(Line::Approach) > 0) playedApproach = true;
    if (seated && !lastHasPassenger && !playedEnter) {
        enterStage_ = 1;
        float lo = Mathf::Min(enterDelayRange.x, enterDelayRange.y),
              hi = Mathf::Max(enterDelayRange.x, enterDelayRange.y);
        enterLeft_ = Mathf::Max(Random::Range(lo, hi), 0.0f);
        playedEnter = true;
    }
    if (!seated && lastHasPassenger && !playedExit) {
        StopEnterLines();
        float len = TryLine(j->lastMissionSuccess ? Line::Exit : Line::ExitFail);
        if (len > 0) {
            playedExit = true;
            HandleExitCleanup(len);
        }
    }
    if (!job) return;  // the clean-up above may have unbound
    lastNpcApproaching = approaching;
    lastJobActive = active;
    lastHasPassenger = seated;
}

// The stop notice goes first: with the default delays, a 3 s enter line has it due at 3.05 s,
// which frees the gate, and the second line asks at 3.15 s.
void RickshawNPCAudio::Tick(float dt) {
    if (stopNoticeLeft_ > 0) {
        stopNoticeLeft_ -= dt;
        if (stopNoticeLeft_ <= 0) NotifyStopped();
    }
    if (enterStage_ > 0) {
        enterLeft_ -= dt;
        if (enterLeft_ <= 0) {
            const int stage = enterStage_;
            // Cleared before the line is tried, so a refused line is dropped and stage 2 ends
            // here: enterLines above 2 still gives two lines at most.
            enterStage_ = 0;
            float len = TryLine(Line::Enter);
            if (stage == 1 && len > 0 && enterLines > 1) {
                enterStage_ = 2;
                enterLeft_ = Mathf::Max(len + betweenEnterLinesExtraDelay, 0.05f);
            }
        }
    }
    if (disableLeft_ > 0) {
        disableLeft_ -= dt;
        if (disableLeft_ <= 0) {
            disableLeft_ = -1;
            SetEnabled(false);
        }
    }
}

// Sets playedExit whatever TryLine returned, so the passenger-left edge in Update doesn't speak a
// second time when the job stays bound. Without a job the ride counts as a success.
void RickshawNPCAudio::PlayExitImmediate() {
    StopEnterLines();
    RickshawJobController* j = job.get();
    const bool success = !j || j->lastMissionSuccess;
    float len = TryLine(success ? Line::Exit : Line::ExitFail);
    playedExit = true;
    HandleExitCleanup(len);
}

// A 2 s line with the default 0.5 s extra switches the component off after 2.5 s. The 0.05 floor
// keeps the countdown above 0, which Tick needs to see it as running.
void RickshawNPCAudio::HandleExitCleanup(float length) {
    if (unbindOnExitStart) Unbind();
    if (disableAfterExit) disableLeft_ = Mathf::Max(Mathf::Max(disableAfterExitExtraDelay, 0.0f) + length, 0.05f);
}

float RickshawNPCAudio::TryLine(Line which) {
    const bool english = AudioLanguageSettings::Get() == AudioLanguage::English;
    const Clips* hi = nullptr;
    const Clips* en = nullptr;
    int slot = 0;
    switch (which) {
        case Line::Approach:
            hi = &approachDialogues, en = &approachDialoguesEnglish, slot = 0;
            break;
        case Line::Enter:
            hi = &enterDialogues, en = &enterDialoguesEnglish, slot = 1;
            break;
        case Line::Exit:
            hi = &exitDialogues, en = &exitDialoguesEnglish, slot = 2;
            break;
        case Line::ExitFail:
            hi = &exitFailDialogues, en = &exitFailDialoguesEnglish, slot = 3;
            break;
    }
    // Falls back to the other language when the chosen one has no clips. Each list keeps its own
    // used set: Exit in English is slot 2 + 4 = 6.
    bool useEnglish = english ? !en->empty() : hi->empty();
    const Clips& list = useEnglish ? *en : *hi;
    return TryPlayRandom(list, used_[slot + (useEnglish ? 4 : 0)]);
}

float RickshawNPCAudio::TryPlayRandom(const Clips& list, std::set<const AudioClip*>& used) {
    if (list.empty()) return 0;
    // The candidates: the list's clips, without those already used when the list must run out
    // first (all of them again once it has).
    const AudioClip* cand[32];
    int n = 0;
    for (const AudioClipPtr& c : list)
        if (c && n < 32 && (!useNoRepeatUntilAllUsed || !used.count(c.get()))) cand[n++] = c.get();
    if (n == 0 && useNoRepeatUntilAllUsed) {
        // No unused clip is left: a new round starts, and the last clip of the old one may open
        // it.
        used.clear();
        for (const AudioClipPtr& c : list)
            if (c && n < 32) cand[n++] = c.get();
    }
    if (n == 0) return 0;
    const AudioClip* pick = cand[Random::Range(0, n)];
    // Asked only once there is a clip to play, because a grant already registers this passenger
    // and starts the cooldown. Without a manager the line plays ungated.
    if (RickshawNPCAudioManager* m = RickshawNPCAudioManager::Instance.get(); m && !m->CanPlayDialogue(this)) return 0;
    AudioSource* src = dialogueSource.get();
    if (!src) return 0;
    AudioClipPtr clip;
    for (const AudioClipPtr& c : list)
        if (c.get() == pick) clip = c;
    float lo = Mathf::Min(pitchRange.x, pitchRange.y), hiP = Mathf::Max(pitchRange.x, pitchRange.y);
    src->Stop();
    src->clip = clip;
    src->volume = Mathf::Clamp01(volume);
    src->pitch = Mathf::Clamp(Random::Range(lo, hiP), 0.5f, 2.0f);
    src->Play();
    const float length = clip->length() / Mathf::Max(Mathf::Abs(src->pitch), 0.01f);
    stopNoticeLeft_ = length + 0.05f;
    if (length <= 0) return 0;
    // Marked only after playing, so a refusal by the gate doesn't use a clip up.
    if (useNoRepeatUntilAllUsed) used.insert(pick);
    linesPlayed.push_back(clip->name);
    return length;
}

}  // namespace kd
