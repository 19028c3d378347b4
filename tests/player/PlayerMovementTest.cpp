// The player on foot in a physics scene: walking speeds, fall damage by landing speed, the ledge
// grace, jump refusals and health once dead.
#include <gtest/gtest.h>

#include "player/PlayerFixture.h"
#include "police/WantedLevel.h"

using namespace kd;
using namespace kd::test;

namespace {

// Holds the body's fall at a fixed speed until the movement reports a landing; runs before the
// player's physics step, so the landing reads exactly that speed.
// Keeps the aim toggle on after the input layer's step (which clears it without a gun).
struct AimHolder : Component {
    static constexpr int kExecutionOrder = 200;
    InputManager* input = nullptr;
    void Update() override { input->scopeInput = true; }
};

struct Dropper : Component {
    static constexpr int kExecutionOrder = 50;
    Rigidbody* body = nullptr;
    PlayerMovement* movement = nullptr;
    float speed = 0;
    void FixedUpdate() override {
        if (movement->nextJumpTime > -100) return;  // landed
        body->SetVelocity({0, -speed, 0});
    }
};

class OnFoot : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::AddSystem(std::make_shared<AnimationSystem>());
        ground = MakeBox("Ground", {0, -0.5f, 0}, {200, 1, 200});
        camera = MakeMainCamera();
    }
    void Build(Vector3 feet = {}) {
        p = MakePlayer(feet);
        world.StepSeconds(0.3f);  // settle on the floor
    }
    void Hold(float vertical, float moveAmount, bool sprint = false) {
        p.input->verticalInput = vertical;
        p.input->moveAmount = moveAmount;
        p.input->bInput = sprint;
    }
    float Vy() const { return p.body->velocity().y; }

    TestWorld world;
    GameObject* ground = nullptr;
    GameObject* camera = nullptr;
    PlayerRig p;
};

}  // namespace

TEST_F(OnFoot, StandsGroundedOnTheFloor) {
    Build();
    EXPECT_TRUE(p.movement->isGrounded);
    EXPECT_FALSE(p.movement->isJumping);
    EXPECT_NEAR(p.object->transform()->position().y, kFootGap, 0.05f);
    EXPECT_FLOAT_EQ(p.movement->presentHealth, 100);
}

TEST_F(OnFoot, WalkRunAndSprintSpeedsFollowTheCamera) {
    struct Case {
        float moveAmount;
        bool sprint;
        float cameraYaw;
        float speed;
        Vector3 direction;
    } cases[] = {
        {0.4f, false, 0, 5, {0, 0, 1}},
        {0.5f, false, 0, 10, {0, 0, 1}},
        {1.0f, true, 0, 15, {0, 0, 1}},
        {0.4f, false, 90, 5, {1, 0, 0}},  // camera turned right: forward input goes to +x
    };
    Build();
    for (const Case& c : cases) {
        p.body->SetPosition({0, kFootGap, 0});
        camera->transform()->SetRotation(Quaternion::Euler(20, c.cameraYaw, 0));
        Hold(c.moveAmount, c.moveAmount, c.sprint);
        world.StepSeconds(0.5f);
        // The velocity walking sets, and what the body keeps of it after the floor's friction.
        EXPECT_FLOAT_EQ(p.movement->moveDirection.magnitude(), c.speed) << c.moveAmount << " sprint " << c.sprint;
        Vector3 v = p.body->velocity();
        Vector3 flat{v.x, 0, v.z};
        EXPECT_NEAR(flat.magnitude(), c.speed, c.speed * 0.02f) << c.moveAmount << " sprint " << c.sprint;
        EXPECT_GT(Vector3::Dot(flat.normalized(), c.direction), 0.999f) << c.cameraYaw;
        EXPECT_TRUE(p.movement->isMoving);
        EXPECT_EQ(p.movement->isSprinting, c.sprint);
        // The body turns towards the way it walks.
        EXPECT_GT(Vector3::Dot(p.object->transform()->forward(), c.direction), 0.95f) << c.cameraYaw;
    }
    Hold(0, 0);
    world.Step(3);
    EXPECT_NEAR(p.body->velocity().x, 0, 1e-4f);
    EXPECT_NEAR(p.body->velocity().z, 0, 1e-4f);
    EXPECT_FALSE(p.movement->isMoving);
}

TEST_F(OnFoot, WhileAimingTheBodyDoesNotTurnToTheInput) {
    Build();
    camera->transform()->SetRotation(Quaternion::Euler(20, 90, 0));
    Hold(1, 1);
    GameObject::Create("Aim")->AddComponent<AimHolder>()->input = p.input;
    world.StepSeconds(0.5f);
    EXPECT_GT(p.body->velocity().x, 9.9f);  // still walks the camera's way
    EXPECT_GT(Vector3::Dot(p.object->transform()->forward(), Vector3::forward()), 0.999f);
}

