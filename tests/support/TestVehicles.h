#pragma once
// The one test car: a body box on the car layer, optionally a rigid body, four wheels (the front
// pair steers), the seat and exit points the vehicle interaction looks for, and a
// VortenaCarController, switched on or left off.
#include <vector>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "support/TestWorld.h"
#include "vehicles/VortenaCarController.h"

namespace kd::test {

struct TestCar {
    Vector3 at;
    float yaw = 0;
    Vector3 bodySize{1.8f, 1.0f, 4.0f};
    float mass = 1000;    // 0: no rigid body (a car that stands where it is put)
    bool wheels = false;  // four wheels 0.35 m in radius under the body
    bool seats = false;   // "DriverSeat" and the four exit points
    bool controllerOn = true;
};

inline VortenaCarController* MakeTestCar(TestWorld& tw, const TestCar& c) {
    GameObject* car = tw.Make("Car");
    car->SetLayer(LayerMask::Car);
    car->transform()->SetPositionAndRotation(c.at, Quaternion::Euler(0, c.yaw, 0));
    car->AddComponent<BoxCollider>()->SetSize(c.bodySize);
    if (c.mass > 0) car->AddComponent<Rigidbody>()->SetMass(c.mass);
    std::vector<VortenaCarController::WheelSetup> wheels;
    if (c.wheels)
        for (float z : {1.25f, -1.25f})
            for (float x : {-0.8f, 0.8f}) {
                GameObject* w = tw.Make("Wheel", car->transform());
                w->transform()->SetLocalPosition({x, -0.3f, z});
                auto* wc = w->AddComponent<WheelCollider>();
                wc->SetRadius(0.35f);
                wheels.push_back({wc, nullptr, z > 0, true, true});
            }
    auto* ctl = car->AddComponent<VortenaCarController>();
    ctl->wheels = wheels;
    ctl->SetEnabled(c.controllerOn);
    if (c.seats) {
        auto child = [&](const char* name, Vector3 local) {
            tw.Make(name, car->transform())->transform()->SetLocalPosition(local);
        };
        child("DriverSeat", {0.4f, 0.2f, 0});
        child("ExitPoint", {1.45f, -0.45f, 0.2f});
        child("ExitPointLeft", {-1.45f, -0.45f, 0.2f});
        child("ExitPointRight", {1.45f, -0.45f, -1.0f});
        child("ExitPointRear", {0, -0.45f, -3.0f});
    }
    return ctl;
}

}  // namespace kd::test
