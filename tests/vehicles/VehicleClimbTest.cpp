// Every vehicle the player drives pulls away uphill from a standstill: stopped on a ramp as
// steep as the city's bridge ramps (or steeper), held there by nothing but the ground, it climbs
// once "Acceleration" is held, and keeps a straight line up.
#include <gtest/gtest.h>

#include <string>

#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "support/TestWorld.h"
#include "vehicles/BikeController.h"
#include "vehicles/VortenaCarController.h"

namespace kd {
namespace {

// A ramp of `tilt` rising along +z, 120 m long, its surface through the origin.
void Ramp(test::TestWorld& tw, Quaternion tilt) {
    GameObject* r = tw.Make("Ramp");
    r->SetLayer(LayerMask::Ground);
    r->transform()->SetPositionAndRotation(tilt * Vector3{0, -0.5f, 0}, tilt);
    r->AddComponent<BoxCollider>()->SetSize({12, 1, 120});
}

TEST(VehicleClimb, EveryVehiclePullsAwayUphillFromRest) {
    struct Case {
        const char* vehicle;  // the template with its origin at tyre contact
        float degrees;
        float metres;  // at least this far up the ramp after 8 s from rest
    } cases[] = {
        // The bridge ramps are about 20 degrees. The car drives its front wheels, which carry
        // less of its weight uphill: 20 degrees is about its limit; the others have a margin.
        {"CheatCar", 10, 35},          {"CheatCar", 20, 5},          {"CheatAutoRickshaw", 10, 30},
        {"CheatAutoRickshaw", 20, 12}, {"CheatAutoRickshaw", 24, 5}, {"CheatMotorbike", 10, 60},
        {"CheatMotorbike", 20, 20},    {"CheatMotorbike", 24, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.vehicle) + " on " + std::to_string(static_cast<int>(c.degrees)) + " degrees");
        test::TestWorld tw;
        Engine::AddSystem(std::make_shared<InputSystem>());
        Quaternion tilt = Quaternion::Euler(-c.degrees, 0, 0);
        Ramp(tw, tilt);
        GameObject* v = Instantiate(Templates::Get(c.vehicle), tilt * Vector3{0, 0.05f, -30}, tilt);
        ASSERT_NE(v, nullptr);
        auto* car = v->GetComponent<VortenaCarController>();
        auto* bike = v->GetComponent<BikeController>();
        ASSERT_TRUE(car || bike);
        // Taken where it was stopped, the throttle held at once.
        if (car) car->SetPlayerControl(true);
        if (bike) bike->SetPlayerControl(true);
        Vector3 along = tilt * Vector3::forward();
        float start = Vector3::Dot(v->transform()->position(), along);
        VirtualInput::SetButton("Acceleration", true);
        tw.StepSeconds(8);
        float climbed = Vector3::Dot(v->transform()->position(), along) - start;
        EXPECT_GT(climbed, c.metres);
        EXPECT_LT(Mathf::Abs(v->transform()->position().x), 1.5f);
        EXPECT_GT(Vector3::Dot(v->transform()->up(), tilt * Vector3::up()), 0.95f);
        EXPECT_GT(Vector3::Dot(v->GetComponent<Rigidbody>()->velocity(), along), 1.0f);  // still climbing
    }
}

}  // namespace
}  // namespace kd
