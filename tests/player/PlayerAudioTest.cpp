// The player's body sounds: footstep loops, jump and landing one-shots, the death cries, and the
// no-repeat shuffle they pick from. The movement flags are set by hand on a bare player.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/physics/Rigidbody.h"
#include "player/PlayerAudioController.h"
#include "player/PlayerFixture.h"
#include "player/PlayerMovement.h"
#include "player/ShuffleBag.h"
#include "support/TestWorld.h"

namespace kd {
namespace {

// A bare player with its sound controller on a null audio backend. Tests set the movement flags or
// the health, step the world, and read the two sources' state instead of listening. The one-shot
// clips last 10 s, longer than any test runs on after a sound starts, so a sound once played is
// still there to be counted.
struct BodySounds {
    test::TestWorld world;
    GameObject* player = nullptr;
    PlayerMovement* movement = nullptr;
    Rigidbody* body = nullptr;
    PlayerAudioController* sounds = nullptr;
    AudioClipPtr walk = AudioClip::Silent("walk", 0.5f), sprint = AudioClip::Silent("sprint", 0.4f),
                 jump = AudioClip::Silent("jump", 10), land = AudioClip::Silent("land", 10),
                 fall = AudioClip::Silent("fall", 10);
    std::vector<AudioClipPtr> hurts{AudioClip::Silent("hurt0", 10), AudioClip::Silent("hurt1", 10),
                                    AudioClip::Silent("hurt2", 10)};

