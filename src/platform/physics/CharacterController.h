#pragma once
// A walking capsule moved only by Move: collide and slide with steps, slopes and a grounded
// flag. It is a collider: queries and triggers see it. Standing on a moving body carries it.
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/scene/Ref.h"

namespace kd {

class CharacterController : public Collider {
public:
    CharacterController();
    // Moves by motion (world units) and returns what it touched (CollisionFlags bits).
    // OnControllerColliderHit is raised on this object for each surface touched.
    uint32_t Move(Vector3 motion);
    // Move with speed in metres per second over the frame, with gravity; returns isGrounded.
    bool SimpleMove(Vector3 speed);

    bool isGrounded() const;
    Vector3 velocity() const;
    uint32_t collisionFlags() const { return flags_; }

    float radius() const { return radius_; }
    void SetRadius(float r);
    float height() const { return height_; }
    void SetHeight(float h);
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 c);
    float slopeLimit() const { return slopeLimit_; }
    void SetSlopeLimit(float degrees);
    float stepOffset() const { return stepOffset_; }
    void SetStepOffset(float s);
    float skinWidth() const { return skinWidth_; }
    void SetSkinWidth(float s);
    float minMoveDistance() const { return minMoveDistance_; }
    void SetMinMoveDistance(float d);

protected:
    ShapeDesc LocalShape() const override { return ShapeDesc::Capsule(radius_, height_, center_); }
    void Register() override;
    void SyncBeforeStep() override;

private:
    friend class PhysicsSystem;
    void PushSettings();
    void AfterStep();
    float radius_ = 0.5f;
    float height_ = 2.0f;
    Vector3 center_;
    float slopeLimit_ = 45.0f;
    float stepOffset_ = 0.3f;
    float skinWidth_ = 0.08f;
    float minMoveDistance_ = 0.001f;
    uint32_t flags_ = kCollisionNone;
    float simpleFall_ = 0;
    std::vector<ControllerHitInfo> hits_;
    std::vector<ControllerColliderHit> reports_;
    std::vector<Ref<Component>> targets_;
    bool reporting_ = false;
};

}  // namespace kd
