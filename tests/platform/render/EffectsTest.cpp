/*
 * Steps a small world with particle emitters and trails, then checks their live state and the
 * frame handed to the renderer. The fixture registers a render system over a null backend, so
 * `lastFrame()` can be read without a window or graphics context. A test changes a component,
 * steps the world so that emission, ageing and frame building run, then reads counts, positions or
 * batches. Most expected numbers are rate times time or speed times time, so they hang on the
 * emitter settings in `MakeEmitter` and on the step length. The time scale is shared by the
 * process and has to be back at 1 when a test ends.
 */
#include <gtest/gtest.h>

#include "platform/render/ParticleSystem.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/TrailRenderer.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

namespace {

class Effects : public ::testing::Test {
protected:
    void SetUp() override {
        // The test keeps its own shared pointer to the system it registers, so that it can read
        // the last frame after a step.
        system_ = std::make_shared<RenderSystem>(MakeNullRenderBackend());
        Engine::AddSystem(system_);
    }
    // One test pauses game time. A failed assertion could leave it paused, so the scale is put
    // back here rather than trusting the test body.
    void TearDown() override { Time::SetTimeScale(1); }
    ParticleSystem* MakeEmitter(bool playOnAwake = true) {
        GameObject* g = world.Make("Smoke");
        // Switched off before the component is added, so that the settings below are in place when
        // the emitter wakes. Were it active, `playOnAwake` and the seed could be read with their
        // default values.
        g->SetActive(false);
        auto* p = g->AddComponent<ParticleSystem>();
        p->playOnAwake = playOnAwake;
        p->rateOverTime = 20;
        p->startLifetime = 1.0f;
        p->startSpeed = 2.0f;
        // Emitters made here share one seed, which `SameSeedSameParticles` depends on.
        p->randomSeed = 7;
        g->SetActive(true);
        return p;
    }
    TestWorld world;
    std::shared_ptr<RenderSystem> system_;
};

}  // namespace

TEST_F(Effects, EmitsAtItsRateAndParticlesDieAtTheirLifetime) {
    ParticleSystem* p = MakeEmitter();
    EXPECT_TRUE(p->isPlaying());
    world.StepSeconds(0.5f);
    // Half a second at 20 a second makes 10; one either way allows for where the step boundaries
    // fall.
    EXPECT_NEAR(p->particleCount(), 10, 1);
    world.StepSeconds(2.0f);
    EXPECT_NEAR(p->particleCount(), 20, 2) << "one second of life at 20 a second";
    for (const ParticleSystem::Particle& q : p->particles()) EXPECT_LT(q.age, q.lifetime);
    // They fly out of a cone around forward (+z) at the start speed.
    for (const ParticleSystem::Particle& q : p->particles()) {
        EXPECT_NEAR(q.velocity.magnitude(), 2.0f, 1e-3f);
        EXPECT_LE(Vector3::Angle(q.velocity, Vector3::forward()), p->shapeAngle + 0.01f);
    }
    // The frame carries them as one billboard batch that shrinks and fades with age.
    const RenderFrame& f = system_->lastFrame();
    // Fatal on failure, because the next line indexes the first batch.
    ASSERT_EQ(f.particles.size(), 1u);
    EXPECT_EQ(f.particles[0].particles.size(), static_cast<size_t>(p->particleCount()));
}

