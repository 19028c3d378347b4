// Swimming in a small physics scene: wading or swimming by the depth over the floor, the block
// after start, the exit grace, the rigid body's water settings and their restoring, the probe's
// choice of surface, the water audio and the game state's fists lock.
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "platform/audio/AudioSource.h"
#include "player/PlayerFixture.h"
#include "player/SwimSystem.h"
#include "player/WaterVolume.h"
#include "weapons/ShootingController.h"

using namespace kd;
using namespace kd::test;

namespace {

// A water volume whose object sits at the surface, its trigger box reaching down to y = -1 over
// a 60 m square around x, z.
GameObject* MakeWater(const std::string& name, float surfaceY, Vector3 around = {}) {
    GameObject* g = GameObject::Create(name);
    g->SetLayer(LayerMask::Water);
    g->transform()->SetPosition({around.x, surfaceY, around.z});
    auto* box = g->AddComponent<BoxCollider>();
    float height = surfaceY + 1;
    box->SetSize({60, height, 60});
    box->SetCenter({0, -height * 0.5f, 0});
    g->AddComponent<WaterVolume>();
    return g;
}

// A floor at y = 0 and a main camera (looking along +z unless told); Build adds the player
// standing on the floor with its swim system, wired as the city wires it.
struct SwimScene {
    explicit SwimScene(Quaternion cameraRotation = {}) {
        Engine::AddSystem(std::make_shared<AnimationSystem>());
        MakeBox("Ground", {0, -0.5f, 0}, {200, 1, 200});
        MakeMainCamera({0, 2, -5}, cameraRotation);
    }
    void Build(int groundMask = 1 << LayerMask::Ground, bool wake = true) {
        p = MakePlayer();
        if (!wake) p.object->SetActive(false);
        swim = p.object->AddComponent<SwimSystem>();
        swim->groundLayer = groundMask;
        p.movement->swimSystem = swim;
        p.object->GetComponent<AnimatorManager>()->swimSystem = swim;
    }
    Animator* animator() const { return p.object->GetComponent<Animator>(); }
    float Y() const { return p.object->transform()->position().y; }
    // Carries the body well clear of every water volume of these tests, at its height.
    void OutOfTheWater() { p.body->SetPosition({80, p.body->position().y, 0}); }

    TestWorld world;
    PlayerRig p;
    SwimSystem* swim = nullptr;
};

}  // namespace

TEST(Swim, DepthOverTheFloorDecidesBetweenWadingAndSwimming) {
    struct Case {
        float surface;
        int groundMask;
        bool swims;
    } cases[] = {
        {1.1f, 1 << LayerMask::Ground, false},
        {1.2f, 1 << LayerMask::Ground, true},
        {2.5f, 1 << LayerMask::Ground, true},
        {0.9f, 0, true},  // no ground mask: any water is deep enough
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.surface);
        SwimScene t;
        MakeWater("Water", c.surface);
        t.Build(c.groundMask);
        t.world.StepSeconds(2.5f);
        EXPECT_TRUE(t.swim->isInWater);
        EXPECT_EQ(t.swim->isSwimming, c.swims);
        EXPECT_EQ(t.animator()->GetBool("isSwimming"), c.swims);
        EXPECT_NEAR(t.swim->waterSurfaceY, c.surface, 1e-3f);
        if (c.swims) {
            // Held with its origin 0.45 m below the surface, not standing on the floor.
            EXPECT_NEAR(t.Y(), c.surface - 0.45f, 0.05f);
            continue;
        }
        EXPECT_NEAR(t.Y(), kFootGap, 0.05f);
        // Wading: no jump, but walking still carries the player along the camera's forward.
        t.p.movement->nextJumpTime = -999;
        t.p.movement->HandleJumping();
        EXPECT_FALSE(t.p.movement->isJumping);
        float z0 = t.p.object->transform()->position().z;
        t.p.input->verticalInput = 1;
        t.p.input->moveAmount = 0.4f;
        t.world.StepSeconds(0.5f);
        EXPECT_GT(t.p.object->transform()->position().z - z0, 1.5f);
        EXPECT_FALSE(t.swim->isSwimming);
    }
}

