#pragma once
// A passenger's voice: a line when it starts walking up to the rickshaw, one or two lines a few
// seconds after boarding, and a success or fail line when it gets out. It is bound to its job at
// spawn and watches the job's values every frame, reacting to their edges; the job calls it
// directly only for the exit line. Lines come in a Hindi and an English list each, chosen by the
// voice language, and none repeats within a list before the whole list was used. The passenger
// manager (RickshawNPCAudioManager) lets one passenger speak at a time.
#include <set>
#include <string>
#include <vector>

#include "jobs/RickshawJobController.h"
#include "platform/audio/AudioClip.h"
#include "platform/scene/Core.h"

namespace kd {

class AudioSource;

class RickshawNPCAudio : public Component {
public:
    using Clips = std::vector<AudioClipPtr>;

    Ref<AudioSource> dialogueSource;
    float volume = 0.9f;
    Vector2 pitchRange{0.98f, 1.02f};
    Vector2 enterDelayRange{2, 3};
    int enterLines = 2;
    float betweenEnterLinesExtraDelay = 0.15f;
    bool disableAfterExit = true;
    float disableAfterExitExtraDelay = 0.5f;
    bool unbindOnExitStart = true;
    bool useNoRepeatUntilAllUsed = true;
    Clips approachDialogues, enterDialogues, exitDialogues, exitFailDialogues;
    Clips approachDialoguesEnglish, enterDialoguesEnglish, exitDialoguesEnglish, exitFailDialoguesEnglish;

    // Run-time state.
    Ref<RickshawJobController> job;
    bool lastJobActive = false, lastHasPassenger = false;
    bool playedApproach = false, playedEnter = false, playedExit = false;
    bool lastNpcApproaching = false;
    // The clips this passenger said, in order (the report reads them).
    std::vector<std::string> linesPlayed;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

    void Bind(RickshawJobController* controller);
    void Unbind();
    bool bound() const { return static_cast<bool>(job); }
    void PlayExitImmediate();

    // Tries a line of the list (its own used set): picks, asks the gate, plays. The line's length
    // (clip length over pitch), or 0 when nothing played.
    float TryPlayRandom(const Clips& list, std::set<const AudioClip*>& used);
    // The list to speak from: the chosen language's when it has lines, else the other one's.
    enum class Line { Approach, Enter, Exit, ExitFail };
    float TryLine(Line which);

private:
    void ResetLineFlags();
    void StopEnterLines() { enterStage_ = 0; }
    void HandleExitCleanup(float length);
    void NotifyStopped();
    void Tick(float dt);

    std::set<const AudioClip*> used_[8];
    int enterStage_ = 0;  // 0 none pending, 1 the first enter line, 2 the second
    float enterLeft_ = 0;
    float stopNoticeLeft_ = -1;
    float disableLeft_ = -1;
};

}  // namespace kd