TEST_F(Effects, StopLetsParticlesLiveOutAndClearRemovesThem) {
    ParticleSystem* p = MakeEmitter();
    world.StepSeconds(0.5f);
    int before = p->particleCount();
    p->Stop();
    EXPECT_FALSE(p->isPlaying());
    EXPECT_FALSE(p->isEmitting());
    EXPECT_TRUE(p->IsAlive());
    world.StepSeconds(0.1f);
    // The oldest particle is at most 0.6 s old here, under its lifetime of 1 s, so the count can
    // change only through a birth.
    EXPECT_EQ(p->particleCount(), before) << "none are born after Stop";
    // By now even the last particle born before Stop is older than 1 s, and with none left the
    // system turns from stopping to stopped.
    world.StepSeconds(1.0f);
    EXPECT_EQ(p->particleCount(), 0);
    EXPECT_TRUE(p->isStopped());

    p->Play();
    world.StepSeconds(0.5f);
    EXPECT_GT(p->particleCount(), 0);
    p->Stop(ParticleSystemStopBehavior::StopEmittingAndClear);
    EXPECT_EQ(p->particleCount(), 0);
    EXPECT_TRUE(p->isStopped());

    // Switched off it stops and clears; switched on again it plays from the start.
    p->Play();
    world.StepSeconds(0.5f);
    p->gameObject()->SetActive(false);
    EXPECT_EQ(p->particleCount(), 0);
    EXPECT_FALSE(p->isPlaying());
    p->gameObject()->SetActive(true);
    EXPECT_TRUE(p->isPlaying());
    EXPECT_FLOAT_EQ(p->time(), 0.0f);
}

TEST_F(Effects, OneShotEndsAfterItsDuration) {
    ParticleSystem* p = MakeEmitter(false);
    EXPECT_FALSE(p->isPlaying());
    p->loop = false;
    p->duration = 0.25f;
    p->Play();
    // Emission covers 0.25 s, so 20 a second gives 5 particles. The oldest is about 0.5 s old,
    // which is why the system still counts as playing; the further second below outlives them.
    world.StepSeconds(0.5f);
    EXPECT_FALSE(p->isEmitting());
    EXPECT_TRUE(p->isPlaying()) << "still playing while its particles live";
    EXPECT_NEAR(p->particleCount(), 5, 1);
    world.StepSeconds(1.0f);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->particleCount(), 0);
}

TEST_F(Effects, EmitRespectsTheCapAndGameTimeDrivesEverything) {
    ParticleSystem* p = MakeEmitter(false);
    p->maxParticles = 30;
    // Emit works on a system that is not playing, and the cap cuts the 50 asked for down to 30.
    p->Emit(50);
    EXPECT_EQ(p->particleCount(), 30);
    Vector3 first = p->particles()[0].position;
    Time::SetTimeScale(0);
    world.StepSeconds(1.0f);
    EXPECT_EQ(p->particleCount(), 30) << "paused game: nothing moves or dies";
    EXPECT_EQ(p->particles()[0].position, first);
    Time::SetTimeScale(1);
    // Particles stay where they were born when the emitter moves on.
    p->transform()->SetPosition({100, 0, 0});
    // At 2 units a second a particle moves about 1 unit in this half second. An x below 10
    // therefore shows it did not follow the emitter to 100.
    world.StepSeconds(0.5f);
    EXPECT_LT(p->particles()[0].position.x, 10.0f);
    p->Pause();
    Vector3 held = p->particles()[0].position;
    world.StepSeconds(0.2f);
    EXPECT_EQ(p->particles()[0].position, held);
    EXPECT_TRUE(p->isPaused());
    EXPECT_FALSE(p->isPlaying());
    p->Play();
    EXPECT_TRUE(p->isPlaying());
    // A negative count and then a negative cap must neither add particles nor upset the storage;
    // the count may not pass the old cap of 30.
    p->Emit(-3);
    p->maxParticles = -1;
    p->Emit(5);
    EXPECT_LE(p->particleCount(), 30);
}