TEST(Swim, NoSwimmingInTheFirstSecondThenTheNextCheckStartsIt) {
    SwimScene t;
    MakeWater("Water", 2);
    t.Build();
    t.world.StepSeconds(0.1f);
    EXPECT_TRUE(t.swim->isInWater);  // the trigger reports water at once
    t.world.StepSeconds(0.8f);
    EXPECT_FALSE(t.swim->isSwimming);
    EXPECT_TRUE(t.p.body->useGravity());
    t.world.StepSeconds(0.15f);
    EXPECT_TRUE(t.swim->isSwimming);
    EXPECT_GE(t.swim->lastTransitionTime - t.swim->startTime, 1.0f);
    EXPECT_LT(t.swim->lastTransitionTime - t.swim->startTime, 1.05f);
}

TEST(Swim, WaterSettingsOfTheBodyWhileSwimmingAndRestoredAfter) {
    SwimScene t;
    MakeWater("Water", 2);
    t.Build();
    Rigidbody* body = t.p.body;
    body->SetDrag(0.3f);
    body->SetAngularDrag(0.7f);
    uint32_t constraints = kFreezeRotationY | kFreezePositionX;
    body->SetConstraints(constraints);
    t.world.StepSeconds(1.5f);
    ASSERT_TRUE(t.swim->isSwimming);
    EXPECT_FALSE(body->useGravity());
    EXPECT_FLOAT_EQ(body->drag(), 6);
    EXPECT_FLOAT_EQ(body->angularDrag(), 2.5f);
    EXPECT_EQ(body->constraints(), constraints | kFreezeRotationX | kFreezeRotationZ);
    EXPECT_EQ(body->interpolation(), RigidbodyInterpolation::Interpolate);

    t.OutOfTheWater();
    t.world.StepSeconds(0.5f);
    EXPECT_FALSE(t.swim->isInWater);
    EXPECT_FALSE(t.swim->isSwimming);
    EXPECT_FALSE(t.animator()->GetBool("isSwimming"));
    EXPECT_TRUE(body->useGravity());
    EXPECT_FLOAT_EQ(body->drag(), 0.3f);
    EXPECT_FLOAT_EQ(body->angularDrag(), 0.7f);
    EXPECT_EQ(body->constraints(), constraints);
    EXPECT_EQ(body->interpolation(), RigidbodyInterpolation::None);
}

TEST(Swim, LeavingTheWaterKeepsItForTheGraceAndReturningInItChangesNothing) {
    SwimScene t;
    MakeWater("Water", 2);
    t.Build();
    t.world.StepSeconds(1.5f);
    ASSERT_TRUE(t.swim->isSwimming);
    float began = t.swim->lastTransitionTime;

    // Out and back within the grace: no transition.
    Vector3 inWater = t.p.body->position();
    t.OutOfTheWater();
    t.world.StepSeconds(0.15f);
    EXPECT_EQ(t.swim->waterContacts, 0);
    EXPECT_TRUE(t.swim->isInWater);
    EXPECT_TRUE(t.swim->isSwimming);
    t.p.body->SetPosition(inWater);
    t.world.StepSeconds(0.5f);
    EXPECT_EQ(t.swim->waterContacts, 1);
    EXPECT_TRUE(t.swim->isSwimming);
    EXPECT_FLOAT_EQ(t.swim->lastTransitionTime, began);

    // Out for good: still in water just inside the grace, out just after it.
    t.OutOfTheWater();
    t.world.StepSeconds(0.2f);
    EXPECT_TRUE(t.swim->isInWater);
    EXPECT_TRUE(t.swim->isSwimming);
    t.world.StepSeconds(0.1f);
    EXPECT_FALSE(t.swim->isInWater);
    EXPECT_FALSE(t.swim->isSwimming);
}

TEST(Swim, ShallowWaterEndsTheSwimOnlyAfterTheTransitionGuard) {
    SwimScene t;
    // Water 1.5 m deep at z < 0; a 0.5 m shelf (water 1 m deep) from z = 0 on.
    MakeBox("Shelf", {0, 0.25f, 20}, {40, 0.5f, 40});
    MakeWater("Water", 1.5f);
    t.Build();
    t.p.body->SetPosition({0, kFootGap, -3});
    t.world.StepSeconds(1.05f);
    ASSERT_TRUE(t.swim->isSwimming);
    float began = t.swim->lastTransitionTime;
    // Over the shelf at once; still swimming half a second later.
    t.p.body->SetPosition({0, t.p.body->position().y, 1});
    t.world.StepSeconds(0.5f);
    EXPECT_TRUE(t.swim->isSwimming);
    t.world.StepSeconds(1.0f);
    EXPECT_FALSE(t.swim->isSwimming);
    EXPECT_TRUE(t.swim->isInWater);
    EXPECT_GE(t.swim->lastTransitionTime - began, 1.2f);
}

