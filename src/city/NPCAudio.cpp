/*
 * Plays a pedestrian's lines, shouts and cries through one AudioSource, which Awake finds or adds
 * and sets up as a 3D source. Update watches the distance to the player and tries one casual line
 * on each entry into range, asking the manager for leave first and telling it the line's length
 * afterwards. Clips are drawn at random from lists, each with a record of those already used, so
 * that a list is played through before it repeats. The shout and the cry are one-shots: their
 * flags are cleared only when the component is enabled again.
 */
#include "city/NPCAudio.h"

#include <algorithm>
#include <cmath>

#include "city/NPCNavigator.h"
#include "city/RagdollHurtOnSpawn.h"
#include "core/AudioLanguageSettings.h"
#include "platform/audio/AudioSource.h"

namespace kd {

int NPCAudio::linesSinceLoad = 0;
int NPCAudio::shoutsSinceLoad = 0;
int NPCAudio::criesSinceLoad = 0;
std::string NPCAudio::lastClipSinceLoad;

namespace {
bool Used(const std::vector<const AudioClip*>& used, const AudioClip* c) {
    return std::find(used.begin(), used.end(), c) != used.end();
}
}  // namespace

void NPCAudio::Awake() {
    npc_ = GetComponent<NPCNavigator>();
    AudioSource* s = audioSource.get();
    if (!s) s = GetComponent<AudioSource>();
    if (!s) s = gameObject()->AddComponent<AudioSource>();
    audioSource = s;
    s->playOnAwake = false;
    s->loop = false;
    s->spatialBlend = 1;
    s->rolloffMode = AudioRolloffMode::Linear;
    s->maxDistance = std::max(maxDistance3D, 1.0f);
    s->dopplerLevel = 0;
    s->volume = volume;
    if (!player)
        if (GameObject* p = GameObject::FindWithTag("Player")) player = p->transform();
    for (auto* v : {&usedTalkHindi, &usedTalkEnglish, &usedPanic, &usedDeath}) v->reserve(16);
}

// A pooled body speaks afresh after reuse: the one-shot flags are cleared, and a player already in
// range counts as a new arrival. The used-clip records are kept.
void NPCAudio::OnEnable() {
    wasInTalkRange = false;
    panicOneShotUsed = false;
    deathOneShotUsed = false;
}

void NPCAudio::Update() {
    Transform* p = player.get();
    NPCNavigator* n = npc_.get();
    if (!p || !n || n->IsDead()) return;
    const bool inRange = (p->position() - transform()->position()).sqrMagnitude() <= talkRadius * talkRadius;
    if (inRange && !wasInTalkRange && !n->IsFleeing()) TryStartTalk();
    // Updated whether or not a line was played, so a refused attempt is not retried every frame:
    // the player has to leave the radius and come back.
    wasInTalkRange = inRange;
}

// Picks the list for the chosen language and falls back to the other when it is empty. The used
// record is switched along with the list, so each language keeps its own progress.
void NPCAudio::GetActiveCasualList(std::vector<AudioClipPtr>*& list, std::vector<const AudioClip*>*& used) {
    if (AudioLanguageSettings::Get() == AudioLanguage::English) {
        if (!casualDialoguesEnglish.empty()) {
            list = &casualDialoguesEnglish;
            used = &usedTalkEnglish;
        } else {
            list = &casualDialogues;
            used = &usedTalkHindi;
        }
    } else if (!casualDialogues.empty()) {
        list = &casualDialogues;
        used = &usedTalkHindi;
    } else {
        list = &casualDialoguesEnglish;
        used = &usedTalkEnglish;
    }
}

bool NPCAudio::TryStartTalk() {
    std::vector<AudioClipPtr>* list = nullptr;
    std::vector<const AudioClip*>* used = nullptr;
    GetActiveCasualList(list, used);
    if (!list || list->empty()) return false;
    NPCAudioManager* m = NPCAudioManager::Instance();
    if (m && !m->CanNpcTryTalk(this)) return false;
    float duration = 0;
    if (!TryPlayFromBag(*list, *used, duration)) return false;
    ++linesSinceLoad;
    if (m) m->NotifyTalkStarted(this, duration);
    return true;
}

// Counts the usable clips, draws an index k among them, then walks the list again with the same
// filter to reach the k-th. Null entries are skipped in both passes.
const AudioClipPtr* NPCAudio::Pick(const std::vector<AudioClipPtr>& list, std::vector<const AudioClip*>& used) {
    int existing = 0, fresh = 0;
    for (const AudioClipPtr& c : list)
        if (c) {
            ++existing;
            if (!Used(used, c.get())) ++fresh;
        }
    if (existing == 0) return nullptr;
    bool onlyFresh = useNoRepeatUntilAllUsed;
    if (onlyFresh && fresh == 0) {
        // Every clip has been used, so a new round begins with all of them. The clip played last
        // may then come up first.
        used.clear();
        fresh = existing;
    }
    const int k = Random::Range(0, onlyFresh ? fresh : existing);
    int i = 0;
    for (const AudioClipPtr& c : list) {
        if (!c || (onlyFresh && Used(used, c.get()))) continue;
        if (i++ == k) return &c;
    }
    return nullptr;
}

bool NPCAudio::TryPlayFromBag(const std::vector<AudioClipPtr>& list, std::vector<const AudioClip*>& used,
                              float& duration) {
    duration = 0;
    if (!audioSource || list.empty()) return false;
    const AudioClipPtr* c = Pick(list, used);
    if (!c) return false;
    duration = PlayClip(*c);
    if (duration <= 0) return false;
    // Recorded only once the clip has really started, so a failed attempt does not use it up.
    if (useNoRepeatUntilAllUsed) used.push_back(c->get());
    return true;
}

float NPCAudio::PlayClip(const AudioClipPtr& clip) {
    AudioSource* s = audioSource.get();
    if (!s || !clip) return 0;
    s->Stop();
    s->spatialBlend = 1;
    s->clip = clip;
    s->volume = std::clamp(volume, 0.0f, 1.0f);
    s->pitch = std::clamp(Random::Range(pitchRange.x, pitchRange.y), 0.5f, 2.0f);
    s->Play();
    lastClipSinceLoad = clip->name;
    // The pitch changes the playing time: a clip of 2.1 s at pitch 1.05 lasts 2 s. The manager
    // holds the voice slot for this long.
    return clip->length() / std::max(std::fabs(s->pitch), 0.01f);
}

void NPCAudio::OnDirectHit() {
    if (panicOneShotUsed) return;
    panicOneShotUsed = true;
    // Told before the shout starts, so that another speaker's line is cut off first. The shout
    // itself takes no voice slot.
    if (NPCAudioManager* m = NPCAudioManager::Instance()) m->NotifyPanicStarted(this);
    float d = 0;
    if (TryPlayFromBag(panicShouts, usedPanic, d)) ++shoutsSinceLoad;
}

void NPCAudio::PlayDeathHurtOnce() {
    if (deathOneShotUsed) return;
    deathOneShotUsed = true;
    AudioSource* s = audioSource.get();
    if (!s) return;
    const AudioClipPtr* c = Pick(deathHurtClips, usedDeath);
    if (!c) return;
    if (useNoRepeatUntilAllUsed) usedDeath.push_back(c->get());
    s->spatialBlend = 1;
    s->volume = std::clamp(deathHurtVolume, 0.0f, 1.0f);
    s->pitch = std::clamp(Random::Range(deathHurtPitchRange.x, deathHurtPitchRange.y), 0.5f, 2.0f);
    // Played without stopping the source first, unlike PlayClip, so the source's own clip stays
    // assigned.
    s->PlayOneShot(*c);
    lastClipSinceLoad = (*c)->name;
    ++criesSinceLoad;
}

void NPCAudio::SetupRagdollHurt(RagdollHurtOnSpawn& r) {
    r.clips = ragdollHurtClips;
    r.volume = ragdollHurtVolume;
    r.pitchRange = ragdollHurtPitchRange;
    r.useShuffleBag = ragdollHurtUseShuffleBag;
    r.minDistance = ragdollHurtMinDistance;
    r.maxDistance = ragdollHurtMaxDistance;
}

void NPCAudio::ForceStopTalkOnly() {
    // When the manager calls this during a panic it has already freed the slot, so the cancel
    // notice below finds nothing to release.
    if (AudioSource* s = audioSource.get()) s->Stop();
    if (NPCAudioManager* m = NPCAudioManager::Instance()) m->NotifyTalkCancelled(this);
}

}  // namespace kd
