/*
 * Plays the train's engine loop, door sounds and spoken announcements from sources placed at three
 * coach speaker points. The train's door events start the one-shot sounds and the announcement
 * sequence, while Update keeps the sources in place and moves the engine source along the line
 * between the outer speakers to follow the listener. Culling silences and disables the sources
 * together, and appliedCulled records which state they are in. Announcement steps carry a copy of
 * annGen_, so raising that number makes older runs end at their next check.
 */
#include "metro/TrainAudioController.h"

#include <algorithm>

#include "core/AudioLanguageSettings.h"
#include "metro/Train.h"
#include "platform/render/Camera.h"

namespace kd {

void TrainAudioController::SetUpSource(AudioSource* s, bool isLoop) {
    if (!s) return;
    s->playOnAwake = false;
    s->loop = isLoop;
    s->spatialBlend = 1;
    s->rolloffMode = rolloffMode;
    s->minDistance = std::max(0.01f, minDistance);
    // Keeps the far distance at least 0.01 above the near one, whatever values are set.
    s->maxDistance = std::max(maxDistance, s->minDistance + 0.01f);
}

void TrainAudioController::SetUpAllSources() {
    SetUpSource(engineSource.get(), true);
    for (auto& s : doorSources) SetUpSource(s.get(), false);
    for (auto& s : announcementSources) SetUpSource(s.get(), false);
}

void TrainAudioController::Awake() {
    if (!train) train = GetComponent<Train>();
    // The main camera is preferred as the ear, and the object tagged Player is used only when
    // there is no camera. With neither, listener stays null: distance culling is off and the
    // engine sound stays at the middle speaker.
    if (!listener) {
        if (Camera* cam = Camera::main())
            listener = cam->transform();
        else if (GameObject* p = GameObject::FindWithTag("Player"))
            listener = p->transform();
    }
    if (!engineSource) {
        GameObject* g = GameObject::Create("TrainEngineSource", transform());
        g->transform()->SetLocalPositionAndRotation(Vector3::zero(), Quaternion::identity());
        engineSource = g->AddComponent<AudioSource>();
    }
    // Runs after the engine source has been found or made, so that a new one gets the same
    // settings as the rest.
    SetUpAllSources();
    BuildBag();
    PlaceSpeakerSources();
    RebuildCorridor();
    if (Transform* p = coachSpeakerPoints[1].get())
        if (AudioSource* e = engineSource.get()) e->transform()->SetPositionAndRotation(p->position(), p->rotation());
}

void TrainAudioController::OnEnable() {
    if (Train* t = train.get(); t && !hooked_) {
        Ref<TrainAudioController> self(this);
        openingToken_ = t->OnDoorsOpening.Subscribe([self] {
            if (TrainAudioController* a = self.get()) a->OnDoorsOpening();
        });
        closingToken_ = t->OnDoorsClosing.Subscribe([self] {
            if (TrainAudioController* a = self.get()) a->OnDoorsClosing();
        });
        // Remembers the train the tokens belong to, so OnDisable unsubscribes from that one even
        // if train is set to another.
        hooked_ = t;
    }
    // Catches up with a cull state that changed while the component was disabled.
    if (WantedCulled() != appliedCulled) ApplyCullState(WantedCulled());
}

void TrainAudioController::OnDisable() {
    if (Train* t = hooked_.get()) {
        t->OnDoorsOpening.Unsubscribe(openingToken_);
        t->OnDoorsClosing.Unsubscribe(closingToken_);
    }
    hooked_ = nullptr;
    StopAllWork();
}

void TrainAudioController::StopAllWork() {
    // Raised before the sequence is stopped, so that a nested sequence still running finds a
    // number other than its own and plays nothing more.
    ++annGen_;
    if (announcement_) StopSequence(announcement_);
    announcement_ = {};
    for (auto& s : doorSources)
        if (AudioSource* a = s.get()) a->Stop();
    for (auto& s : announcementSources)
        if (AudioSource* a = s.get()) a->Stop();
    // Paused, not stopped, so StartEngineLoop can carry on from the same point of the loop.
    if (AudioSource* e = engineSource.get()) e->Pause();
}

void TrainAudioController::Start() {
    if (!appliedCulled) StartEngineLoop();
}

void TrainAudioController::StartEngineLoop() {
    AudioSource* e = engineSource.get();
    if (!e) return;
    e->clip = engineLoopClip;
    e->loop = true;
    e->volume = engineVolume;
    e->pitch = enginePitch;
    if (!engineLoopClip) return;
    // A paused source has to be resumed with UnPause, and one already playing is left alone so the
    // loop does not jump back to its start.
    if (e->isPaused())
        e->UnPause();
    else if (!e->isPlaying())
        e->Play();
}

void TrainAudioController::PlaceSpeakerSources() {
    for (size_t i = 0; i < 3; ++i) {
        Transform* p = coachSpeakerPoints[i].get();
        if (!p) continue;
        // A source that sits on the speaker point itself already moves with it and needs no
        // placing.
        for (AudioSource* s : {doorSources[i].get(), announcementSources[i].get()})
            if (s && s->transform() != p) s->transform()->SetPositionAndRotation(p->position(), p->rotation());
    }
}

void TrainAudioController::RebuildCorridor() {
    Transform *a = coachSpeakerPoints[0].get(), *b = coachSpeakerPoints[1].get(), *c = coachSpeakerPoints[2].get();
    corridorReady = a && b && c;
    if (!corridorReady) return;
    // The corridor is a flat line from the first speaker to the third. Heights are dropped so that
    // only the listener's place along the train counts; MoveEngineSource puts the height back.
    anchorCorridorA = a->position();
    anchorCorridorA.y = 0;
    anchorCorridorB = c->position();
    anchorCorridorB.y = 0;
}

void TrainAudioController::UpdateDistanceCulling() {
    Transform* l = listener.get();
    if (!l) {
        distanceCulled = false;
        return;
    }
    Transform* ref = coachSpeakerPoints[1].get();
    const float d = Vector3::Distance(l->position(), ref ? ref->position() : transform()->position());
    const float h = std::max(0.0f, hysteresis);
    // Two thresholds stop the sound from flickering at the edge. With audibleDistance 100 and
    // hysteresis 10, it is culled beyond 110 and comes back only below 90; in between, the last
    // state holds.
    if (!distanceCulled && d > audibleDistance + h)
        distanceCulled = true;
    else if (distanceCulled && d < std::max(0.0f, audibleDistance - h))
        distanceCulled = false;
}

void TrainAudioController::ApplyCullState(bool culled) {
    // Set first, since the announcement steps test it to decide whether they may still play.
    appliedCulled = culled;
    if (culled) {
        StopAllWork();
        for (AudioSource* s :
             {engineSource.get(), doorSources[0].get(), doorSources[1].get(), doorSources[2].get(),
              announcementSources[0].get(), announcementSources[1].get(), announcementSources[2].get()})
            if (s) s->SetEnabled(false);
        return;
    }
    // The sources must be enabled before the engine loop is started on them.
    for (AudioSource* s : {engineSource.get(), doorSources[0].get(), doorSources[1].get(), doorSources[2].get(),
                           announcementSources[0].get(), announcementSources[1].get(), announcementSources[2].get()})
        if (s) s->SetEnabled(true);
    StartEngineLoop();
    // Snaps the engine source into place, as it was not moved while culled and would otherwise
    // glide over from its old position.
    MoveEngineSource(true);
}

void TrainAudioController::SetExternalCulled(bool culled) {
    externalCulled = culled;
    // Takes effect at once instead of waiting for the next timed check in Update.
    if (WantedCulled() != appliedCulled) ApplyCullState(WantedCulled());
}

// Being inside means being below a coach model in the hierarchy, so a listener merely standing
// within a coach does not count until it is attached.
bool TrainAudioController::ListenerInsideTrain() const {
    Transform* l = listener.get();
    Train* t = train.get();
    if (!l || !t) return false;
    const size_t n = std::min<size_t>(3, t->coaches.size());
    for (size_t k = 0; k < n; ++k)
        if (Transform* m = t->coaches[k].model.get(); m && l->IsChildOf(m)) return true;
    return false;
}

void TrainAudioController::MoveEngineSource(bool snap) {
    Transform* p1 = coachSpeakerPoints[1].get();
    AudioSource* e = engineSource.get();
    if (!p1 || !e) return;
    Transform* l = listener.get();
    Vector3 target = p1->position();
    Quaternion targetRot = p1->rotation();
    // The source follows the listener only in the station zone or aboard. Otherwise, or when a
    // speaker point is missing, it stays with the middle speaker.
    if (useCorridorFollowInStationZone && corridorReady && l && (stationZoneActive || ListenerInsideTrain())) {
        Vector3 lp = l->position();
        lp.y = 0;
        const Vector3 ab = anchorCorridorB - anchorCorridorA;
        const float len2 = ab.sqrMagnitude();
        // Projects the listener onto the corridor and clamps to its ends. For a corridor from
        // (0,0,0) to (40,0,0) and a listener at (10,0,5), this is 400 / 1600 = 0.25. A corridor of
        // almost no length uses its middle and avoids the division by zero.
        const float t = len2 <= 0.0001f ? 0.5f : Mathf::Clamp01(Vector3::Dot(lp - anchorCorridorA, ab) / len2);
        Vector3 dir;
        if (len2 < 0.0001f) {
            dir = p1->forward();
            dir.y = 0;
            dir = dir.normalized();
        } else {
            dir = ab.normalized();
        }
        const Vector3 side = Vector3::Cross(Vector3::up(), dir).normalized();
        // The ahead and side offsets are added after the clamp, so the target can lie beyond the
        // end of the corridor. Negative values move it back or to the other side.
        target = anchorCorridorA + ab * t + dir * corridorAheadMeters + side * corridorLateralMeters;
        target.y = p1->position().y + corridorHeightOffset;
        // The direction is zero when the corridor has no length and the speaker points straight up
        // or down; the speaker's own rotation is then kept.
        if (dir.sqrMagnitude() > 0) targetRot = Quaternion::LookRotation(dir, Vector3::up());
    }
    Transform* et = e->transform();
    if (snap) {
        // Clears the speed SmoothDamp carries between frames, so the next smoothed move starts
        // from rest.
        engineVel = Vector3::zero();
        et->SetPositionAndRotation(target, targetRot);
        return;
    }
    const float dt = Time::deltaTime();
    const Vector3 p = Vector3::SmoothDamp(et->position(), target, engineVel, std::max(0.01f, corridorFollowSmoothTime),
                                          std::max(0.01f, corridorFollowMaxSpeed), dt);
    // The exponential makes the turn depend on elapsed time and not on the frame rate: a 1/60 s
    // frame covers 1 - exp(-0.2), about 0.18 of what is left.
    et->SetPositionAndRotation(p, Quaternion::Slerp(et->rotation(), targetRot, 1 - std::exp(-12 * dt)));
}

void TrainAudioController::Update() {
    PlaceSpeakerSources();
    const float now = Time::time();
    if (now >= nextAnchorEvalT) {
        // The corridor and the culling are worked out at intervals, at least 0.03 s apart, while
        // the sources are placed every frame.
        nextAnchorEvalT = now + std::max(0.03f, anchorEvaluateInterval);
        RebuildCorridor();
        if (useDistanceCulling) UpdateDistanceCulling();
        if (WantedCulled() != appliedCulled) ApplyCullState(WantedCulled());
    }
    if (appliedCulled) return;
    if (AudioSource* e = engineSource.get()) {
        e->volume = engineVolume;
        e->pitch = enginePitch;
        // Also brings the engine back after OnDisable paused it, as OnEnable restarts it only when
        // the cull state changes.
        if (engineLoopClip && !e->isPlaying()) StartEngineLoop();
    }
    MoveEngineSource(false);
}

void TrainAudioController::PlayDoorClip() {
    if (!doorOneShotClip) return;
    bool played = false;
    for (auto& s : doorSources)
        if (AudioSource* a = s.get(); a && a->isActiveAndEnabled()) {
            a->PlayOneShot(doorOneShotClip, doorVolume);
            played = true;
        }
    // The name is noted only if at least one source could play the clip.
    if (played) lastClip_ = doorOneShotClip->name;
}

void TrainAudioController::OnDoorsOpening() {
    if (appliedCulled) return;
    doorsOpen = true;
    PlayDoorClip();
    // A new opening replaces an announcement still running from the last one. The number must be
    // raised before the new sequence starts, because that sequence copies it as its own.
    ++annGen_;
    if (announcement_) StopSequence(announcement_);
    announcement_ = StartSequence(AnnouncementSequence());
}

void TrainAudioController::OnDoorsClosing() {
    if (appliedCulled) return;
    // Cancels an announcement only if it has not got past its first frame; one already under way
    // goes on while the doors close.
    doorsOpen = false;
    PlayDoorClip();
}

void TrainAudioController::BuildBag() {
    bag.resize(announcements.size());
    for (size_t i = 0; i < bag.size(); ++i) bag[i] = static_cast<int>(i);
    const int n = static_cast<int>(bag.size());
    // Shuffles in place: position p swaps with a random entry from p to the end. The upper bound n
    // must be exclusive, as it is no valid index.
    for (int p = 0; p < n; ++p) std::swap(bag[static_cast<size_t>(p)], bag[static_cast<size_t>(Random::Range(p, n))]);
    bagPos = 0;
    bagBuiltFor_ = announcements.size();
}

int TrainAudioController::DrawFromBag() {
    if (announcements.empty()) return -1;
    // Rebuilds when announcements were added or removed, since the stored indices could point past
    // the end of the list. A used-up bag is shuffled anew below, so each item is heard once per
    // bag.
    if (bagBuiltFor_ != announcements.size() || bag.size() != announcements.size()) BuildBag();
    if (bagPos >= static_cast<int>(bag.size())) BuildBag();
    return bag[static_cast<size_t>(bagPos++)];
}

float TrainAudioController::Draw(Vector2 r) const {
    // The two ends of the range may be given in either order, and equal ends give that value
    // without a random draw.
    const float a = std::min(r.x, r.y), b = std::max(r.x, r.y);
    return a == b ? a : Random::Range(a, b);
}

void TrainAudioController::PlayOnAnnouncementSources(const AudioClipPtr& clip, float volume) {
    if (!clip) return;
    for (auto& s : announcementSources)
        if (AudioSource* a = s.get(); a && a->isActiveAndEnabled()) a->PlayOneShot(clip, volume);
    lastClip_ = clip->name;
}

Sequence TrainAudioController::WaitWhilePaused() {
    while (AudioListener::pause) co_await NextFrame();
}

Sequence TrainAudioController::ScaledWait(float seconds) {
    float waited = 0;
    while (waited < seconds) {
        co_await NextFrame();
        // Frames during an audio pause do not count, so a wait for a clip's length stretches by as
        // long as the clip itself was held.
        if (!AudioListener::pause) waited += Time::deltaTime();
    }
}

Sequence TrainAudioController::PlayBilingual(AudioClipPtr hindi, AudioClipPtr english, float volume, int gen) {
    // A sequence stopped meanwhile (culled, switched off, a new opening) plays nothing more.
    auto live = [this, gen] { return gen == annGen_ && !appliedCulled; };
    if (useGameLanguageSetting) {
        AudioClipPtr c = AudioLanguageSettings::Get() == AudioLanguage::English ? english : hindi;
        // If the chosen language has no clip, the other one is played instead of silence.
        if (!c) c = english ? english : hindi;
        if (!c) co_return;
        co_await StartSequence(WaitWhilePaused());
        // Checked after the wait, because the run may have been culled or replaced while the audio
        // was paused.
        if (!live()) co_return;
        PlayOnAnnouncementSources(c, volume);
        // PlayOneShot does not wait, so the clip's length is waited out here to keep the next clip
        // from talking over it.
        co_await StartSequence(ScaledWait(c->length()));
        co_return;
    }
    if (playHindi && hindi) {
        co_await StartSequence(WaitWhilePaused());
        if (!live()) co_return;
        PlayOnAnnouncementSources(hindi, volume);
        co_await StartSequence(ScaledWait(hindi->length()));
    }
    if (playHindi && playEnglish) co_await StartSequence(ScaledWait(Draw(gapHindiToEnglish)));
    if (playEnglish && english) {
        co_await StartSequence(WaitWhilePaused());
        if (!live()) co_return;
        PlayOnAnnouncementSources(english, volume);
        co_await StartSequence(ScaledWait(english->length()));
    }
}

Sequence TrainAudioController::AnnouncementSequence() {
    // Copied once at the start and compared after each wait; a difference means that this run has
    // been replaced or stopped.
    const int gen = annGen_;
    co_await NextFrame();
    if (!doorsOpen || appliedCulled) co_return;
    if (const float g = Draw(preDoorGap); g > 0) co_await StartSequence(ScaledWait(g));
    if (appliedCulled || gen != annGen_) co_return;
    if (doorSafety.hindi || doorSafety.english)
        co_await StartSequence(PlayBilingual(doorSafety.hindi, doorSafety.english, doorSafety.volume, gen));
    if (appliedCulled || gen != annGen_) co_return;
    co_await StartSequence(ScaledWait(Draw(betweenSafetyAndNextStationGap)));
    if (appliedCulled || gen != annGen_) co_return;
    int i = 0;
    if (Train* t = train.get(); t && !t->stations.empty()) i = std::clamp(t->targetStationIndex, 0, 2);
    const BilingualClip& next = nextStation[static_cast<size_t>(i)];
    co_await StartSequence(PlayBilingual(next.hindi, next.english, next.volume, gen));
    if (appliedCulled || gen != annGen_) co_return;
    // Drawn only when the run gets this far, so a run cut short earlier uses up no announcement
    // from the bag.
    if (const int k = DrawFromBag(); k >= 0) {
        const BilingualAnnouncementItem& a = announcements[static_cast<size_t>(k)];
        if (a.hindi || a.english) co_await StartSequence(PlayBilingual(a.hindi, a.english, a.volume, gen));
    }
    if (appliedCulled || gen != annGen_) co_return;
    co_await StartSequence(ScaledWait(Draw(afterAnnouncementGap)));
    // Counts only runs that reached their end, not those that were culled or replaced.
    ++announcementRuns;
}

}  // namespace kd
