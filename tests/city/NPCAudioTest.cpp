// Pedestrians' voices with the street's voice slot, and the ragdoll's cry: the edge cases as one
// table, each run in a fresh scene.
#include <gtest/gtest.h>

#include <functional>

#include "PedestrianFixture.h"
#include "city/NPCAudio.h"
#include "city/NPCAudioManager.h"
#include "city/RagdollHurtOnSpawn.h"
#include "platform/audio/AudioSource.h"
#include "platform/storage/Prefs.h"
#include "support/TempDataFolder.h"

namespace kd {
namespace {

using test::PedestrianScene;
using test::TestWorld;

// Each case gets its own world, player, voice manager and pedestrians with silent clips of known
// length. A case moves the player into or out of a pedestrian's range and steps the world, which
// makes the voice ask the manager for the slot; a hit makes it shout without asking. Results are
// read from the audio source, the manager's current speaker and static counters. Those counters
// outlive a scene, so cases compare them with a value taken just before the action.
struct VoiceScene {
    TestWorld world;
    test::TempDataFolder data;
    PedestrianScene scene{world, 40, {0, 0, -30}};
    NPCAudioManager* manager = nullptr;
    std::vector<AudioClipPtr> hindi{AudioClip::Silent("hi_1", 2), AudioClip::Silent("hi_2", 2),
                                    AudioClip::Silent("hi_3", 2)};
    std::vector<AudioClipPtr> english{AudioClip::Silent("en_1", 2)};

