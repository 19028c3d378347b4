// Idle talk of the player: when a line starts, what stops it, the head turn towards the camera
// side and back, and which language's lines are spoken.
#include <gtest/gtest.h>

#include "core/AudioLanguageSettings.h"
#include "core/GameManager.h"
#include "phone/MobilePhonePanel.h"
#include "platform/anim/Rig.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "player/InputManager.h"
#include "player/PlayerManager.h"
#include "player/PlayerMovement.h"
#include "player/Playertalk.h"
#include "support/TestWorld.h"

namespace kd {
namespace {

// Builds a player with a talk component wired to a rig, a look target, a voice source and a
// camera, plus the input, game and phone objects whose flags can hold a line back. A test makes
// one scene, changes flags or the camera, steps the world and reads the result from the voice, the
// rig weight and the target's position. Tests that loop over cases build a new scene each time, so
// no timer or flag carries over. Members are destroyed in reverse order, so the world goes before
// the data folder.
struct TalkScene {
    test::TempDataFolder data;
    test::TestWorld world;
    GameObject* player = nullptr;
    PlayerMovement* movement = nullptr;
    PlayerManager* manager = nullptr;
    InputManager* input = nullptr;
    GameManager* game = nullptr;
    GameObject* gun = nullptr;
    MobilePhonePanel* phone = nullptr;
    Transform* camera = nullptr;
    Rig* rig = nullptr;
    Transform* target = nullptr;
    AudioSource* voice = nullptr;
    Playertalk* talk = nullptr;

    explicit TalkScene(bool withHindi = true, bool withEnglish = true) {
        // The null backend makes no sound, but the tests still rely on a 1 s clip no longer
        // playing after 1.1 s of stepping.
        Engine::AddSystem(std::make_shared<AudioSystem>(MakeNullAudioBackend()));
        // The peers are switched off: the test sets the flags they would write.
        GameObject* peers = world.Make("Peers");
        // Inactive until everything is wired, and the input and game components are disabled as
        // well, so that activating the object later does not set them running over the test's
        // flags.
        peers->SetActive(false);
        input = peers->AddComponent<InputManager>();
        input->SetEnabled(false);
        game = peers->AddComponent<GameManager>();
        game->SetEnabled(false);
        gun = world.Make("Pistol");
        // The default is fists: the gun object exists but is inactive, and a test puts it in hand
        // by activating it.
        gun->SetActive(false);
        game->Gun1GameObject = gun;
        phone = world.Make("Phone")->AddComponent<MobilePhonePanel>();
        camera = world.Make("Camera")->transform();
        camera->SetPosition({0, 1.6f, -3});

        player = world.Make("Player");
        // The player stays inactive while its components are added and linked, so they come up
        // with the references below already in place.
        player->SetActive(false);
        movement = player->AddComponent<PlayerMovement>();
        movement->inputManager = input;
        manager = player->AddComponent<PlayerManager>();
        manager->SetEnabled(false);
        voice = player->AddComponent<AudioSource>();
        rig = world.Make("HeadTalkRig", player->transform())->AddComponent<Rig>();
        rig->weight = 0;
        target = world.Make("HeadTalkTarget", player->transform())->transform();
        target->SetLocalPosition({0, 1.5f, 0});
        talk = player->AddComponent<Playertalk>();
        talk->gameManager = game;
        talk->cameraTransform = camera;
        talk->headTalkRig = rig;
        talk->headLookTarget = target;
        // The name prefix is what lets a test tell which language was spoken, whichever clip of
        // the list is picked.
        if (withHindi) talk->dialogueClips = {AudioClip::Silent("hi_a", 1), AudioClip::Silent("hi_b", 1)};
        if (withEnglish) talk->englishDialogueClips = {AudioClip::Silent("en_a", 1), AudioClip::Silent("en_b", 1)};
        player->SetActive(true);
        peers->SetActive(true);
        movement->inputManager = input;  // the movement looked for an input layer before it was on
    }

