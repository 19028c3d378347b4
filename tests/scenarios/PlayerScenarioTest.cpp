// Whole game, headless: the player walks 20 m forward in the city, jumps, falls from heights until
// a fall kills, and after the reload is back at the death spot with full health.
#include <gtest/gtest.h>

#include "content/city/CityScene.h"
#include "core/GameManager.h"
#include "platform/app/Application.h"
#include "platform/app/Report.h"
#include "platform/input/InputState.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "player/PlayerMovement.h"
#include "support/SmallCityGame.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TempDataFolder;
using kd::test::TestWorld;

namespace {
class PlayerRoad : public kd::test::SmallCityGame {
protected:
    PlayerMovement* Player() const { return FindObjectOfType<PlayerMovement>(true); }
    Vector3 Position() const { return Player()->transform()->position(); }
    // The player's origin above the floor under it.
    float HeightAboveFloor() const {
        RaycastHit floor;
        if (!Physics::Raycast(Position() + Vector3::up(), Vector3::down(), floor, 5, ~(1 << LayerMask::Player),
                              QueryTriggerInteraction::Ignore))
            return -1;
        return Position().y - floor.point.y;
    }
    // Lifts the player to a height above where it stands and lets it fall.
    void DropFrom(float height) {
        Rigidbody* rb = Player()->GetComponent<Rigidbody>();
        rb->SetPosition(Position() + Vector3::up() * height);
        rb->SetVelocity({});
        for (int i = 0; i < 600 && !Player()->isDead && !(Player()->isGrounded && Position().y < 1); ++i) world.Step();
        world.StepSeconds(0.5f);
    }
};
}  // namespace

TEST_F(PlayerRoad, WalkJumpFallDieAndComeBackAtTheDeathSpot) {
    Ref<PlayerMovement> m = Player();  // reads empty once the reload destroys it
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->isGrounded);
    EXPECT_FLOAT_EQ(m->presentHealth, 100);
    Vector3 start = Position();

    // Forward is away from the camera, which starts behind the player, facing where he faces.
    Vector3 ahead = Player()->transform()->forward();
    Vector3 side = Vector3::Cross(Vector3::up(), ahead);
    auto along = [&] { return Vector3::Dot(Position() - start, ahead); };
    InputState::SetKey(KeyCode::W, true);
    for (int i = 0; i < 600 && along() < 20; ++i) world.Step();
    InputState::SetKey(KeyCode::W, false);
    world.StepSeconds(0.3f);
    EXPECT_GE(along(), 20);
    EXPECT_NEAR(Vector3::Dot(Position() - start, side), 0, 0.5f);
    EXPECT_TRUE(m->isGrounded);

    world.StepSeconds(1.5f);  // past the landing cooldown of any stumble
    float rest = Position().y;
    float standing = HeightAboveFloor();
    InputState::SetKey(KeyCode::Space, true);
    world.Step(2);
    InputState::SetKey(KeyCode::Space, false);
    EXPECT_TRUE(m->isJumping);
    float peak = Position().y;
    for (int i = 0; i < 120 && m->isJumping; ++i) {
        world.Step();
        peak = Mathf::Max(peak, Position().y);
    }
    EXPECT_FALSE(m->isJumping);
    // Take-off at 5.66 m/s under the world's gravity of 9.81 m/s2.
    EXPECT_NEAR(peak - rest, 5.657f * 5.657f / (2 * 9.81f), 0.35f);
    EXPECT_FLOAT_EQ(m->presentHealth, 100);

    DropFrom(40);  // lands above 25 m/s: the largest fall damage
    EXPECT_FLOAT_EQ(m->presentHealth, 10);
    EXPECT_FALSE(m->isDead);

    // One of the city's health pickups heals 50 and is used up.
    GameObject* marks = GameObject::Find("HealthPickups");
    ASSERT_TRUE(marks && marks->transform()->childCount() > 0);
    Transform* mark = marks->transform()->GetChild(0);
    Ref<GameObject> pickup = mark->gameObject();
    m->GetComponent<Rigidbody>()->SetPosition(mark->position() + Vector3::up() * 0.3f);
    world.StepSeconds(0.5f);
    EXPECT_FLOAT_EQ(m->presentHealth, 60);
    EXPECT_FALSE(pickup);
    m->characterHitDamage(50);  // an officer's shot
    DropFrom(40);
    ASSERT_TRUE(m && m->isDead);
    Vector3 deathSpot = Position();
    Report::Json report = Report::Build();
    EXPECT_EQ(report["player"]["dead"], true);
    EXPECT_EQ(report["player"]["health"], 0);
    EXPECT_TRUE(GameObject::Find("WastedText"));

    world.StepSeconds(7.2f);
    PlayerMovement* again = Player();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->isDead);
    EXPECT_FLOAT_EQ(again->presentHealth, 100);
    world.StepSeconds(1);
    EXPECT_NEAR(Position().x, deathSpot.x, 0.3f);
    EXPECT_NEAR(Position().z, deathSpot.z, 0.3f);
    // The body froze where the landing was seen, just above the floor; the reload puts it on the floor.
    EXPECT_NEAR(HeightAboveFloor(), standing, 0.05f);
    EXPECT_TRUE(again->isGrounded);
    EXPECT_EQ(GameManager::Instance()->CurrentIndex(), -1);  // on fists
    report = Report::Build();
    EXPECT_EQ(report["player"]["health"], 100);
    EXPECT_EQ(report["player"]["grounded"], true);
    EXPECT_EQ(report["player"]["jumping"], false);
    EXPECT_EQ(report["player"]["dead"], false);
}