    VoiceScene() {
        manager = world.Make("NPCAudioManager")->AddComponent<NPCAudioManager>();
        manager->talkChanceOnEnter = 1;
        // The language is stored in the preferences, so each scene sets it again; otherwise the
        // case that selects 1 could affect the ones after it.
        Prefs::SetInt("AudioLang", 0);
    }
    NPCAudio* Voice(Vector3 at) {
        NPCNavigator* n = scene.Pedestrian(at);
        auto* v = n->GetComponent<NPCAudio>();
        v->casualDialogues = hindi;
        v->casualDialoguesEnglish = english;
        v->panicShouts = {AudioClip::Silent("shout", 1)};
        // A fixed pitch keeps playback at normal speed, so a 2 s clip really takes 2 s and the
        // cooldown sums below hold.
        v->pitchRange = {1, 1};
        return v;
    }
    bool Talking(NPCAudio* v) const { return v->audioSource->isPlaying(); }
    // The player steps up to within the voice's talk radius, or away from it.
    void Approach(NPCAudio* v) {
        // Only coming into range triggers a line, so the player has to Leave before a second
        // Approach to the same voice can count.
        scene.player->transform()->SetPosition(v->transform()->position() + Vector3{0, 0, -5});
        world.Step();
    }
    void Leave() {
        scene.player->transform()->SetPosition({0, 0, -35});
        world.Step();
    }
};

TEST(NPCVoices, TheEdgeCasesOfTheStreetsVoiceSlot) {
    struct Case {
        const char* what;
        std::function<void(VoiceScene&)> run;
    };
    const Case cases[] = {
        {"two approached in the same second: one line, the second is lost",
         [](VoiceScene& s) {
             NPCAudio* a = s.Voice({-2, 0, 0});
             NPCAudio* b = s.Voice({2, 0, 0});
             s.world.Step();
             const int lines = NPCAudio::linesSinceLoad;
             // Both voices are about 4.5 m away, so they enter range in the same frame and compete
             // for one slot.
             s.scene.player->transform()->SetPosition({0, 0, -4});  // both within 10 m at once
             s.world.Step();
             // Exactly one of the two talks; which one is left open.
             EXPECT_NE(s.Talking(a), s.Talking(b));
             EXPECT_EQ(NPCAudio::linesSinceLoad, lines + 1);
             s.world.StepSeconds(12);  // every cooldown is over, the player still in range
             EXPECT_EQ(NPCAudio::linesSinceLoad, lines + 1) << "no retry while the player stays";
         }},
        {"a speaker again only after 10 s, any line only 4 s after the last start",
         [](VoiceScene& s) {
             NPCAudio* a = s.Voice({-20, 0, 0});
             NPCAudio* b = s.Voice({20, 0, 0});
             s.world.Step();
             // One complete visit: step up, note whether the line counter rose, step away. Leaving
             // at once makes the next visit a fresh entry into range.
             auto spoke = [&s](NPCAudio* v) {
                 const int before = NPCAudio::linesSinceLoad;
                 s.Approach(v);
                 const bool said = NPCAudio::linesSinceLoad > before;
                 s.Leave();
                 return said;
             };
             ASSERT_TRUE(spoke(a));
             s.world.StepSeconds(2.5f);  // the line (2 s) is over, the slot free
             ASSERT_EQ(s.manager->currentSpeakerId, 0u);
             EXPECT_FALSE(spoke(b)) << "3 s after a start";
             s.world.StepSeconds(1.5f);
             EXPECT_TRUE(spoke(b)) << "past 4 s";
             // The last line, b's, is now over 4 s old and has ended, so only a's own cooldown,
             // about 8 s old, can refuse the next visit.
             s.world.StepSeconds(4);
             EXPECT_FALSE(spoke(a)) << "its own 10 s are not over";
             s.world.StepSeconds(3);
             EXPECT_TRUE(spoke(a));
         }},
        {"a pedestrian shot while another talks cuts it off and shouts anyway",
         [](VoiceScene& s) {
             NPCAudio* talker = s.Voice({-20, 0, 0});
             NPCNavigator* shot = s.Voice({20, 0, 0})->GetComponent<NPCNavigator>();
             s.world.Step();
             s.Approach(talker);
             ASSERT_TRUE(s.Talking(talker));
             const int shouts = NPCAudio::shoutsSinceLoad;
             // No frame runs between the hit and the checks, so the cut-off, the freed slot and
             // the shout must all happen inside TakeDamage. The slot still reads 0 afterwards
             // because the shout does not occupy it.
             shot->TakeDamage(10);
             EXPECT_FALSE(s.Talking(talker));
             EXPECT_EQ(s.manager->currentSpeakerId, 0u) << "the slot is free at once";
             EXPECT_EQ(NPCAudio::shoutsSinceLoad, shouts + 1);
             shot->TakeDamage(10);
             EXPECT_EQ(NPCAudio::shoutsSinceLoad, shouts + 1) << "one shout a life";
         }},
        {"English chosen with no English lines speaks the Hindi ones",
         [](VoiceScene& s) {
             Prefs::SetInt("AudioLang", 1);
             NPCAudio* v = s.Voice({0, 0, 0});
             v->casualDialoguesEnglish.clear();
             s.world.Step();
             s.Approach(v);
             ASSERT_TRUE(s.Talking(v));
             EXPECT_EQ(v->audioSource->clip->name.rfind("hi_", 0), 0u);
             // The clip is also recorded in the Hindi bag, so the fallback follows the same
             // no-repeat rule as a normal Hindi line.
             EXPECT_EQ(v->usedTalkHindi.size(), 1u);
         }},
        {"no repeat until every clip was used",
         [](VoiceScene& s) {
             NPCAudio* v = s.Voice({0, 0, 0});
             s.world.Step();
             std::vector<std::string> heard;
             for (int i = 0; i < 4; ++i) {
                 float d = 0;
                 // Calling the bag directly bypasses the manager, so four picks can follow one
                 // another without any cooldown.
                 ASSERT_TRUE(v->TryPlayFromBag(v->casualDialogues, v->usedTalkHindi, d));
                 heard.push_back(v->audioSource->clip->name);
             }
             std::vector<std::string> first(heard.begin(), heard.begin() + 3);
             // The order of a cycle is random, so the first three names are sorted before they are
             // compared.
             std::sort(first.begin(), first.end());
             EXPECT_EQ(first, (std::vector<std::string>{"hi_1", "hi_2", "hi_3"}));
             EXPECT_EQ(v->usedTalkHindi.size(), 1u) << "the fourth starts a new cycle";
         }},
        {"a ragdoll with only missing clips is silent; with one missing, the existing one plays",
         [](VoiceScene& s) {
             for (bool bag : {true, false}) {
                 GameObject* g = s.world.Make("Ragdoll");
                 auto* cry = g->AddComponent<RagdollHurtOnSpawn>();
                 cry->useShuffleBag = bag;
                 cry->clips = {nullptr, nullptr};
                 // With nothing playable, the pick has to end and return null in both modes
                 // instead of drawing forever.
                 EXPECT_EQ(cry->PickClip(), nullptr);
                 const AudioClipPtr real = AudioClip::Silent("cry", 1);
                 // A plain draw would hit the missing clip half the time, so ten fresh components
                 // would all avoid it by luck only about once in a thousand runs.
                 for (int i = 0; i < 10; ++i) {
                     auto* fresh = s.world.Make("Ragdoll")->AddComponent<RagdollHurtOnSpawn>();
                     fresh->useShuffleBag = bag;
                     fresh->clips = {nullptr, real};
                     EXPECT_EQ(fresh->PickClip(), real) << (bag ? "bag" : "draws");
                 }
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VoiceScene s;
        // A failed ASSERT leaves only the case's own function, so the remaining cases still run.
        c.run(s);
    }
}

}  // namespace
}  // namespace kd