TEST_F(Effects, ASystemSwitchedOnTakesTheRoomOneSwitchedOffGaveBack) {
    // Made switched off, as pools make them; caps bigger than any other test's, so that no other
    // room given back would do.
    auto make = [&](const char* name, int cap) {
        GameObject* g = world.Make(name);
        g->SetActive(false);
        auto* p = g->AddComponent<ParticleSystem>();
        p->playOnAwake = false;
        p->maxParticles = cap;
        return p;
    };
    ParticleSystem* first = make("Smoke", 4000);
    ParticleSystem* second = make("Spark", 3000);
    first->gameObject()->SetActive(true);
    first->Emit(4000);
    // Kept purely to compare addresses later. It must not be read through once the first system
    // has been switched off and has given its storage back.
    const ParticleSystem::Particle* room = first->particles().data();
    first->gameObject()->SetActive(false);
    EXPECT_EQ(first->particleCount(), 0);

    // The second, switched on for the first time, takes that room rather than making its own.
    second->gameObject()->SetActive(true);
    // Asks for more than the cap, so the result is 3000, which fits in the room for 4000 that was
    // given back.
    second->Emit(5000);
    EXPECT_EQ(second->particleCount(), 3000);
    EXPECT_EQ(second->particles().data(), room);

    // The first, on again with nothing big enough given back, makes room anew and emits fully.
    first->gameObject()->SetActive(true);
    first->Emit(5000);
    EXPECT_EQ(first->particleCount(), 4000);
    EXPECT_NE(first->particles().data(), room);
}

TEST_F(Effects, SameSeedSameParticles) {
    ParticleSystem* a = MakeEmitter();
    ParticleSystem* b = MakeEmitter();
    // Short of the 1 s lifetime, so nothing has died and equal indices mean particles born at the
    // same moment.
    world.StepSeconds(0.3f);
    ASSERT_EQ(a->particleCount(), b->particleCount());
    for (int i = 0; i < a->particleCount(); ++i) EXPECT_EQ(a->particles()[i].velocity, b->particles()[i].velocity);
}

TEST_F(Effects, TrailRecordsMovementAndForgetsOldPoints) {
    GameObject* bike = world.Make("Bike");
    auto* trail = bike->AddComponent<TrailRenderer>();
    trail->time = 0.5f;
    trail->minVertexDistance = 0.5f;
    trail->startWidth = 0.4f;
    trail->endWidth = 0.0f;
    // 6 m/s along x for a second: a point every 0.5 m at most, the last half second kept.
    for (int i = 0; i < 60; ++i) {
        bike->transform()->Translate({0.1f, 0, 0}, Space::World);
        world.Step();
    }
    // The last half second covers 3 m, and points at least 0.5 m apart give about 6 or 7 of them;
    // the bounds leave one more on either side.
    EXPECT_GE(trail->positionCount(), 5);
    EXPECT_LE(trail->positionCount(), 8);
    for (int i = 1; i < trail->positionCount(); ++i)
        EXPECT_GE(Vector3::Distance(trail->GetPosition(i), trail->GetPosition(i - 1)), 0.5f - 1e-4f);
    // The bike ends at x = 6 and was at x = 3 half a second earlier, so the oldest point kept lies
    // at 3 or beyond.
    EXPECT_GT(trail->GetPosition(0).x, 3.0f - 1e-3f) << "points older than its time are gone";

    const RenderFrame& f = system_->lastFrame();
    ASSERT_EQ(f.trails.size(), 1u);
    const TrailStrip& s = f.trails[0];
    EXPECT_GT(s.points.back().width, s.points.front().width) << "the newest end is the widest";
    EXPECT_NEAR(s.points.back().width, 0.4f, 1e-3f);

    // With emission off the old points still age, and 1 s is longer than the 0.5 s they are kept.
    trail->emitting = false;
    world.StepSeconds(1.0f);
    EXPECT_EQ(trail->positionCount(), 0);
    trail->emitting = true;
    world.Step();
    EXPECT_EQ(trail->positionCount(), 1);
    // The move comes before Clear and no step runs between them, so no point is recorded that
    // would join the old place to the new one.
    bike->transform()->SetPosition({50, 0, 0});
    trail->Clear();  // a teleport leaves no streak
    world.Step();
    EXPECT_EQ(trail->positionCount(), 1);
    EXPECT_EQ(trail->GetPosition(0), Vector3(50, 0, 0));
}
