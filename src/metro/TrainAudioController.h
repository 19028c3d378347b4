#pragma once
// A train's sound: a looping engine that follows the train (and, for a listener in or near the
// train, glides along the coaches), a door sound at both ends of each door cycle, and, each time
// the doors open, station announcements in Hindi and English: a door-safety message, the clip of
// the station being served and one general announcement drawn from a shuffled bag. All of it
// goes silent beyond an audible distance or on the metro manager's order.
#include <array>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Core.h"

namespace kd {

class Train;

class TrainAudioController : public Component {
public:
    struct BilingualClip {
        AudioClipPtr hindi;
        AudioClipPtr english;
        float volume = 0.95f;
    };
    struct BilingualAnnouncementItem {
        AudioClipPtr hindi;
        AudioClipPtr english;
        float volume = 0.9f;
    };

    Ref<Train> train;
    Ref<Transform> listener;
    std::array<Ref<Transform>, 3> coachSpeakerPoints;
    Ref<AudioSource> engineSource;
    AudioClipPtr engineLoopClip;
    float engineVolume = 0.65f;
    float enginePitch = 1;
    bool useCorridorFollowInStationZone = true;
    float corridorFollowSmoothTime = 0.22f;
    float corridorFollowMaxSpeed = 40;
    float corridorAheadMeters = 2;
    float corridorLateralMeters = 0;
    float corridorHeightOffset = 1.2f;
    float anchorEvaluateInterval = 0.1f;
    std::array<Ref<AudioSource>, 3> doorSources;
    AudioClipPtr doorOneShotClip;
    float doorVolume = 0.9f;
    std::array<Ref<AudioSource>, 3> announcementSources;
    bool useGameLanguageSetting = true;
    bool playHindi = true;
    bool playEnglish = true;
    BilingualClip doorSafety;
    std::array<BilingualClip, 3> nextStation;
    std::vector<BilingualAnnouncementItem> announcements;
    Vector2 preDoorGap{0, 0};
    Vector2 gapHindiToEnglish{0.15f, 0.35f};
    Vector2 betweenSafetyAndNextStationGap{0.8f, 1.6f};
    Vector2 afterAnnouncementGap{0, 0};
    float minDistance = 2.5f;
    float maxDistance = 12;
    AudioRolloffMode rolloffMode = AudioRolloffMode::Linear;
    bool useDistanceCulling = true;
    float audibleDistance = 160;
    float hysteresis = 20;

    bool doorsOpen = false;
    bool distanceCulled = false;
    bool externalCulled = false;
    bool appliedCulled = false;
    bool stationZoneActive = false;
    std::vector<int> bag;
    int bagPos = 0;
    float nextAnchorEvalT = 0;
    Vector3 engineVel;
    Vector3 anchorCorridorA, anchorCorridorB;
    bool corridorReady = false;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

    void SetExternalCulled(bool culled);
    void SetStationZoneActive(bool active) { stationZoneActive = active; }
    // For the report: the name of the clip played last (door or announcement), empty before any.
    const std::string& LastClip() const { return lastClip_; }
    bool IsCulled() const { return appliedCulled; }
    // Announcement sequences started and finished to their end.
    int announcementRuns = 0;

private:
    void SetUpSource(AudioSource* s, bool isLoop);
    void SetUpAllSources();
    void PlaceSpeakerSources();
    void RebuildCorridor();
    void UpdateDistanceCulling();
    void ApplyCullState(bool culled);
    bool WantedCulled() const { return externalCulled || (useDistanceCulling && distanceCulled); }
    void StartEngineLoop();
    void MoveEngineSource(bool snap);
    bool ListenerInsideTrain() const;
    void OnDoorsOpening();
    void OnDoorsClosing();
    void PlayDoorClip();
    void StopAllWork();
    int DrawFromBag();
    void BuildBag();
    void PlayOnAnnouncementSources(const AudioClipPtr& clip, float volume);
    float Draw(Vector2 range) const;
    Sequence AnnouncementSequence();
    Sequence ScaledWait(float seconds);
    Sequence PlayBilingual(AudioClipPtr hindi, AudioClipPtr english, float volume, int gen);
    Sequence WaitWhilePaused();

    SequenceHandle announcement_;
    EventToken openingToken_ = 0, closingToken_ = 0;
    Ref<Train> hooked_;
    std::string lastClip_;
    size_t bagBuiltFor_ = 0;
    int annGen_ = 0;
};

}  // namespace kd