TEST(Swim, TheProbeFindsVolumesWithoutContactsAndTakesTheHigherSurface) {
    SwimScene t;
    // Volumes whose boxes sit on children: no trigger contact reaches them, only the probe.
    auto probeOnly = [](const std::string& name, float surface) {
        GameObject* v = GameObject::Create(name);
        v->transform()->SetPosition({0, surface, 0});
        v->AddComponent<WaterVolume>();
        GameObject* box = GameObject::Create(name + "Box", v->transform());
        box->SetLayer(LayerMask::Water);
        float height = surface + 1;
        box->transform()->SetLocalPosition({0, -height * 0.5f, 0});
        auto* c = box->AddComponent<BoxCollider>();
        c->SetSize({20, height, 20});
        c->SetIsTrigger(true);
    };
    probeOnly("Low", 1.6f);
    probeOnly("High", 2.0f);
    t.Build(0);
    t.world.StepSeconds(0.1f);
    EXPECT_EQ(t.swim->waterContacts, 0);
    EXPECT_TRUE(t.swim->isInWater);
    EXPECT_FLOAT_EQ(t.swim->targetSurfaceY, 2.0f);
    t.world.StepSeconds(2.0f);
    EXPECT_TRUE(t.swim->isSwimming);
    EXPECT_NEAR(t.Y(), 2.0f - 0.45f, 0.05f);
}

TEST(Swim, StrokesFollowTheCameraAndSprintSwimsFasterFromSixTenths) {
    struct Case {
        float moveAmount;
        bool sprint;
        float speed;
        float animSpeed;
    } cases[] = {
        {0.5f, false, 3.5f * 0.5f, 1}, {0.5f, true, 3.5f * 0.5f, 1},
        {0.6f, true, 5.5f * 0.6f, 1},  // fast at 0.6, the fast animation only from 0.7
        {1.0f, false, 3.5f, 1},        {1.0f, true, 5.5f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.moveAmount << " sprint " << c.sprint);
        // The camera looks along +x: forward input swims towards +x.
        SwimScene t(Quaternion::Euler(20, 90, 0));
        MakeWater("Water", 2);
        t.Build();
        // Without the water's drag the body keeps the speed the strokes give it.
        t.swim->waterDrag = 0;
        t.world.StepSeconds(1.5f);
        ASSERT_TRUE(t.swim->isSwimming);
        t.p.input->verticalInput = 1;
        t.p.input->moveAmount = c.moveAmount;
        t.p.input->bInput = c.sprint;
        t.world.StepSeconds(2.0f);
        Vector3 v = t.p.body->velocity();
        EXPECT_NEAR(v.x, c.speed, 0.05f);
        EXPECT_NEAR(v.z, 0, 0.05f);
        EXPECT_GT(Vector3::Dot(t.p.object->transform()->forward(), Vector3::right()), 0.99f);
        EXPECT_NEAR(t.animator()->GetFloat("SwimSpeed"), c.animSpeed, 0.05f);
        // Letting go slows the body down to a stop.
        t.p.input->verticalInput = 0;
        t.p.input->moveAmount = 0;
        t.world.StepSeconds(0.5f);
        EXPECT_NEAR(t.p.body->velocity().magnitude(), 0, 0.05f);
    }
}

TEST(Swim, IdleLoopWhileStillAndStrokeLoopOnlyWhileSwimmingAlong) {
    SwimScene t;
    MakeWater("Water", 2);
    t.Build(1 << LayerMask::Ground, false);
    // Left empty, the sources are the first and second on the player.
    auto* idle = t.p.object->AddComponent<AudioSource>();
    auto* stroke = t.p.object->AddComponent<AudioSource>();
    t.swim->waterIdleLoop = AudioClip::Silent("water_idle", 2);
    t.swim->swimMoveLoop = AudioClip::Silent("swim_move", 2);
    t.p.object->SetActive(true);
    EXPECT_TRUE(idle->loop);
    EXPECT_FALSE(idle->playOnAwake);
    EXPECT_FLOAT_EQ(idle->volume, 0);

    t.world.StepSeconds(1.5f);
    ASSERT_TRUE(t.swim->isSwimming);
    EXPECT_TRUE(idle->isPlaying());
    EXPECT_FLOAT_EQ(idle->volume, 0.65f);
    EXPECT_EQ(idle->clip, t.swim->waterIdleLoop);
    EXPECT_FALSE(stroke->isPlaying());

    // Barely moving (0.1) is still; above it the stroke loop takes over.
    t.p.input->moveAmount = 0.1f;
    t.world.StepSeconds(0.5f);
    EXPECT_FALSE(stroke->isPlaying());
    t.p.input->verticalInput = 1;
    t.p.input->moveAmount = 0.5f;
    t.world.StepSeconds(0.5f);
    EXPECT_TRUE(stroke->isPlaying());
    EXPECT_EQ(stroke->clip, t.swim->swimMoveLoop);
    EXPECT_FLOAT_EQ(stroke->volume, 0.85f);
    EXPECT_FALSE(idle->isPlaying());
}