    // The seed goes to the world's random numbers, which decide the hurt cry; the fixed default
    // keeps the other tests repeatable.
    explicit BodySounds(uint32_t seed = 7) : world(seed) {
        Engine::AddSystem(std::make_shared<AudioSystem>(MakeNullAudioBackend()));
        player = world.Make("Player");
        // The player stays off while it is put together, so that its components first run with the
        // clips in place.
        player->SetActive(false);
        body = player->AddComponent<Rigidbody>();
        // Without gravity the body keeps the speed a test gives it; otherwise the slow drop at
        // -0.5 would soon pass the landing limit of 1.
        body->SetUseGravity(false);
        movement = player->AddComponent<PlayerMovement>();
        sounds = player->AddComponent<PlayerAudioController>();
        sounds->moveLoop = walk;
        sounds->sprintLoop = sprint;
        sounds->jumpOneShot = jump;
        sounds->landOneShot = land;
        sounds->deathHurtClips = hurts;
        sounds->deathFallingClip = fall;
        player->SetActive(true);
        world.Step();
    }
    AudioSource& loop() { return *sounds->loopSource; }
    AudioSource::OneShots& shots() { return sounds->oneShotSource->oneShots(); }
    // Compares the clip pointers, not the names, and counts only what is in the one-shot list now.
    int Count(const AudioClipPtr& c) {
        return static_cast<int>(std::count_if(shots().begin(), shots().end(), [&](auto& s) { return s.clip == c; }));
    }
    void Flags(bool moving, bool sprinting, bool grounded, bool jumping) {
        movement->isMoving = moving;
        movement->isSprinting = sprinting;
        movement->isGrounded = grounded;
        movement->isJumping = jumping;
    }
};

TEST(PlayerAudioTest, MakesItsOwnTwoDimensionalSourcesThatDoNotPlayOnStart) {
    BodySounds s;
    ASSERT_TRUE(s.sounds->loopSource && s.sounds->oneShotSource);
    // The two need separate sources because each has its own pitch: the loop runs at 1.15 in a
    // sprint, while a jump plays at 1.
    EXPECT_NE(s.sounds->loopSource.get(), s.sounds->oneShotSource.get());
    EXPECT_TRUE(s.loop().loop);
    EXPECT_FALSE(s.sounds->oneShotSource->loop);
    for (AudioSource* src : {s.sounds->loopSource.get(), s.sounds->oneShotSource.get()}) {
        EXPECT_FALSE(src->playOnAwake);
        EXPECT_FLOAT_EQ(src->spatialBlend, 0);
        EXPECT_FALSE(src->isPlaying());
    }
}

TEST(PlayerAudioTest, FootstepLoopFollowsTheMovementFlags) {
    struct Case {
        const char* name;
        bool moving, sprinting, grounded, jumping;
        const char* clip;  // nullptr: silent
        // Used only by rows that name a clip; a silent row moves on to the next case before these
        // are compared.
        float volume, pitch;
    } cases[] = {
        {"walking", true, false, true, false, "walk", 0.55f, 1.0f},
        {"sprinting", true, true, true, false, "sprint", 0.8f, 1.15f},
        {"standing", false, false, true, false, nullptr, 0, 0},
        {"standing with sprint held", false, true, true, false, nullptr, 0, 0},
        {"airborne", true, false, false, false, nullptr, 0, 0},
        {"jumping on the ground", true, true, true, true, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BodySounds s;
        s.Flags(true, false, true, false);  // walking first, so a silent case must stop the loop
        s.world.Step();
        ASSERT_TRUE(s.loop().isPlaying());
        s.Flags(c.moving, c.sprinting, c.grounded, c.jumping);
        s.world.Step(3);
        if (!c.clip) {
            EXPECT_FALSE(s.loop().isPlaying());
            continue;
        }
        ASSERT_TRUE(s.loop().isPlaying());
        EXPECT_EQ(s.loop().clip->name, c.clip);
        EXPECT_FLOAT_EQ(s.loop().volume, c.volume);
        EXPECT_FLOAT_EQ(s.loop().pitch, c.pitch);
    }
}

TEST(PlayerAudioTest, WalkToSprintSwitchesTheLoopWithoutAGap) {
    BodySounds s;
    s.Flags(true, false, true, false);
    s.world.Step(12);  // 0.2 s into the 0.5 s walk loop
    float walkedTo = s.loop().time();
    // Makes the later check meaningful: the walk is about 0.2 s in, while a loop started over
    // would stand at about one frame, 0.017 s.
    ASSERT_GT(walkedTo, 0.1f);
    s.movement->isSprinting = true;
    s.world.Step();
    EXPECT_TRUE(s.loop().isPlaying());
    EXPECT_EQ(s.loop().clip, s.sprint);
    // The new loop carries on from where the steps were instead of starting over.
    EXPECT_GT(s.loop().time(), 0.1f);
    s.movement->isSprinting = false;
    s.world.Step();
    EXPECT_TRUE(s.loop().isPlaying());
    EXPECT_EQ(s.loop().clip, s.walk);
    EXPECT_FLOAT_EQ(s.loop().volume, 0.55f);
}

TEST(PlayerAudioTest, AMissingLoopClipStopsTheSteps) {
    BodySounds s;
    // With no clip for sprinting the steps must fall silent; the walk loop must not carry on in
    // its place.
    s.sounds->sprintLoop = nullptr;
    s.Flags(true, false, true, false);
    s.world.Step();
    ASSERT_TRUE(s.loop().isPlaying());
    s.movement->isSprinting = true;
    s.world.Step();
    EXPECT_FALSE(s.loop().isPlaying());
}

TEST(PlayerAudioTest, JumpPlaysOnceAndStopsTheSteps) {
    BodySounds s;
    s.Flags(true, false, true, false);
    s.world.Step();
    // Still grounded on purpose: the jump flag alone has to play the sound, stop the steps and put
    // the controller in the air.
    s.Flags(true, false, true, true);
    s.world.Step();
    EXPECT_EQ(s.Count(s.jump), 1);
    EXPECT_FALSE(s.loop().isPlaying());
    EXPECT_TRUE(s.sounds->inAir());
    EXPECT_FLOAT_EQ(s.sounds->oneShotSource->pitch, 1.0f);
    EXPECT_FLOAT_EQ(s.shots().back().volumeScale, 0.95f);
    s.movement->isGrounded = false;
    s.world.Step(10);  // still jumping: no second jump sound
    EXPECT_EQ(s.Count(s.jump), 1);
}

// The landing sound needs both enough time in the air and enough downward speed.
TEST(PlayerAudioTest, LandingNeedsAirTimeAndDownwardSpeed) {
    struct Case {
        const char* name;
        bool jumped;
        int airFrames;
        // Up is positive. A speed of exactly -1 still lands with a sound, and -0.5 does not.
        float downVelocity;
        bool lands;
    } cases[] = {
        {"jump and fall", true, 30, -4, true},  {"walk off a ledge", false, 30, -4, true},
        {"short hop", false, 3, -4, false},  // 0.05 s < 0.08 s
        {"slow drop", false, 30, -0.5f, false}, {"exactly the limit speed", false, 30, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BodySounds s;
        s.Flags(true, false, true, false);
        s.world.Step();
        // A jump leaves the ground in this step; the other rows walk one more step and lose the
        // ground in the next.
        s.Flags(true, false, !c.jumped, c.jumped);
        s.world.Step();
        s.movement->isGrounded = false;
        s.movement->isJumping = false;
        s.world.Step();
        EXPECT_FALSE(s.loop().isPlaying()) << "no steps in the air";
        EXPECT_EQ(s.Count(s.jump), c.jumped ? 1 : 0);
        s.body->SetVelocity({0, c.downVelocity, 0});
        // airFrames takes in the two steps above, so 30 leaves 28 here and 3 leaves 1.
        s.world.Step(c.airFrames - 2 > 0 ? c.airFrames - 2 : 0);
        // The landing frame itself sees a speed of 0, as after a real impact, so the sound has to
        // be judged by the speed remembered from the air.
        s.body->SetVelocity({0, 0, 0});
        s.movement->isGrounded = true;
        s.world.Step();
        EXPECT_EQ(s.Count(s.land), c.lands ? 1 : 0);
        EXPECT_FALSE(s.sounds->inAir());
        EXPECT_TRUE(s.loop().isPlaying()) << "steps again once landed and moving";
    }
}

TEST(PlayerAudioTest, DeathPlaysOneHurtCryThenTheFallingCryAfterTheDelay) {
    BodySounds s;
    s.Flags(true, true, true, false);
    s.world.Step();
    // Setting the health is enough: the controller watches the value itself and needs no call from
    // the damage code.
    s.movement->presentHealth = 0;
    s.world.Step();
    float diedAt = Time::time();
    EXPECT_FALSE(s.loop().isPlaying());
    int hurtCount = 0;
    for (auto& h : s.hurts) hurtCount += s.Count(h);
    // Which of the three cries plays is random, so only their sum is checked.
    EXPECT_EQ(hurtCount, 1);
    EXPECT_EQ(s.Count(s.fall), 0);
    float cryAt = -1;
    // Stops at the first falling cry or after 200 frames, about 3.3 s; without a cry cryAt stays
    // at -1 and the check below fails.
    for (int i = 0; i < 200 && cryAt < 0; ++i) {
        s.world.Step();
        if (s.Count(s.fall) == 1) cryAt = Time::time();
    }
    // The cry can start only on a frame, so it may be up to one frame step away from the 1.2 s.
    EXPECT_NEAR(cryAt - diedAt, 1.2f, s.world.frameStep() + 1e-4f);
    // Dead is dead: no more cries, steps or jumps while the flags keep changing.
    s.Flags(true, false, true, true);
    s.world.StepSeconds(3);
    hurtCount = 0;
    for (auto& h : s.hurts) hurtCount += s.Count(h);
    EXPECT_EQ(hurtCount, 1);
    EXPECT_EQ(s.Count(s.fall), 1);
    EXPECT_EQ(s.Count(s.jump), 0);
    EXPECT_FALSE(s.loop().isPlaying());
}

TEST(PlayerAudioTest, DeathWithoutHurtClipsStillCriesWhenFalling) {
    BodySounds s;
    s.sounds->deathHurtClips.clear();
    s.movement->presentHealth = -5;
    s.world.Step();
    EXPECT_TRUE(s.shots().empty());
    // Just past the 1.2 s delay, which runs from the death even when no hurt cry was played.
    s.world.StepSeconds(1.3f);
    EXPECT_EQ(s.Count(s.fall), 1);
}

TEST(PlayerAudioTest, HurtCryIsPickedAtRandom) {
    std::set<std::string> heard;
    // A fixed choice would leave one name in the set. The seeds are the same on each run, so the
    // result does not vary.
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        BodySounds s(seed);
        s.movement->presentHealth = 0;
        s.world.Step();
        ASSERT_EQ(s.shots().size(), 1u);
        heard.insert(s.shots()[0].clip->name);
    }
    EXPECT_GT(heard.size(), 1u);
}

// Another component settles the jump flag late in the frame; the body sounds still hear it in
// that same frame because they run last.
class LateJumpWriter : public Component {
public:
    Ref<PlayerMovement> movement;
    bool jumpNow = false;
    void LateUpdate() override {
        if (jumpNow && movement) movement->isJumping = true;
    }
};

TEST(PlayerAudioTest, HearsFlagsSettledByOtherComponentsInTheSameFrame) {
    BodySounds s;
    auto* writer = s.world.Make("Writer")->AddComponent<LateJumpWriter>();
    writer->movement = s.movement;
    writer->jumpNow = true;
    // A single step, so a controller that read the flags before the writer's LateUpdate would miss
    // the jump.
    s.world.Step();
    EXPECT_EQ(s.Count(s.jump), 1);
}

TEST(PlayerAudioTest, PlayHitUsesItsLevels) {
    BodySounds s;
    s.sounds->PlayHit();
    EXPECT_TRUE(s.shots().empty()) << "no hit clip, nothing plays";
    s.sounds->hitOneShot = AudioClip::Silent("hit", 1);
    s.sounds->hitVol = 0.7f;
    s.sounds->hitPitch = 1.3f;
    s.sounds->PlayHit();
    ASSERT_EQ(s.shots().size(), 1u);
    // The volume belongs to the one shot, but the pitch is set on the source that jumps and
    // landings use too.
    EXPECT_FLOAT_EQ(s.shots()[0].volumeScale, 0.7f);
    EXPECT_FLOAT_EQ(s.sounds->oneShotSource->pitch, 1.3f);
}

// The real player on the ground: standing makes no sound, and the death road's damage brings the
// two cries.
TEST(PlayerAudioTest, RealPlayerStandsSilentlyAndCriesOnDeath) {
    test::TestWorld world(5);
    test::TempDataFolder data;
    Engine::AddSystem(std::make_shared<AudioSystem>(MakeNullAudioBackend()));
    Engine::AddSystem(std::make_shared<AnimationSystem>());
    // The box is 1 high and centred at -0.5, so its top lies at height 0.
    test::MakeBox("Ground", {0, -0.5f, 0}, {50, 1, 50});
    test::MakeMainCamera();
    test::PlayerRig p = test::MakePlayer();
    auto* sounds = p.object->AddComponent<PlayerAudioController>();
    sounds->moveLoop = AudioClip::Silent("walk", 0.5f);
    sounds->jumpOneShot = AudioClip::Silent("jump", 10);
    sounds->landOneShot = AudioClip::Silent("land", 10);
    sounds->deathHurtClips = {AudioClip::Silent("hurt", 10)};
    sounds->deathFallingClip = AudioClip::Silent("fall", 10);
    // Time for the player to settle on the ground, which must not count as a landing.
    world.StepSeconds(1);
    EXPECT_TRUE(sounds->oneShotSource->oneShots().empty());
    EXPECT_FALSE(sounds->loopSource->isPlaying());
    p.movement->characterHitDamage(999);
    world.Step();
    // A reference to the live list, so the falling cry shows up in it later without asking again.
    auto& shots = sounds->oneShotSource->oneShots();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].clip->name, "hurt");
    world.StepSeconds(1.3f);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[1].clip->name, "fall");
}

