// The vehicle sound design: idle and engine hand-over, fades, skid one-shots, impacts, landings,
// and the car's contact filters.
#include <gtest/gtest.h>

#include "platform/audio/AudioSource.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"
#include "support/TestVehicles.h"
#include "support/TestWorld.h"
#include "vehicles/BikeAudioController.h"
#include "vehicles/BikeController.h"
#include "vehicles/CarAudioManager.h"
#include "vehicles/VehicleAudioCore.h"
#include "vehicles/VortenaCarController.h"

namespace kd {
namespace {

// Drives the vehicle sound core by hand, without a vehicle, then checks the car's and the bike's
// own components on top of it. A test describes one moment in a frame record, and Run feeds it to
// the core at 60 frames per second, with the sources and the clock carried over between runs.
// Impacts and landings are passed in directly with their own times. Results are read from source
// volumes, recorded one-shots and the core's counters, so a test that replaces the core also
// resets the sources it reads.
struct AudioFixture : ::testing::Test {
    test::TestWorld tw{7, 1.0f / 60.0f};
    VehicleAudioCore core;
    VehicleAudioTuning t;
    VehicleAudioSources src;
    AudioClipPtr loopClip = AudioClip::Silent("loop", 1);
    AudioClipPtr clips[2] = {AudioClip::Silent("a", 0.2f), AudioClip::Silent("b", 0.2f)};
    float now = 0;
    const float dt = 1.0f / 60.0f;

