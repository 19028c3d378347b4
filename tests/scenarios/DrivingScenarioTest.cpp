// Whole game, headless: the player walks to a parked car, gets in with E, drives 200 m down the
// road on the acceleration button, brakes to a stop, gets out with E and stands on free ground
// beside the car. The report follows along.
#include <gtest/gtest.h>

#include "city/TrafficSpawner.h"
#include "platform/app/Application.h"
#include "platform/app/Report.h"
#include "platform/input/InputState.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "support/CityRoads.h"
#include "support/SmallCityGame.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/VortenaCarController.h"

using namespace kd;
using kd::test::TempDataFolder;
using kd::test::TestWorld;

namespace {

class Driving : public kd::test::SmallCityGame {
protected:
    void PressE() { TapKey(KeyCode::E); }
};

TEST_F(Driving, WalkToACarDriveTwoHundredMetresBrakeAndGetOut) {
    // The road to itself: no traffic comes the other way or waits ahead.
    if (TrafficSpawner* traffic = TrafficSpawner::Instance.get()) traffic->gameObject()->SetActive(false);
    CarInteraction* ci = CarInteraction::Instance.get();
    ASSERT_NE(ci, nullptr);
    GameObject* player = ci->player1.get();
    ASSERT_NE(player, nullptr);
    ASSERT_FALSE(ci->enterableCars.empty());
    GameObject* car = ci->enterableCars[0].get();
    ASSERT_NE(car->GetComponent<VortenaCarController>(), nullptr);

    // Put the car on a straight stretch of road that runs on for more than 200 m (the parking
    // lots face kerbs and buildings), and the player behind it. Walking itself is the on-foot
    // scenario's business.
    Vector3 roadStart, roadDir;
    ASSERT_TRUE(test::FindStraightRoad(230.0f, roadStart, roadDir));
    test::PutCarOnRoad(car, roadStart, roadDir);
    // The player comes along at once, so the distance culling does not switch the car off.
    player->transform()->SetPosition(roadStart - roadDir * 4.0f + Vector3::up() * 0.2f);
    world.Step(40);
    Vector3 goal = car->transform()->position() - car->transform()->forward() * 3.5f;
    goal.y = roadStart.y + 0.2f;
    if (auto* rb = player->GetComponent<Rigidbody>()) rb->SetVelocity(Vector3::zero());
    player->transform()->SetPosition(goal);
    world.Step(40);
    ASSERT_LT(Vector3::Distance(player->transform()->position(), goal), 1.0f)
        << "player " << player->transform()->position().x << "," << player->transform()->position().y << ","
        << player->transform()->position().z << " goal " << goal.x << "," << goal.y << "," << goal.z << " car "
        << car->transform()->position().x << "," << car->transform()->position().y << ","
        << car->transform()->position().z;
    ASSERT_LT(Vector3::Distance(player->transform()->position(), car->transform()->position()), 5.0f);
    PressE();
    ASSERT_TRUE(ci->playerInCar);
    ASSERT_EQ(ci->currentCar.get(), car);
    world.Step(3);
    auto* ctl = car->GetComponent<VortenaCarController>();
    EXPECT_EQ(VortenaCarController::ActiveController.get(), ctl);
    EXPECT_FALSE(player->activeSelf());
    Report::Json report = Report::Build();
    EXPECT_EQ(report["player"]["inVehicle"], true);
    EXPECT_EQ(report["player"]["vehicle"], car->name());

    // Drive along the car's heading on the on-screen acceleration button.
    Vector3 start = car->transform()->position();
    Vector3 heading = car->transform()->forward();
    heading.y = 0;
    heading.Normalize();
    VirtualInput::SetButton("Acceleration", true);
    float along = 0;
    for (int i = 0; i < 60 * 40 && along < 200; ++i) {
        world.Step();
        along = Vector3::Dot(car->transform()->position() - start, heading);
    }
    ASSERT_GE(along, 200.0f);
    Vector3 off = car->transform()->position() - start - heading * along;
    off.y = 0;
    EXPECT_LT(off.magnitude(), 3.0f);  // it kept to its lane
    EXPECT_GT(Vector3::Dot(car->transform()->up(), Vector3::up()), 0.95f);
    report = Report::Build();
    ASSERT_TRUE(report.contains("vehicle"));
    EXPECT_GT(report["vehicle"]["speedKmh"].get<float>(), 30.0f);
    EXPECT_GT(report["vehicle"]["rpm"].get<float>(), 800.0f);
    EXPECT_EQ(report["vehicle"]["grounded"], true);
    // The chase view keeps the camera behind the car.
    ASSERT_NE(Camera::main(), nullptr);
    Vector3 toCam = Camera::main()->transform()->position() - car->transform()->position();
    EXPECT_LT(Vector3::Dot(toCam, car->transform()->forward()), -3.0f);
    EXPECT_LT(toCam.magnitude(), 20.0f);

    // Brake to a stop.
    VirtualInput::SetButton("Acceleration", false);
    VirtualInput::SetButton("Break", true);
    for (int i = 0; i < 60 * 10 && ctl->carSpeed > 0.5f; ++i) world.Step();
    EXPECT_LE(ctl->carSpeed, 0.5f);
    VirtualInput::SetButton("Break", false);
    world.Step(5);

    // Out with E, on free ground beside the car.
    PressE();
    EXPECT_FALSE(ci->playerInCar);
    EXPECT_TRUE(player->activeSelf());
    EXPECT_EQ(player->transform()->parent(), nullptr);
    Vector3 feet = player->transform()->position();
    Vector3 carPos = car->transform()->position();
    Vector3 apart = feet - carPos;
    apart.y = 0;
    EXPECT_GT(apart.magnitude(), 1.2f);
    EXPECT_LT(apart.magnitude(), 4.0f);
    RaycastHit ground;
    ASSERT_TRUE(Physics::Raycast(feet + Vector3::up() * 0.5f, Vector3::down(), ground, 2.0f, Physics::AllLayers,
                                 QueryTriggerInteraction::Ignore));
    EXPECT_NEAR(feet.y - ground.point.y, 0.05f, 0.06f);  // standing on the ground
    for (Collider* c : Physics::OverlapCapsule(feet + Vector3::up() * 0.4f, feet + Vector3::up() * 1.4f, 0.35f,
                                               Physics::AllLayers, QueryTriggerInteraction::Ignore))
        EXPECT_TRUE(c->transform()->IsChildOf(player->transform())) << c->gameObject()->name();
    EXPECT_FALSE(ctl->enabled());
    report = Report::Build();
    EXPECT_EQ(report["player"]["inVehicle"], false);
    EXPECT_FALSE(report.contains("vehicle"));
}

}  // namespace