TEST(ShuffleBagTest, EachRoundUsesEveryIndexOnceAndRefillsWhenTheListChanges) {
    Random::InitState(3);
    // The caller keeps the bag and the position between calls; Next changes both.
    std::vector<int32_t> bag;
    int32_t ptr = 0;
    // An empty list has no index to give, which is reported as -1.
    EXPECT_EQ(ShuffleBag::Next(bag, ptr, 0), -1);
    std::set<std::vector<int32_t>> orders;
    for (int round = 0; round < 6; ++round) {
        std::vector<int32_t> got;
        for (int i = 0; i < 5; ++i) got.push_back(ShuffleBag::Next(bag, ptr, 5));
        std::vector<int32_t> sorted = got;
        std::sort(sorted.begin(), sorted.end());
        // Five draws from a list of five must give each index once, in whatever order.
        EXPECT_EQ(sorted, (std::vector<int32_t>{0, 1, 2, 3, 4}));
        orders.insert(got);
    }
    EXPECT_GT(orders.size(), 1u) << "the order is reshuffled";
    // A shorter list mid-round: the bag is refilled for it at once.
    ShuffleBag::Next(bag, ptr, 5);
    // The draw above began a new round of five, so indices up to 4 may still be waiting in the
    // bag; handing one out would run past a list of two.
    for (int i = 0; i < 2; ++i) {
        int32_t v = ShuffleBag::Next(bag, ptr, 2);
        EXPECT_TRUE(v == 0 || v == 1);
    }
    EXPECT_EQ(bag.size(), 2u);
}

}  // namespace
}  // namespace kd