    bool Speaking() const { return voice->isPlaying(); }
    std::string Line() const { return voice->clip ? voice->clip->name : ""; }
    // Steps frame by frame until a line plays; the seconds waited, or -1.
    float UntilLine(float limit) {
        // The world steps before the first check, so a found line gives a result above 0 and
        // callers can test for that against -1. A line that is already playing is reported after
        // one frame, so wait for it to end before looking for the next.
        float start = Time::time();
        while (Time::time() - start < limit) {
            world.Step();
            if (Speaking()) return Time::time() - start;
        }
        return -1;
    }
};

TEST(PlayertalkTest, FirstLineComesAfterFourIdleSecondsOnFists) {
    TalkScene s;
    EXPECT_FLOAT_EQ(s.target->localPosition().z, 0.4f) << "the target rests at its look depth";
    // Just short of the 4 s idle time, so neither the talk nor the voice may have begun.
    s.world.StepSeconds(3.9f);
    EXPECT_FALSE(s.talk->talking);
    EXPECT_FALSE(s.Speaking());
    float waited = s.UntilLine(2);
    // 4 s of idle time, then 0.25 s turning the head before the line.
    EXPECT_NEAR(3.9f + waited, 4.25f, 0.05f);
    EXPECT_TRUE(s.talk->talking);
    EXPECT_EQ(s.Line().substr(0, 3), "hi_") << "Hindi is the default voice";
    EXPECT_GE(s.voice->pitch, 0.98f);
    EXPECT_LE(s.voice->pitch, 1.02f);
    EXPECT_FALSE(s.voice->loop);
}

// Each case breaks a single rule and leaves the others met, so a silent scene can be put down to
// that rule.
TEST(PlayertalkTest, NeverStartsWhileARuleIsBroken) {
    struct Case {
        const char* name;
        void (*breakRule)(TalkScene&);
    } cases[] = {
        {"gun in hand", [](TalkScene& s) { s.gun->SetActive(true); }},
        {"gun flag set", [](TalkScene& s) { s.game->gun1Active = true; }},
        {"moving", [](TalkScene& s) { s.movement->isMoving = true; }},
        {"aiming", [](TalkScene& s) { s.input->scopeInput = true; }},
        {"jumping", [](TalkScene& s) { s.movement->isJumping = true; }},
        {"in the air", [](TalkScene& s) { s.movement->isGrounded = false; }},
        {"held by an animation", [](TalkScene& s) { s.manager->isInteracting = true; }},
        {"phone open", [](TalkScene& s) { s.phone->isOpen = true; }},
        {"dead", [](TalkScene& s) { s.movement->presentHealth = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TalkScene s;
        // One frame runs first, so the flag is set on components that have already started.
        s.world.Step();
        c.breakRule(s);
        // Well past the 4.25 s at which an undisturbed scene speaks.
        s.world.StepSeconds(6);
        EXPECT_FALSE(s.talk->talking);
        EXPECT_FALSE(s.Speaking());
        EXPECT_FLOAT_EQ(s.rig->weight, 0);
    }
}

TEST(PlayertalkTest, PhoneOnlyBlocksWhenAskedTo) {
    TalkScene s;
    s.talk->blockTalkWhilePhoneOpen = false;
    s.phone->isOpen = true;
    EXPECT_GT(s.UntilLine(5), 0);
}

// Idle time has to be unbroken: 3 s before and 3 s after the move add up to 6 s, yet no talk
// starts. Counted from the break, the line is due at about 4.25 s, which falls inside the 2 s wait
// that follows.
TEST(PlayertalkTest, ABreakResetsTheIdleTimer) {
    TalkScene s;
    s.world.StepSeconds(3);
    s.movement->isMoving = true;
    s.world.Step();
    s.movement->isMoving = false;
    s.world.StepSeconds(3);
    EXPECT_FALSE(s.talk->talking) << "the 3 s before the step do not count";
    EXPECT_GT(s.UntilLine(2), 0);
}

TEST(PlayertalkTest, CooldownSeparatesLines) {
    TalkScene s;
    // Equal ends leave the cooldown no spread, so the total wait can be checked.
    s.talk->cooldownRange = {5, 5};
    ASSERT_GT(s.UntilLine(5), 0);
    float first = Time::time();
    s.world.StepSeconds(1.1f);  // the 1 s line ends
    ASSERT_FALSE(s.Speaking());
    EXPECT_TRUE(s.talk->talking) << "the cooldown still counts as talking";
    float waited = s.UntilLine(15);
    ASSERT_GT(waited, 0);
    // Line 1 s, settle 0.1 s, cooldown 5 s, idle 4 s, turn 0.25 s.
    EXPECT_NEAR(Time::time() - first, 1 + 0.1f + 5 + 4 + 0.25f, 0.1f);
}

// Multiplying x by the side turns the left case into the right one, so one check serves both.
TEST(PlayertalkTest, HeadTurnsTowardsTheCameraSideAndBack) {
    for (float side : {1.0f, -1.0f}) {
        SCOPED_TRACE(side);
        TalkScene s;
        s.camera->SetPosition({2 * side, 1.6f, -3});
        ASSERT_GT(s.UntilLine(5), 0);
        EXPECT_GT(s.target->localPosition().x * side, 0.1f);
        EXPECT_NEAR(s.target->localPosition().y, 1.55f, 0.02f);
        EXPECT_FLOAT_EQ(s.talk->rigTargetWeight, 1);
        EXPECT_GT(s.rig->weight, 0.9f);
        // Covers the 1 s line and the 0.1 s settle, with about 0.4 s left for the head to return.
        s.world.StepSeconds(1.5f);  // line over, back to the centre
        EXPECT_FLOAT_EQ(s.talk->rigTargetWeight, 0);
        EXPECT_NEAR(s.target->localPosition().x, 0, 0.01f);
        EXPECT_NEAR(s.target->localPosition().y, 1.5f, 0.01f);
        EXPECT_LT(s.rig->weight, 0.1f);
    }
}

TEST(PlayertalkTest, MovingDuringALineReturnsTheHeadFastButLetsTheLineFinish) {
    TalkScene s;
    s.camera->SetPosition({2.5f, 1.6f, -3});
    ASSERT_GT(s.UntilLine(5), 0);
    // A few frames at full target weight give the drop below a high starting point.
    s.world.Step(6);
    float before = s.rig->weight;
    ASSERT_GT(before, 0.9f);
    s.movement->isMoving = true;
    // At 60 steps a second, three frames are 0.05 s: a rate of 18 lowers the weight by about 0.9,
    // a rate of 6 by only 0.3. The 0.6 threshold below tells the two apart.
    s.world.Step(3);
    EXPECT_TRUE(s.Speaking()) << "the line is not cut";
    // 18 per second rather than 6.
    EXPECT_LT(s.rig->weight, before - 0.6f);
    // Only about 0.35 s of the 1 s line has passed by now, so the talk ends before the clip does.
    s.world.StepSeconds(0.2f);
    EXPECT_FALSE(s.talk->talking) << "the settle is over and the cut cooldown ends the talk";
    EXPECT_NEAR(s.target->localPosition().x, 0, 0.005f) << "0.04 s smoothing brings the head back quickly";
    EXPECT_FLOAT_EQ(s.rig->weight, 0);
}

// The offset varies between 75% and 100% of a full value, which is why each case gives a range. In
// front of the player the full value is quartered: 0.18 * 0.25 = 0.045, so results lie between
// 0.03375 and 0.045.
TEST(PlayertalkTest, SideOffsetFollowsTheCameraPosition) {
    struct Case {
        const char* name;
        Vector3 camera;
        float lo, hi;  // range of the signed offset
    } cases[] = {
        {"far right behind", {3, 1.6f, -3}, 0.18f * 0.75f, 0.18f},
        {"far left behind", {-3, 1.6f, -3}, -0.18f, -0.18f * 0.75f},
        {"right in front", {3, 1.6f, 2}, 0.18f * 0.25f * 0.75f, 0.18f * 0.25f},
        {"half right", {1.25f, 1.6f, -3}, 0.1f * 0.75f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TalkScene s;
        s.camera->SetPosition(c.camera);
        // Repeated calls sample the variation, and the small tolerance allows for float rounding
        // at the ends.
        for (int i = 0; i < 5; ++i) {
            float off = s.talk->ComputeSideOffset();
            EXPECT_GE(off, c.lo - 1e-5f);
            EXPECT_LE(off, c.hi + 1e-5f);
        }
    }
}

// The camera is slightly to the right, yet the first call goes left: this close to the centre the
// side depends on the call before, so the order of these three calls matters.
TEST(PlayertalkTest, CameraStraightBehindAlternatesSides) {
    TalkScene s;
    s.camera->SetPosition({0.05f, 1.6f, -3});
    float a = s.talk->ComputeSideOffset();
    float b = s.talk->ComputeSideOffset();
    float c = s.talk->ComputeSideOffset();
    EXPECT_LT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_LT(c, 0);
    EXPECT_LE(std::abs(a), 0.025f) << "barely off-centre: close to the smallest tilt";
}

TEST(PlayertalkTest, SpokenLanguageFollowsTheSettingAndFallsBack) {
    struct Case {
        const char* name;
        bool hindi, english;
        AudioLanguage language;
        const char* prefix;
    } cases[] = {
        {"Hindi", true, true, AudioLanguage::Hindi, "hi_"},
        {"English", true, true, AudioLanguage::English, "en_"},
        {"English without English lines", true, false, AudioLanguage::English, "hi_"},
        {"Hindi without Hindi lines", false, true, AudioLanguage::Hindi, "en_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TalkScene s(c.hindi, c.english);
        // Set after the scene is built but long before the first line is due, so that line must
        // already follow it.
        AudioLanguageSettings::Set(c.language);
        ASSERT_GT(s.UntilLine(5), 0);
        EXPECT_EQ(s.Line().substr(0, 3), c.prefix);
    }
}

TEST(PlayertalkTest, ALanguageChangeIsHeardAtTheNextLine) {
    TalkScene s;
    s.talk->cooldownRange = {1, 1};
    ASSERT_GT(s.UntilLine(5), 0);
    EXPECT_EQ(s.Line().substr(0, 3), "hi_");
    // Lets the Hindi line end, otherwise the later wait would find it still playing.
    s.world.StepSeconds(1.1f);
    AudioLanguageSettings::Set(AudioLanguage::English);
    // One frame is enough for the talk to take up the new language, even during the cooldown.
    s.world.Step();
    EXPECT_EQ(s.talk->lastLang, static_cast<int32_t>(AudioLanguage::English));
    // About 1 s of cooldown, 4 s idle and 0.25 s of turning remain, which fits in the 8 s limit.
    ASSERT_GT(s.UntilLine(8), 0);
    EXPECT_EQ(s.Line().substr(0, 3), "en_");
}

TEST(PlayertalkTest, WithoutRigOrTargetEverythingStaysOff) {
    TalkScene s;
    // Cleared before the first frame, so no talk can have begun with the rig; 6 s would otherwise
    // be enough for one.
    s.talk->headTalkRig = nullptr;
    s.world.StepSeconds(6);
    EXPECT_FALSE(s.talk->talking);
    EXPECT_FALSE(s.Speaking());
}

TEST(PlayertalkTest, LinesWithoutAVoiceSourceStillRunTheHeadTurn) {
    // Both clip lists are empty while the voice source is still there, so there is nothing to
    // play.
    TalkScene s(false, false);
    // Just past 4.25 s, where a line would have started. The hold then runs to about 4.75 s, and
    // the next check comes at 5 s.
    s.world.StepSeconds(4.3f);
    EXPECT_TRUE(s.talk->talking);
    EXPECT_FALSE(s.Speaking());
    // No line: the head holds for 0.5 s and then returns.
    s.world.StepSeconds(0.7f);
    EXPECT_FLOAT_EQ(s.talk->rigTargetWeight, 0);
}

}  // namespace
}  // namespace kd