TEST_F(OnFoot, FallDamageByLandingSpeed) {
    struct Case {
        float speed;
        float damage;
    } cases[] = {{10, 0}, {17.5f, 50}, {30, 90}};
    for (const Case& c : cases) {
        Engine::Reset();
        Engine::AddSystem(std::make_shared<AnimationSystem>());
        MakeBox("Ground", {0, -0.5f, 0}, {200, 1, 200});
        MakeMainCamera();
        p = MakePlayer({0, 20, 0});
        Dropper* d = GameObject::Create("Dropper")->AddComponent<Dropper>();
        d->body = p.body;
        d->movement = p.movement;
        d->speed = c.speed;
        world.StepSeconds(2.5f);
        EXPECT_TRUE(p.movement->isGrounded) << c.speed;
        EXPECT_NEAR(p.movement->presentHealth, 100 - c.damage, 0.01f) << c.speed;
        EXPECT_FALSE(p.movement->isDead) << c.speed;
        EXPECT_FLOAT_EQ(p.movement->highestDownSpeed, 0) << c.speed;
        EXPECT_NEAR(p.object->transform()->position().y, kFootGap, 0.1f) << c.speed;
    }
}

TEST_F(OnFoot, AFatalFallRunsTheDeathRoad) {
    Build();
    WantedLevel* wanted = GameObject::Create("Wanted")->AddComponent<WantedLevel>();
    world.Step();
    wanted->RegisterKill();
    wanted->RegisterKill();
    ASSERT_EQ(wanted->currentWantedLevel(), 2);
    p.movement->characterHitDamage(50);
    p.body->SetPosition({0, 20, 0});
    Dropper* d = GameObject::Create("Dropper")->AddComponent<Dropper>();
    d->body = p.body;
    d->movement = p.movement;
    d->speed = 30;
    for (int i = 0; i < 150 && !p.movement->isDead; ++i) world.Step();
    ASSERT_TRUE(p.movement->isDead);
    // The stars and the kill count go on the frame after the death.
    world.Step();
    EXPECT_EQ(wanted->currentWantedLevel(), 0);
    EXPECT_EQ(wanted->totalKills, 0);
    EXPECT_FALSE(wanted->isPlayerDead);
    world.StepSeconds(1.0f);
    EXPECT_TRUE(p.movement->isDead);
    EXPECT_FLOAT_EQ(p.movement->presentHealth, 0);
    EXPECT_TRUE(p.body->isKinematic());
    EXPECT_TRUE(p.manager->isInteracting);
    // The landing stopped before its anti-bounce steps.
    EXPECT_LT(p.movement->highestDownSpeed, -29.9f);
    world.StepSeconds(1.0f);
    EXPECT_EQ(p.object->GetComponent<Animator>()->GetCurrentAnimatorStateInfo(0).name, "Death");
}

TEST_F(OnFoot, LedgeGraceStillAllowsAJump) {
    struct Case {
        float airTime;
        bool jumps;
    } cases[] = {{0.1f, true}, {0.2f, true}, {0.4f, false}};
    for (const Case& c : cases) {
        Engine::Reset();
        Engine::AddSystem(std::make_shared<AnimationSystem>());
        GameObject* ledge = MakeBox("Ledge", {0, 9.5f, 0}, {4, 1, 4});
        MakeBox("Ground", {0, -0.5f, 0}, {200, 1, 200});
        MakeMainCamera();
        p = MakePlayer({0, 10, 0});
        world.StepSeconds(0.3f);
        ASSERT_TRUE(p.movement->isGrounded);
        ledge->SetActive(false);  // the floor goes from under the player
        world.StepSeconds(c.airTime);
        EXPECT_EQ(p.movement->isGrounded, c.jumps) << c.airTime;
        p.movement->HandleJumping();
        EXPECT_EQ(p.movement->isJumping, c.jumps) << c.airTime;
        if (c.jumps) {
            EXPECT_NEAR(Vy(), 5.657f, 0.01f);
        }
    }
}

