#pragma once
// The pieces of the busy physics scenes that the worker-thread tests and the physics benchmarks
// build: a flat ground, unit crates, four-wheeled cars driving on their own and walkers'
// capsules, straight on a PhysicsWorld (no game objects).
#include "platform/physics/PhysicsWorld.h"

namespace kd::test {

// A flat ground `size` metres square whose top is at y = 0.
inline ColliderId AddGround(PhysicsWorld& w, float size) {
    ColliderDesc ground;
    ground.shape = ShapeDesc::Box({size, 1, size});
    ground.position = {0, -0.5f, 0};
    return w.CreateCollider(ground);
}

// A dynamic box of `mass` kg and `size` metres centred at `at`.
inline BodyId AddBoxBody(PhysicsWorld& w, const Vector3& at, float mass, const Vector3& size) {
    BodyDesc b;
    b.position = at;
    b.mass = mass;
    BodyId id = w.CreateBody(b);
    ColliderDesc c;
    c.shape = ShapeDesc::Box(size);
    w.CreateCollider(c, id);
    return id;
}

// A 1 m crate of 20 kg centred at `at`.
inline BodyId AddCrate(PhysicsWorld& w, const Vector3& at) { return AddBoxBody(w, at, 20, {1, 1, 1}); }

// A 1000 kg car body (1.8 x 0.6 x 4 m) on four 0.35 m wheels, each driven with `torque`; the front
// pair is steered `steer` degrees.
inline BodyId AddDrivingCar(PhysicsWorld& w, const Vector3& at, float torque, float steer) {
    BodyId id = AddBoxBody(w, at, 1000, {1.8f, 0.6f, 4.0f});
    for (float z : {1.25f, -1.25f})
        for (float x : {-0.8f, 0.8f}) {
            WheelDesc wd;
            wd.localPosition = {x, -0.3f, z};
            wd.radius = 0.35f;
            WheelId wh = w.CreateWheel(id, wd);
            w.SetWheelMotorTorque(wh, torque);
            if (z > 0) w.SetWheelSteerAngle(wh, steer);
        }
    return id;
}

// A walker's character controller: 0.3 m across the middle, 1.8 m tall, feet at `at`.
inline ColliderId AddWalker(PhysicsWorld& w, const Vector3& at) {
    ControllerDesc d;
    d.position = at;
    d.radius = 0.3f;
    d.height = 1.8f;
    d.center = {0, 0.9f, 0};
    return w.CreateController(d);
}

}  // namespace kd::test
