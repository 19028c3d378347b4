// The passenger's voice: the language's list or the other one, no repeat before a list is used
// up, the gate between two passengers, the pitch in a line's length, and the lines of a job.
#include <gtest/gtest.h>

#include <set>

#include "core/AudioLanguageSettings.h"
#include "jobs/JobFixture.h"
#include "support/TempDataFolder.h"

namespace kd {
namespace {

struct Voice : ::testing::Test {
    test::TempDataFolder data;
    test::TestWorld tw;
    test::JobScene s{tw};
    RickshawNPCAudio* Speaker(const std::string& name = "Speaker") {
        GameObject* g = tw.Make(name);
        return g->AddComponent<RickshawNPCAudio>();
    }
};

TEST_F(Voice, AListOfThreePlaysEachOnceBeforeAnyRepeats) {
    RickshawNPCAudio* v = Speaker();
    RickshawNPCAudio::Clips list = test::SilentLines("line", 3, 0.1f);
    std::set<const AudioClip*> used;
    for (int round = 0; round < 3; ++round) {
        std::set<std::string> heard;
        for (int i = 0; i < 3; ++i) {
            tw.StepSeconds(0.4f);  // past the gate's 0.3 s and the line's end
            ASSERT_GT(v->TryPlayRandom(list, used), 0) << round << "/" << i;
            heard.insert(v->linesPlayed.back());
        }
        EXPECT_EQ(heard.size(), 3u) << "round " << round;
    }
}

TEST_F(Voice, ThePitchShortensTheLine) {
    RickshawNPCAudio* v = Speaker();
    v->pitchRange = {1.02f, 1.02f};
    std::set<const AudioClip*> used;
    EXPECT_NEAR(v->TryPlayRandom({AudioClip::Silent("l", 2.04f)}, used), 2.0f, 1e-4f);
}

TEST_F(Voice, TheGateLetsOnePassengerSpeakAtATime) {
    RickshawNPCAudio* a = Speaker("A");
    RickshawNPCAudio* b = Speaker("B");
    std::set<const AudioClip*> ua, ub;
    tw.StepSeconds(0.5f);
    ASSERT_GT(a->TryPlayRandom({AudioClip::Silent("short", 0.05f)}, ua), 0);
    tw.StepSeconds(0.2f);  // a's line is over, but 0.3 s have not passed
    EXPECT_EQ(b->TryPlayRandom({AudioClip::Silent("b", 1)}, ub), 0);
    tw.StepSeconds(0.15f);
    ASSERT_GT(b->TryPlayRandom({AudioClip::Silent("b", 1)}, ub), 0);
    tw.StepSeconds(0.5f);
    EXPECT_EQ(a->TryPlayRandom({AudioClip::Silent("a2", 1)}, ua), 0) << "b is still speaking";
}

TEST_F(Voice, EnglishWithoutEnglishLinesSpeaksHindi) {
    AudioLanguageSettings::Set(AudioLanguage::English);
    RickshawNPCAudio* v = Speaker();
    v->enterDialogues = test::SilentLines("hindi", 1);
    v->approachDialogues = test::SilentLines("hindi_greet", 1);
    v->approachDialoguesEnglish = test::SilentLines("english_greet", 1);
    tw.StepSeconds(0.5f);
    ASSERT_GT(v->TryLine(RickshawNPCAudio::Line::Enter), 0);
    EXPECT_EQ(v->linesPlayed.back(), "hindi_1");
    tw.StepSeconds(1.5f);
    ASSERT_GT(v->TryLine(RickshawNPCAudio::Line::Approach), 0);
    EXPECT_EQ(v->linesPlayed.back(), "english_greet_1");
    AudioLanguageSettings::Set(AudioLanguage::Hindi);
}

// A job's lines: the greeting as it starts walking up, one or two lines 2 to 3 s after boarding,
// then the exit line. A first enter line refused by the gate means no enter line that boarding.
TEST_F(Voice, AJobsLines) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "granted");
        test::TestWorld world;
        test::JobScene js{world};
        js.StartWithPassengerAt({2, 0, 6});
        RickshawNPC* p = js.job->npc.get();
        auto* v = p->GetComponent<RickshawNPCAudio>();
        ASSERT_TRUE(js.WaitSeated());
        ASSERT_EQ(v->linesPlayed.size(), 1u);
        EXPECT_EQ(v->linesPlayed[0].rfind("greet", 0), 0u);
        if (refused) {
            // Another passenger speaking holds the gate through the first enter line's moment.
            auto* other = world.Make("Other")->AddComponent<RickshawNPCAudio>();
            std::set<const AudioClip*> used;
            world.StepSeconds(1.0f);
            ASSERT_GT(other->TryPlayRandom({AudioClip::Silent("long", 5)}, used), 0);
        }
        world.StepSeconds(5);
        size_t enter = 0;
        for (const std::string& l : v->linesPlayed) enter += l.rfind("ride", 0) == 0;
        EXPECT_EQ(enter, refused ? 0u : 2u);
    }
}

TEST_F(Voice, TheExitLineCountsAsPlayed) {
    s.StartWithPassengerAt({2, 0, 6});
    RickshawNPC* p = s.job->npc.get();
    auto* v = p->GetComponent<RickshawNPCAudio>();
    ASSERT_TRUE(s.WaitSeated());
    tw.StepSeconds(5);
    s.job->lastMissionSuccess = true;
    v->PlayExitImmediate();
    EXPECT_TRUE(v->playedExit);
    EXPECT_FALSE(v->bound());
    tw.StepSeconds(2);
    EXPECT_FALSE(v->enabled()) << "switched off after the line and half a second";
}

}  // namespace
}  // namespace kd
