#pragma once
// A wheel on the Rigidbody of a parent object, simulated by our wheel model: a sphere cast
// suspension with spring and damper, torque-driven, with forward and sideways friction curves.
// Torques set on it stay while whoever set them is disabled.
#include "platform/base/Math.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/scene/Component.h"

namespace kd {

class Collider;
class Rigidbody;

struct JointSpring {
    float spring = 35000.0f;
    float damper = 4500.0f;
    float targetPosition = 0.5f;
};

struct WheelHit {
    Vector3 point;
    Vector3 normal;
    Vector3 forwardDir;
    Vector3 sidewaysDir;
    float force = 0;
    float forwardSlip = 0;
    float sidewaysSlip = 0;
    Ref<Collider> colliderRef;
    Collider* collider() const;
};

class WheelCollider : public Component {
public:
    ~WheelCollider() override;

    float radius() const { return desc_.radius; }
    void SetRadius(float r);
    float mass() const { return desc_.mass; }
    void SetMass(float m);
    float suspensionDistance() const { return desc_.suspensionDistance; }
    void SetSuspensionDistance(float d);
    JointSpring suspensionSpring() const { return {desc_.spring, desc_.damper, desc_.targetPosition}; }
    void SetSuspensionSpring(const JointSpring& s);
    float forceAppPointDistance() const { return desc_.forceAppPointDistance; }
    void SetForceAppPointDistance(float d);
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c);
    const WheelFrictionCurve& forwardFriction() const { return desc_.forwardFriction; }
    void SetForwardFriction(const WheelFrictionCurve& c);
    const WheelFrictionCurve& sidewaysFriction() const { return desc_.sidewaysFriction; }
    void SetSidewaysFriction(const WheelFrictionCurve& c);

    float motorTorque() const { return motorTorque_; }
    void SetMotorTorque(float t);
    float brakeTorque() const { return brakeTorque_; }
    void SetBrakeTorque(float t);
    // Degrees about the body's up axis.
    float steerAngle() const { return steerAngle_; }
    void SetSteerAngle(float degrees);

    float rpm() const;
    bool isGrounded() const;
    bool GetGroundHit(WheelHit& hit) const;
    // Centre and rotation (steer and spin) of the wheel for its visual.
    void GetWorldPose(Vector3& position, Quaternion& rotation) const;
    Rigidbody* attachedRigidbody() const { return body_.get(); }
    void ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold, int stepsAboveThreshold);

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsSystem;
    friend class Rigidbody;
    bool Registered() const;
    // Switched off: its wheel record is kept, out of the simulation, for when it comes back.
    bool Parked() const;
    void Register();
    bool Resume(Rigidbody* rb);
    void Park();
    void Unregister();
    void SyncBeforeStep();
    Vector3 LocalAnchor() const;
    void Push();

    WheelDesc desc_;
    Vector3 center_;
    float motorTorque_ = 0, brakeTorque_ = 0, steerAngle_ = 0;
    WheelId id_ = 0;
    uint64_t generation_ = 0;
    bool parked_ = false;
    size_t systemIndex_ = 0;
    Ref<Rigidbody> body_;
    Vector3 seenAnchor_;
    uint64_t seenVersion_ = 0;
    bool anchorFresh_ = false;
    bool substepsSet_ = false;
    float substepThreshold_ = 5;
    int stepsBelow_ = 5, stepsAbove_ = 1;
};

}  // namespace kd