    void SetUp() override {
        auto make = [&](const char* n) { return tw.Make(n)->AddComponent<AudioSource>(); };
        src.idle = make("idle");
        src.engine = make("engine");
        src.oneShot = make("skid");
        src.collision = make("hit");
        src.idleClip = src.engineClip = src.oneShotClip = loopClip;
        // The sources point at the fixture's own array, which therefore has to live as long as
        // they are used.
        src.collisionClips = clips;
        src.collisionClipCount = 2;
        VehicleAudioCore::ConfigureLoop(src.idle, loopClip, 2, 40);
        VehicleAudioCore::ConfigureLoop(src.engine, loopClip, 2, 40);
    }
    // Frame comes before LateFrame, as in one game frame. The small slack keeps rounding from
    // adding a frame: Run(dt) gives exactly one and Run(0.1) gives six.
    void Run(float seconds, VehicleAudioFrame f) {
        for (float s = 0; s < seconds - 1e-4f; s += dt) {
            now += dt;
            core.Frame(t, src, f, dt, now);
            core.LateFrame(src, dt);
        }
    }
    static VehicleAudioFrame Driven(float kmh) {
        VehicleAudioFrame f;
        f.driven = true;
        f.speedKmh = kmh;
        f.topSpeedKmh = 180;
        return f;
    }
};

TEST_F(AudioFixture, TakingTheVehicleFadesInIdleBelowWalkingPaceAndEngineAtIt) {
    // The threshold itself belongs to the engine: with a limit of 5, a speed of 4.9 gives idle and
    // 5 gives engine.
    struct Case {
        float idleBelow, kmh, idle, engine;
    } cases[] = {{5, 4.9f, 0.6f, 0}, {5, 5, 0, 0.9f}, {6, 5.9f, 0.6f, 0}, {6, 6, 0, 0.9f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kmh);
        core = VehicleAudioCore();
        src.idle->Stop();
        src.engine->Stop();
        t.idleBelowKmh = c.idleBelow;
        Run(0.1f, Driven(c.kmh));
        // Both loops play whichever is heard; only their volumes differ, so a hand-over needs no
        // restart.
        EXPECT_TRUE(src.idle->isPlaying() && src.engine->isPlaying());
        EXPECT_LT(src.idle->volume + src.engine->volume, 0.6f);  // still fading in
        Run(0.3f, Driven(c.kmh));
        EXPECT_NEAR(src.idle->volume, c.idle, 1e-4f);
        EXPECT_NEAR(src.engine->volume, c.engine, 1e-4f);
    }
}

TEST_F(AudioFixture, LeavingFadesOutAndStopsAndRetakingStartsFromTheCurrentVolume) {
    Run(1, Driven(30));
    ASSERT_NEAR(src.engine->volume, 0.9f, 1e-3f);
    VehicleAudioFrame off;
    Run(0.5f, off);
    float half = src.engine->volume;
    // Half a second takes the engine from 0.9 to about 0.45, so the fade-out lasts about one
    // second. The later run of 1.05 s is just long enough to finish it.
    EXPECT_NEAR(half, 0.45f, 0.03f);
    ASSERT_TRUE(src.engine->isPlaying());
    Run(dt, Driven(30));  // taken again during the fade-out
    EXPECT_TRUE(src.engine->isPlaying());
    EXPECT_GT(src.engine->volume, half - 0.01f);  // no drop back to silence
    Run(1.05f, off);
    EXPECT_FALSE(src.engine->isPlaying());
    EXPECT_FALSE(src.idle->isPlaying());
    EXPECT_EQ(src.engine->volume, 0);
}

TEST_F(AudioFixture, EnginePitchRisesWithSpeedAndAcceleration) {
    Run(1, Driven(10));
    float cruising = src.engine->pitch;
    // Each frame adds 0.5 km/h, so the speed climbs from 10 to 24.5 km/h in half a second. The
    // pitch must rise but stay within its cap of 3.
    for (int i = 0; i < 30; ++i) Run(dt, Driven(10 + i * 0.5f));
    EXPECT_GT(src.engine->pitch, cruising);
    EXPECT_LE(src.engine->pitch, 3);
}

TEST_F(AudioFixture, SkidOneShotsScaleWithIntensityAndKeepTheirCooldown) {
    VehicleAudioFrame f = Driven(40);
    f.oneShotCondition = true;
    f.oneShotIntensity = 0.6f;
    Run(1.0f, f);  // at 0, 0.6 s
    ASSERT_EQ(core.skids, 2);
    ASSERT_FALSE(src.oneShot->oneShots().empty());
    // For an intensity of 0.6 this is (0.35 + 0.39) * 0.8 = 0.592.
    EXPECT_NEAR(src.oneShot->oneShots().back().volumeScale, (0.35f + 0.65f * 0.6f) * 0.8f, 1e-5f);
    // The skid condition stays true, so the intensity alone keeps the second run silent, long
    // after the cooldown has passed.
    f.oneShotIntensity = 0.5f;  // below the trigger
    Run(1.0f, f);
    EXPECT_EQ(core.skids, 2);
}

TEST_F(AudioFixture, ImpactStrengthRangeAndIntervalPerVehicle) {
    struct Case {
        float minI, maxI, interval;
    } cases[] = {{12, 80, 0.18f}, {6, 25, 0.12f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minI);
        core = VehicleAudioCore();
        // Replacing the core does not touch the source, whose recorded one-shots would otherwise
        // carry over.
        src.collision->oneShots().clear();
        t.minImpact = c.minI;
        t.maxImpact = c.maxI;
        t.minCollisionInterval = c.interval;
        // Too weak to sound, and it must not start the interval either, because the strong contact
        // at the same time has to be heard.
        core.Contact(t, src, c.minI - 0.1f, 1);
        EXPECT_EQ(core.impacts, 0);
        core.Contact(t, src, c.maxI, 1);
        ASSERT_EQ(core.impacts, 1);
        EXPECT_NEAR(src.collision->oneShots().back().volumeScale, 0.7f, 1e-5f);
        core.Contact(t, src, c.maxI, 1 + c.interval - 0.01f);
        EXPECT_EQ(core.impacts, 1);
        // The interval counts from the last contact that sounded, at time 1. Had the refused one
        // just before restarted it, this contact would be silent too.
        core.Contact(t, src, c.maxI, 1 + c.interval + 0.01f);
        EXPECT_EQ(core.impacts, 2);
        // A landing right after a sounded collision stays silent.
        core.wasGrounded = false;
        core.airTime = 1;
        core.prevVy = -20;
        // The state set above describes a hard fall at 20 downward, enough for a loud landing. It
        // stays silent because the last impact sounded only 0.01 s earlier.
        core.Landing(t, src, true, true, 0, dt, 1 + c.interval + 0.02f);
        EXPECT_EQ(core.landings, 0);
    }
}

TEST_F(AudioFixture, TwoClipsAlternateAndOneClipPlaysEveryTime) {
    int last = -1;
    for (int i = 0; i < 20; ++i) {
        // Never repeating the last clip means strict alternation when there are two. With one clip
        // that rule has to give way, and index 0 comes back each time.
        int k = core.PickCollisionClipIndex(t, 2);
        EXPECT_NE(k, last);
        last = k;
    }
    for (int i = 0; i < 5; ++i) EXPECT_EQ(core.PickCollisionClipIndex(t, 1), 0);
}

TEST_F(AudioFixture, LandingStrengthFromTheDownwardSpeed) {
    struct Case {
        float vy;
        bool driven;
        float volume;  // -1: silent
    } cases[] = {{-3, true, -1}, {-10.5f, true, 0.35f}, {-18, true, 0.7f}, {-25, true, 0.7f}, {-18, false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vy);
        core = VehicleAudioCore();
        src.collision->oneShots().clear();
        core.Landing(t, src, c.driven, false, c.vy, 0.2f, 5);  // airborne for 0.2 s
        // The vertical speed is already 0 on touching down, so the strength has to come from the
        // speed remembered from the airborne call.
        core.Landing(t, src, c.driven, true, 0, 0.02f, 5.2f);
        if (c.volume < 0) {
            EXPECT_EQ(core.landings, 0);
        } else {
            ASSERT_EQ(core.landings, 1);
            EXPECT_NEAR(src.collision->oneShots().back().volumeScale, c.volume, 1e-4f);
        }
    }
}

// The car's own filters: a bump by the player on foot is silent, an AI car's bump sounds.
TEST(CarAudio, PlayerBumpsAreSilentAndTrafficBumpsSound) {
    test::TestWorld tw;
    test::TestCar spec;
    VortenaCarController* car = test::MakeTestCar(tw, spec);
    auto* audio = car->gameObject()->AddComponent<CarAudioManager>();
    audio->collisionClips = {AudioClip::Silent("hit", 0.2f)};
    tw.Step();
    ASSERT_TRUE(audio->collisionSource);
    GameObject* player = tw.Make("Player");
    player->SetTag("Player");
    // The collider sits on an untagged child, so the filter has to recognise the player through
    // the parent.
    GameObject* hand = tw.Make("Hand", player->transform());
    Collision c;
    c.otherCollider = hand->AddComponent<BoxCollider>();
    c.impulse = {0, 0, 60};
    audio->OnCollisionEnter(c);
    EXPECT_EQ(audio->core().impacts, 0);
    // The impulse stays at 60, so the other collider alone decides between silence and sound.
    c.otherCollider = tw.Make("Wall")->AddComponent<BoxCollider>();
    audio->OnCollisionEnter(c);
    EXPECT_EQ(audio->core().impacts, 1);
    // Nobody drives the car, yet the impact sounded: unlike landings, impacts do not need a
    // driver.
    EXPECT_FALSE(audio->IsDriven());
}

// The bike's contacts often carry no impulse: their closing speed gives the strength instead.
TEST(BikeAudio, ContactsWithoutImpulseSoundByTheirClosingSpeed) {
    test::TestWorld tw;
    GameObject* b = tw.Make("Bike");
    b->AddComponent<Rigidbody>();
    b->AddComponent<BikeController>();
    auto* audio = b->AddComponent<BikeAudioController>();
    audio->collisionClips = {AudioClip::Silent("hit", 0.2f)};
    tw.Step();
    // Guards the silent case below, which would also pass if the component had switched itself off
    // or had no source.
    ASSERT_TRUE(audio->enabled());
    ASSERT_TRUE(audio->collisionSource);
    Collision c;
    c.otherCollider = tw.Make("Wall")->AddComponent<BoxCollider>();
    c.relativeVelocity = {0, 0, 5};  // below the bike's 6
    audio->OnCollisionEnter(c);
    EXPECT_EQ(audio->core().impacts, 0);
    // The impulse is still unset, so 30 can count only as closing speed. It plays at 0.9, louder
    // than the 0.7 peak of the core's default tuning.
    c.relativeVelocity = {0, 0, 30};
    audio->OnCollisionEnter(c);
    ASSERT_EQ(audio->core().impacts, 1);
    EXPECT_NEAR(audio->collisionSource->oneShots().back().volumeScale, 0.9f, 1e-5f);
    EXPECT_FALSE(audio->IsDriven());
}

}  // namespace
}  // namespace kd
