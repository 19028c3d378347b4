#pragma once
// Base of the colliders: a shape on an object, solid or a trigger, moved with the Rigidbody
// found on the object or a parent, or static when there is none.
#include "platform/base/Math.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/scene/Component.h"

namespace kd {

class Rigidbody;
class PhysicsSystem;

class Collider : public Component {
public:
    ~Collider() override;

    bool isTrigger() const { return isTrigger_; }
    void SetIsTrigger(bool trigger);
    Rigidbody* attachedRigidbody() const;
    // World bounds; also for colliders on switched-off objects.
    Bounds bounds() const;
    Vector3 ClosestPoint(Vector3 position) const;
    // A ray against this collider alone.
    bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance) const;

    // The world's handle while the collider takes part in the simulation, else 0.
    ColliderId physicsId() const;

    void OnEnable() override;
    void OnDisable() override;

protected:
    // The shape in the object's frame before its scale.
    virtual ShapeDesc LocalShape() const = 0;
    ShapeDesc ScaledShape() const;
    // Subclasses call this when a size setting changes.
    void ShapeChanged();
    virtual void Register();
    // dispatch: raise the exits of the pairs it leaves (not while being torn down).
    virtual void Unregister(bool dispatch = true);
    // Pushes pose, scale and layer changes before a step.
    virtual void SyncBeforeStep();
    bool Registered() const;
    // Switched off: out of the world, its records kept for when it comes back.
    bool Parked() const;
    // The body it joins: the nearest above it, when that takes part in the simulation. A body
    // switched on in the same pass but later in it comes on first (and takes its colliders along).
    Rigidbody* BodyToJoin();
    // Back in the world in the records it kept, when they still fit (the same body, trigger or
    // not, not freed meanwhile), with the pose, layer and scale it has now. False: build afresh.
    bool Resume(Rigidbody* rb);
    bool ResumeController(const ControllerDesc& d);
    // Out of the world, records kept (dispatch: raise the exits of the pairs it leaves).
    void Park(bool dispatch = true);
    void DropParked();
    void List();
    void Unlist();

    ColliderId id_ = 0;
    uint64_t generation_ = 0;
    Ref<Rigidbody> body_;
    uint64_t seenVersion_ = ~0ull;
    int seenLayer_ = -1;
    Vector3 seenScale_{1, 1, 1};
    size_t systemIndex_ = 0;
    bool isController_ = false;  // a CharacterController: it follows up each step
    bool parked_ = false;
    bool shapeStale_ = false;  // resized while parked

private:
    friend class PhysicsSystem;
    friend class Rigidbody;
    void RelativePose(Vector3& position, Quaternion& rotation) const;
    bool isTrigger_ = false;
};

}  // namespace kd
