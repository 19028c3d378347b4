/*
 * Reads the references stored in collision, controller-hit and ray-hit records and derives from
 * them the body, object or transform of the other collider. A reference that yields null gives a
 * null result, so callers must check before use.
 */
#include "platform/physics/Collision.h"

#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/scene/GameObject.h"

namespace kd {

Collider* Collision::collider() const { return otherCollider.get(); }
Rigidbody* Collision::rigidbody() const { return otherRigidbody.get(); }
CharacterController* ControllerColliderHit::controller() const { return controllerRef.get(); }
Collider* ControllerColliderHit::collider() const { return colliderRef.get(); }
Collider* RaycastHit::collider() const { return colliderRef.get(); }
Collider* WheelHit::collider() const { return colliderRef.get(); }

GameObject* Collision::gameObject() const {
    if (Rigidbody* rb = otherRigidbody.get()) return rb->gameObject();
    Collider* c = otherCollider.get();
    return c ? c->gameObject() : nullptr;
}
Transform* Collision::transform() const {
    GameObject* g = gameObject();
    return g ? g->transform() : nullptr;
}

Rigidbody* ControllerColliderHit::rigidbody() const {
    Collider* c = colliderRef.get();
    return c ? c->attachedRigidbody() : nullptr;
}
GameObject* ControllerColliderHit::gameObject() const {
    Collider* c = colliderRef.get();
    return c ? c->gameObject() : nullptr;
}
// Gives the collider's own transform even when it belongs to a body, unlike RaycastHit::transform,
// which prefers the body's.
Transform* ControllerColliderHit::transform() const {
    Collider* c = colliderRef.get();
    return c ? c->transform() : nullptr;
}

// The body is looked up at the time of the call, not when the hit was recorded, so the answer can
// differ if the collider has since changed bodies.
Rigidbody* RaycastHit::rigidbody() const {
    Collider* c = colliderRef.get();
    return c ? c->attachedRigidbody() : nullptr;
}
Transform* RaycastHit::transform() const {
    Collider* c = colliderRef.get();
    if (!c) return nullptr;
    if (Rigidbody* rb = c->attachedRigidbody()) return rb->transform();
    return c->transform();
}

}  // namespace kd