TEST_F(OnFoot, JumpsAreRefusedDuringCooldownUnderALowCeilingAndFacingAWall) {
    // A clean jump from standing, its landing and the cooldown after it.
    Build();
    p.movement->HandleJumping();
    ASSERT_TRUE(p.movement->isJumping);
    EXPECT_NEAR(Vy(), 5.657f, 0.01f);
    for (int i = 0; i < 120 && p.movement->isJumping; ++i) world.Step();
    ASSERT_FALSE(p.movement->isJumping);
    ASSERT_TRUE(p.movement->isGrounded);
    world.StepSeconds(1.2f);
    p.movement->HandleJumping();
    EXPECT_FALSE(p.movement->isJumping) << "within 1.5 s of the landing";
    world.StepSeconds(0.5f);
    p.movement->HandleJumping();
    EXPECT_TRUE(p.movement->isJumping) << "after the cooldown";

    struct Case {
        const char* what;
        Vector3 center, size;
        bool jumps;
    } cases[] = {
        {"ceiling 0.5 m above the probe", {0, kFootGap + 0.18f + 0.5f + 0.05f, 0}, {2, 0.1f, 2}, false},
        {"ceiling 0.7 m above the probe", {0, kFootGap + 0.18f + 0.7f + 0.05f, 0}, {2, 0.1f, 2}, true},
        {"wall 0.45 m ahead", {0, 1.5f, 0.55f}, {3, 3, 0.2f}, false},
        {"wall 0.8 m ahead", {0, 1.5f, 0.9f}, {3, 3, 0.2f}, true},
    };
    for (const Case& c : cases) {
        Engine::Reset();
        Engine::AddSystem(std::make_shared<AnimationSystem>());
        MakeBox("Ground", {0, -0.5f, 0}, {200, 1, 200});
        MakeMainCamera();
        p = MakePlayer();
        GameObject* obstacle = MakeBox("Obstacle", c.center, c.size);
        // The test ceilings cut through the body; only the probes should meet them.
        Physics::IgnoreCollision(p.capsule, obstacle->GetComponent<BoxCollider>());
        world.StepSeconds(0.3f);
        ASSERT_TRUE(p.movement->isGrounded) << c.what;
        p.movement->HandleJumping();
        EXPECT_EQ(p.movement->isJumping, c.jumps) << c.what;
    }
}

TEST_F(OnFoot, HealthClampsAndIsFrozenOnceDead) {
    Build();
    PlayerMovement* m = p.movement;
    struct Step {
        enum { Damage, Heal } op;
        float amount;
        float health;
    } steps[] = {
        {Step::Damage, -20, 100},                       // negative damage counts as 0
        {Step::Damage, 30, 70},   {Step::Heal, 0, 70},  // nothing to heal
        {Step::Heal, 500, 100},                         // never above the maximum
        {Step::Damage, 250, 0},                         // never below 0, and dead
        {Step::Damage, 10, 0},    {Step::Heal, 50, 0},
    };
    for (const Step& s : steps) {
        if (s.op == Step::Damage)
            m->characterHitDamage(s.amount);
        else
            m->RestoreHealth(s.amount);
        EXPECT_FLOAT_EQ(m->presentHealth, s.health) << s.amount;
    }
    EXPECT_TRUE(m->isDead);
    m->DieNow();  // a second death does nothing
    world.Step(3);
    EXPECT_FLOAT_EQ(m->presentHealth, 0);
    EXPECT_NEAR(p.body->velocity().magnitude(), 0, 1e-4f);
    m->HandleJumping();
    EXPECT_FALSE(m->isJumping);
}

// Walking, running or sprinting over a 15 cm kerb climbs it without a launch: the feet never rise
// more than 0.3 m above the kerb's top, and no landing afterwards holds up the next jump. A
// ledge higher than a step stays a wall.
TEST_F(OnFoot, AKerbIsClimbedWithoutALaunchAndALedgeIsNot) {
    struct Case {
        const char* what;
        float moveAmount;
        bool sprint;
        float height;
        bool climbs;
    } cases[] = {
        {"walk", 0.4f, false, 0.15f, true},
        {"run", 1, false, 0.15f, true},
        {"sprint", 1, true, 0.15f, true},
        {"run at a 0.6 m ledge", 1, false, 0.6f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine::Reset();
        Engine::AddSystem(std::make_shared<AnimationSystem>());
        MakeBox("Ground", {0, -0.5f, 0}, {200, 1, 200});
        MakeMainCamera();
        MakeBox("Kerb", {0, c.height * 0.5f, 23}, {20, c.height, 40});  // from z = 3 on
        Build();
        Hold(1, c.moveAmount, c.sprint);  // along +z
        float highest = -1;
        bool landed = false;
        for (int i = 0; i < 90; ++i) {  // 1.5 s: at the kerb within 0.6 s, then on along its top
            world.Step();
            highest = Mathf::Max(highest, p.object->transform()->position().y - kFootGap);
            landed |= p.movement->landingStartTime > 0;
        }
        float z = p.object->transform()->position().z;
        float feet = p.object->transform()->position().y - kFootGap;
        if (!c.climbs) {
            EXPECT_LT(z, 3.0f);
            EXPECT_NEAR(feet, 0, 0.05f);
            continue;
        }
        EXPECT_GT(z, 5.0f);
        EXPECT_NEAR(feet, c.height, 0.05f);  // on top of it
        EXPECT_LT(highest, c.height + 0.3f);
        EXPECT_FALSE(landed) << "the step counted as a fall and a landing";
        EXPECT_TRUE(p.movement->isGrounded);
        p.movement->HandleJumping();
        EXPECT_TRUE(p.movement->isJumping) << "a jump right after the kerb";
    }
}
