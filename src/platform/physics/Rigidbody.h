#pragma once
// A simulated body. Colliders on its object and on children (down to another Rigidbody)
// move with it. Settings made before it wakes are kept and applied when it joins the world.
#include "platform/base/Math.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/scene/Component.h"

namespace kd {

class WheelCollider;
class PhysicsSystem;

class Rigidbody : public Component {
public:
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void SetMass(float m);
    float drag() const { return drag_; }
    void SetDrag(float d);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float d);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool g);
    bool isKinematic() const { return isKinematic_; }
    void SetIsKinematic(bool k);
    RigidbodyInterpolation interpolation() const { return interpolation_; }
    void SetInterpolation(RigidbodyInterpolation i) { interpolation_ = i; }
    CollisionDetectionMode collisionDetectionMode() const { return detection_; }
    void SetCollisionDetectionMode(CollisionDetectionMode m);
    uint32_t constraints() const { return constraints_; }
    void SetConstraints(uint32_t c);
    Vector3 centerOfMass() const;
    void SetCenterOfMass(Vector3 local);
    void ResetCenterOfMass();
    Vector3 worldCenterOfMass() const;

    Vector3 velocity() const;
    void SetVelocity(Vector3 v);
    // Radians per second.
    Vector3 angularVelocity() const;
    void SetAngularVelocity(Vector3 w);
    Vector3 GetPointVelocity(Vector3 worldPoint) const;

    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(Vector3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode = ForceMode::Force);

    // The body's pose; setting it moves the body and its transform at once.
    Vector3 position() const;
    void SetPosition(Vector3 p);
    Quaternion rotation() const;
    void SetRotation(Quaternion q);
    // Travel there during the next step (kinematic bodies carry what they touch).
    void MovePosition(Vector3 p);
    void MoveRotation(Quaternion q);

    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    BodyId physicsId() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsSystem;
    friend class Collider;
    friend class WheelCollider;
    bool Registered() const;
    // Switched off with its object: out of the world with its colliders and wheels, every record
    // kept for when it comes back (no allocation then).
    bool Parked() const;
    void Register();
    void Park();
    // Back where its object now is, at rest, with what was set on it while it was off.
    bool Resume();
    void Unregister(bool dispatch = true);
    void List();
    void Unlist();
    // Colliders below this body (not below another body) join or leave it.
    void ReattachColliders();
    BodyDesc Desc() const;

    BodyId id_ = 0;
    uint64_t generation_ = 0;
    bool parked_ = false;
    // Lists of its colliders and wheels for joining and leaving, kept between calls.
    void GatherAttached(PhysicsSystem& sys, std::vector<Collider*>& attached, std::vector<WheelCollider*>& wheels);
    std::vector<Collider*> colliderScratch_;
    std::vector<WheelCollider*> wheelScratch_;
    size_t systemIndex_ = 0;
    uint64_t writtenVersion_ = ~0ull;
    int seenLayer_ = -1;
    Vector3 writtenPosition_;
    Quaternion writtenRotation_;

    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool isKinematic_ = false;
    RigidbodyInterpolation interpolation_ = RigidbodyInterpolation::None;
    CollisionDetectionMode detection_ = CollisionDetectionMode::Discrete;
    uint32_t constraints_ = kConstraintsNone;
    bool comSet_ = false;
    Vector3 com_;
    Vector3 pendingVelocity_, pendingAngularVelocity_;
};

}  // namespace kd
