#pragma once
// A character's joint: ball and socket between this object's Rigidbody and another, with the
// twist about `axis` held between lowTwistLimit and highTwistLimit and the swing held within
// swing1Limit about `swingAxis` and swing2Limit about the axis square to both (degrees).
// The anchor and axes are in this object's local space. Where the anchor sits on the connected
// body is worked out when the joint is first made, from where the bodies are then: that pose is
// the joint's rest, kept when the joint is made again (a body switched off and on, rebuilt, or
// destroyed and made afresh). The joint holds while both bodies are in the world and it is
// enabled; its object switched off keeps it for when it comes back, without allocating.
#include "platform/base/Math.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/scene/Component.h"
#include "platform/scene/Ref.h"

namespace kd {

class PhysicsSystem;
class Rigidbody;

class CharacterJoint : public Component {
public:
    ~CharacterJoint() override;

    // A ragdoll limb's joint to the limb it hangs from: twist about the limb's length (local y),
    // swing about its sideways axis (local x), within the limits given in degrees. The connected
    // body is set last, so the joint is made once, with these settings.
    static CharacterJoint* AddLimb(GameObject* limb, Rigidbody* parent, Vector3 anchor, float lowTwist, float highTwist,
                                   float swing1, float swing2);

    Rigidbody* connectedBody() const { return connectedBody_.get(); }
    void SetConnectedBody(Rigidbody* body);
    Vector3 anchor() const { return anchor_; }
    void SetAnchor(Vector3 local);
    Vector3 axis() const { return axis_; }
    void SetAxis(Vector3 local);
    Vector3 swingAxis() const { return swingAxis_; }
    void SetSwingAxis(Vector3 local);
    float lowTwistLimit() const { return lowTwist_; }
    void SetLowTwistLimit(float degrees);
    float highTwistLimit() const { return highTwist_; }
    void SetHighTwistLimit(float degrees);
    float swing1Limit() const { return swing1_; }
    void SetSwing1Limit(float degrees);
    float swing2Limit() const { return swing2_; }
    void SetSwing2Limit(float degrees);
    bool enableCollision() const { return enableCollision_; }
    void SetEnableCollision(bool collide);

    // The anchor in the connected body's object frame, once the joint has been made.
    Vector3 connectedAnchor() const { return connectedAnchor_; }
    // The joint's handle while it is made in the running world (acting or kept), else 0.
    JointId physicsId() const;
    // Whether it holds the bodies now.
    bool isActing() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsSystem;
    // Made, or brought back, when both bodies are in the world; else tried again before steps.
    void Attach();
    void Release();
    void Remake(bool keepRest);
    void SyncBeforeStep();
    bool Live() const;
    void List();
    void Unlist();

    Ref<Rigidbody> connectedBody_;
    Vector3 anchor_;
    Vector3 axis_{1, 0, 0};
    Vector3 swingAxis_{0, 1, 0};
    float lowTwist_ = -20.0f, highTwist_ = 70.0f, swing1_ = 40.0f, swing2_ = 40.0f;
    bool enableCollision_ = false;

    JointId id_ = 0;
    uint64_t generation_ = 0;
    BodyId madeBody_ = 0, madeConnected_ = 0;
    bool listed_ = false;
    size_t systemIndex_ = 0;
    // The rest found when first made.
    bool restKnown_ = false;
    Vector3 connectedAnchor_;
    Quaternion connectedRotation_;
};

}  // namespace kd