TEST(Swim, TheGameStateHoldsFistsWhileSwimming) {
    SwimScene t;
    TempDataFolder data;
    MakeWater("Water", 2);
    t.Build();
    GameObject* hubObj = t.world.Make("GameManager");
    hubObj->SetActive(false);
    auto* hub = hubObj->AddComponent<GameManager>();
    hub->playerGameObject = t.p.object->transform();
    GameObject* guns[3];
    for (int i = 0; i < 3; ++i) {
        guns[i] = t.world.Make("Gun" + std::to_string(i + 1), t.p.object->transform());
        guns[i]->AddComponent<ShootingController>();
    }
    hub->Gun1GameObject = guns[0];
    hub->Gun2GameObject = guns[1];
    hub->Gun3GameObject = guns[2];
    hub->Gun1Owned = true;
    hubObj->SetActive(true);
    t.world.Step();
    hub->ActivateOnly(0);
    ASSERT_EQ(hub->CurrentIndex(), 0);

    t.world.StepSeconds(1.5f);
    ASSERT_TRUE(t.swim->isSwimming);
    EXPECT_TRUE(hub->weaponsLockedToFistsBySwim);
    EXPECT_EQ(hub->CurrentIndex(), -1);
    t.p.input->changeRifleInput = true;
    t.world.Step();
    EXPECT_EQ(hub->CurrentIndex(), -1);

    t.OutOfTheWater();
    t.world.StepSeconds(0.5f);
    EXPECT_FALSE(t.swim->isSwimming);
    EXPECT_FALSE(hub->weaponsLockedToFistsBySwim);
}

TEST(Swim, DeathWhileSwimmingTakesOneWaterContactAway) {
    SwimScene t;
    MakeWater("Water", 2);
    t.Build();
    t.world.StepSeconds(1.5f);
    ASSERT_TRUE(t.swim->isSwimming);
    ASSERT_EQ(t.swim->waterContacts, 1);
    t.p.movement->characterHitDamage(500);
    EXPECT_EQ(t.swim->waterContacts, 0);
    t.swim->ExitWater();
    EXPECT_EQ(t.swim->waterContacts, 0);  // never below 0
}

TEST(Swim, ADiveFromHighIntoDeepWaterCostsNoHealthAshore) {
    // The camera looks along +z. Water 8 m deep over the floor for z < 0; a shelf 0.8 m under
    // the surface from z = 0 on, running on past the water's edge as dry land.
    SwimScene t;
    MakeWater("Water", 8, {0, 0, -30});
    MakeBox("Shelf", {0, 3.6f, 20}, {40, 7.2f, 40});
    t.Build();
    // A 25 m drop onto the water, fast enough to be fatal on land.
    t.p.body->SetPosition({0, 33, -12});
    t.world.StepSeconds(3.0f);
    ASSERT_TRUE(t.swim->isSwimming);
    EXPECT_FLOAT_EQ(t.p.movement->presentHealth, 100);

    // Swim to the shelf, wade and walk out onto the dry part.
    t.p.input->verticalInput = 1;
    t.p.input->moveAmount = 1;
    t.world.StepSeconds(8.0f);
    ASSERT_FALSE(t.swim->isInWater);
    ASSERT_GT(t.p.object->transform()->position().z, 5.0f);
    EXPECT_TRUE(t.p.movement->isGrounded);
    EXPECT_FALSE(t.p.movement->isDead);
    EXPECT_FLOAT_EQ(t.p.movement->presentHealth, 100);
}
