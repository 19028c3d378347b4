// The train's sound: distance culling with its hysteresis, the language of the announcements,
// the order and gaps of one announcement run, the shuffled bag, door sounds while announcing, and
// the global audio pause.
#include <gtest/gtest.h>

#include <set>

#include "core/AudioLanguageSettings.h"
#include "metro/MetroFixture.h"
#include "metro/TrainAudioController.h"
#include "platform/audio/AudioSource.h"
#include "support/TempDataFolder.h"

namespace kd {
namespace {

using test::TestWorld;

// A train of three coaches with its sound controller and a listener, all built before anything
// starts. A test sets clips and gaps first, then calls Go, raises a door event by hand, and lets
// Run advance time and fill heard.
struct AudioWorld {
    TestWorld tw;
    test::TempDataFolder data;
    test::TrainScene s;
    TrainAudioController* audio = nullptr;
    GameObject* listener = nullptr;
    // (time, clip) each time the last clip played changes.
    std::vector<std::pair<float, std::string>> heard;

    AudioWorld() {
        s = test::MakeTrain(tw, 500, {{"A", 0, 1000}}, 3);
        listener = tw.Make("Listener");
        audio = s.train->gameObject()->AddComponent<TrainAudioController>();
        audio->listener = listener->transform();
        // Each coach gets one speaker object, parented to its model. The door and announcement
        // sources share that object but are separate sources, so a door sound can play over an
        // announcement.
        for (size_t k = 0; k < 3; ++k) {
            GameObject* p = tw.Make("SpeakerPoint", s.models[k]);
            p->transform()->SetLocalPosition({0, 2, 0});
            audio->coachSpeakerPoints[k] = p->transform();
            audio->doorSources[k] = p->AddComponent<AudioSource>();
            audio->announcementSources[k] = p->AddComponent<AudioSource>();
        }
        audio->engineLoopClip = AudioClip::Silent("train_engine", 4);
        audio->doorOneShotClip = AudioClip::Silent("train_doors", 1);
        // Equal ends leave nothing to chance: these waits are 0, 1 and 0 s, so the tests can work
        // out when each clip is due.
        audio->preDoorGap = {0, 0};
        audio->betweenSafetyAndNextStationGap = {1, 1};
        audio->afterAnnouncementGap = {0, 0};
        // A train with no track switches itself off and runs no door cycle, so the only door
        // events are the ones a test invokes.
        s.train->spline = Spline();  // the train stands: the test raises its door events
    }
    void Go() {
        test::Go(s);
        tw.Step();
    }
    // Samples once before the first step, so a clip started directly by an Invoke is logged with
    // the time of that event. With 0.02 s frames, 0.5 s gives 25 steps and 26 samples. A clip that
    // follows itself adds no entry, since only a change of name is seen.
    void Run(float seconds) {
        const int frames = static_cast<int>(seconds / tw.frameStep() + 0.5f);
        for (int i = 0; i <= frames; ++i) {
            if (i > 0) tw.Step();
            if (heard.empty() || heard.back().second != audio->LastClip())
                if (!audio->LastClip().empty()) heard.emplace_back(Time::time(), audio->LastClip());
        }
    }
    // The suffix tells a test which language was played. A language switched off is a null clip,
    // which is how the fallback cases are made.
    static TrainAudioController::BilingualClip Clip(const std::string& base, float len, bool hindi = true,
                                                    bool english = true) {
        return {hindi ? AudioClip::Silent(base + "_hi", len) : nullptr,
                english ? AudioClip::Silent(base + "_en", len) : nullptr, 0.95f};
    }
    Vector3 SpeakerMiddle() const { return audio->coachSpeakerPoints[1]->position(); }
};

// The distance of 170 comes up three times with different answers, because the result depends on
// what went before: culling starts somewhere above 170 and ends only between 141 and 139.
TEST(TrainAudio, DistanceCullingHasFortyMetresOfHysteresis) {
    AudioWorld w;
    w.Go();
    struct Step {
        float distance;
        bool culled;
    } steps[] = {{170, false}, {181, true}, {170, true}, {141, true}, {139, false}, {170, false}};
    // All rows run in one world and in this order. A fresh world for each row would lose the state
    // that the hysteresis is about.
    for (const Step& st : steps) {
        w.listener->transform()->SetPosition(w.SpeakerMiddle() + Vector3{st.distance, 0, 0});
        w.tw.StepSeconds(0.2f);
        EXPECT_EQ(w.audio->IsCulled(), st.culled) << st.distance;
        EXPECT_EQ(w.audio->engineSource->enabled(), !st.culled) << st.distance;
    }
    // The manager's order culls regardless of distance.
    w.audio->SetExternalCulled(true);
    // Read with no step in between, so the order must take effect at once. The last row left the
    // listener at 170 and not culled, so distance can't be the cause.
    EXPECT_TRUE(w.audio->IsCulled());
    EXPECT_FALSE(w.audio->doorSources[0]->enabled());
}

TEST(TrainAudio, OneRunPlaysSafetyThenTheStationThenAnAnnouncement) {
    AudioWorld w;
    AudioLanguageSettings::Set(AudioLanguage::English);
    w.audio->doorSafety = AudioWorld::Clip("safety", 2);
    w.audio->nextStation[0] = AudioWorld::Clip("stop0", 1);
    w.audio->nextStation[1] = AudioWorld::Clip("stop1", 1);
    w.audio->announcements.push_back({AudioClip::Silent("welcome_hi", 1.5f), AudioClip::Silent("welcome_en", 1.5f)});
    w.Go();
    w.listener->transform()->SetPosition(w.SpeakerMiddle());
    // Expected from here: doors and safety at about 0 s, the station at 2 + 1 = 3 s, the
    // announcement at 3 + 1 = 4 s, and its end at 5.5 s, inside the 7 s run.
    w.s.train->OnDoorsOpening.Invoke();
    const float t0 = Time::time();
    w.Run(7);
    // The exact count also shows that only one of the two station clips is used in a run. It is an
    // assert because the lines below index into heard.
    ASSERT_EQ(w.heard.size(), 4u);
    EXPECT_EQ(w.heard[0].second, "train_doors");
    EXPECT_EQ(w.heard[1].second, "safety_en");
    EXPECT_EQ(w.heard[2].second, "stop0_en");
    // After the 2 s clip and the 1 s gap, give or take the frames each step waits for.
    EXPECT_NEAR(w.heard[2].first - t0, 3, 0.12f);
    EXPECT_EQ(w.heard[3].second, "welcome_en");
    EXPECT_NEAR(w.heard[3].first - w.heard[2].first, 1, 0.08f);
    EXPECT_EQ(w.audio->announcementRuns, 1);
}

TEST(TrainAudio, TheGameLanguageFallsBackToTheClipThereIs) {
    struct Case {
        AudioLanguage lang;
        bool hindi, english;
        const char* expect;
    } cases[] = {{AudioLanguage::English, true, false, "safety_hi"},
                 {AudioLanguage::Hindi, false, true, "safety_en"},
                 {AudioLanguage::Hindi, true, true, "safety_hi"},
                 {AudioLanguage::English, true, true, "safety_en"}};
    // The language is a static setting that outlives each world, so every case sets it again
    // before the train starts.
    for (const Case& c : cases) {
        AudioWorld w;
        AudioLanguageSettings::Set(c.lang);
        w.audio->doorSafety = AudioWorld::Clip("safety", 1, c.hindi, c.english);
        w.Go();
        w.s.train->OnDoorsOpening.Invoke();
        // Half a second is less than the 1 s clip, so the safety clip is still the last one
        // started.
        w.Run(0.5f);
        EXPECT_EQ(w.audio->LastClip(), c.expect);
    }
}

TEST(TrainAudio, BothLanguagesPlayHindiThenAShortSilenceThenEnglish) {
    // The silence between the languages is random, so several seeds are tried against the same
    // limits.
    for (int seed = 1; seed <= 4; ++seed) {
        AudioWorld w;
        Random::InitState(static_cast<uint32_t>(seed));
        w.audio->useGameLanguageSetting = false;
        w.audio->doorSafety = AudioWorld::Clip("safety", 1);
        w.Go();
        w.s.train->OnDoorsOpening.Invoke();
        w.Run(3);
        ASSERT_GE(w.heard.size(), 3u);
        EXPECT_EQ(w.heard[1].second, "safety_hi");
        EXPECT_EQ(w.heard[2].second, "safety_en");
        // Start to start, less the 1 s Hindi clip, leaves the silence alone. The 0.02 s on each
        // limit below allows for starts being seen only on whole frames.
        const float gap = w.heard[2].first - w.heard[1].first - 1;
        EXPECT_GE(gap, 0.15f - 0.02f) << seed;
        EXPECT_LE(gap, 0.35f + 0.02f) << seed;
    }
}

TEST(TrainAudio, ThreeRunsPlayEachOfThreeAnnouncementsOnce) {
    AudioWorld w;
    AudioLanguageSettings::Set(AudioLanguage::Hindi);
    w.audio->betweenSafetyAndNextStationGap = {0, 0};
    // These have no English clip and there is no safety or station clip, so the announcement is
    // the last sound of each run.
    for (const char* n : {"a", "b", "c"}) w.audio->announcements.push_back({AudioClip::Silent(n, 0.5f), nullptr});
    w.Go();
    std::set<std::string> played;
    for (int run = 0; run < 3; ++run) {
        w.s.train->OnDoorsOpening.Invoke();
        // Long enough for the 0.5 s clip to end before the doors open again, so no run cuts into
        // another.
        w.Run(1.5f);
        played.insert(w.audio->LastClip());
    }
    // A set drops repeats, so three names from three runs mean none came twice. The order is left
    // open because the bag is shuffled.
    EXPECT_EQ(played, (std::set<std::string>{"a", "b", "c"}));
    EXPECT_EQ(w.audio->announcementRuns, 3);
}

TEST(TrainAudio, DoorsClosingMidRunSoundAndTheRunGoesOn) {
    AudioWorld w;
    AudioLanguageSettings::Set(AudioLanguage::Hindi);
    w.audio->doorSafety = AudioWorld::Clip("safety", 1);
    w.audio->nextStation[0] = AudioWorld::Clip("stop0", 1);
    w.Go();
    w.s.train->OnDoorsOpening.Invoke();
    w.Run(0.5f);
    w.s.train->OnDoorsClosing.Invoke();
    w.Run(3);
    // Doors, safety, doors again, station. The second door sound is logged because the safety clip
    // came between, and the station clip at about 2 s shows the run was not cut off by it.
    ASSERT_EQ(w.heard.size(), 4u);
    EXPECT_EQ(w.heard[2].second, "train_doors");
    EXPECT_EQ(w.heard[3].second, "stop0_hi");
}

TEST(TrainAudio, TheGlobalPauseFreezesTheWaits) {
    AudioWorld w;
    AudioLanguageSettings::Set(AudioLanguage::Hindi);
    w.audio->doorSafety = AudioWorld::Clip("safety", 1);
    w.audio->nextStation[0] = AudioWorld::Clip("stop0", 1);
    w.Go();
    w.s.train->OnDoorsOpening.Invoke();
    w.Run(0.5f);
    AudioListener::pause = true;
    w.Run(5);
    EXPECT_EQ(w.audio->LastClip(), "safety_hi") << "nothing moves on while paused";
    AudioListener::pause = false;
    // When paused, the run had 0.5 s of the safety clip and the 1 s gap still to go, 1.5 s in all.
    // After 1.4 s it must still wait, and 0.3 s later it must have moved on. Had the waits run
    // during the pause, the station clip would come too soon.
    w.Run(1.4f);
    EXPECT_EQ(w.audio->LastClip(), "safety_hi");
    w.Run(0.3f);
    EXPECT_EQ(w.audio->LastClip(), "stop0_hi");
}

TEST(TrainAudio, CullingStopsTheRunAndDoorEventsWhileCulledAreIgnored) {
    AudioWorld w;
    w.audio->doorSafety = AudioWorld::Clip("safety", 1);
    w.audio->nextStation[0] = AudioWorld::Clip("stop0", 1);
    w.Go();
    w.s.train->OnDoorsOpening.Invoke();
    w.Run(0.5f);
    w.audio->SetExternalCulled(true);
    // The station clip was due 1.5 s after this point, so 4 s would show it if the run were still
    // alive.
    w.Run(4);
    EXPECT_EQ(w.audio->LastClip(), "safety_hi");
    w.s.train->OnDoorsOpening.Invoke();
    w.Run(1);
    // A door sound alone would have changed the last clip to train_doors, so this covers both the
    // one-shot and a new run.
    EXPECT_EQ(w.audio->LastClip(), "safety_hi");
}

}  // namespace
}  // namespace kd
