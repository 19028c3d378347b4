#pragma once
// What a collision, a query or a controller move tells the game about the other collider.
#include <vector>

#include "platform/base/Math.h"
#include "platform/scene/Ref.h"

namespace kd {

class Collider;
class Rigidbody;
class GameObject;
class Transform;
class CharacterController;

struct ContactPoint {
    Vector3 point;
    Vector3 normal;  // from the other collider towards this one
    float separation = 0;
};

// Given to OnCollisionEnter/Stay/Exit of the components on one of the two objects; the
// fields describe the other one. relativeVelocity is the other's velocity minus this one's
// before the step; impulse is what the solver applied to this side during the step.
struct Collision {
    Ref<Collider> otherCollider;
    Ref<Rigidbody> otherRigidbody;
    Ref<Collider> thisCollider;
    Vector3 relativeVelocity;
    Vector3 impulse;
    std::vector<ContactPoint> contacts;

    Collider* collider() const;
    Rigidbody* rigidbody() const;
    // The other body's object when it has one, else the other collider's.
    GameObject* gameObject() const;
    Transform* transform() const;
    int contactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts.at(static_cast<size_t>(i)); }
};

// Given to OnControllerColliderHit for each surface a CharacterController::Move touched.
struct ControllerColliderHit {
    Ref<CharacterController> controllerRef;
    Ref<Collider> colliderRef;
    Vector3 point;
    Vector3 normal;
    Vector3 moveDirection;
    float moveLength = 0;

    CharacterController* controller() const;
    Collider* collider() const;
    Rigidbody* rigidbody() const;
    GameObject* gameObject() const;
    Transform* transform() const;
};

// One hit of a ray or sweep.
struct RaycastHit {
    Vector3 point;
    Vector3 normal;
    float distance = 0;
    int triangleIndex = -1;
    Ref<Collider> colliderRef;

    Collider* collider() const;
    Rigidbody* rigidbody() const;
    // The hit body's transform when the collider has one, else the collider's.
    Transform* transform() const;
};

}  // namespace kd
