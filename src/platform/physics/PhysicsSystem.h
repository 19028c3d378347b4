#pragma once
// Runs the physics world inside the frame loop. Before each step it pushes the transforms the
// game moved (static colliders, kinematic bodies, controllers) to the world; after the step it
// writes the bodies back to their transforms and raises OnTriggerEnter/Stay/Exit, then
// OnCollisionEnter/Stay/Exit, on the components of both objects.
//
// A physics component that wakes without a system creates one, so scenes and tests need no
// set-up; the application adds it at start-up.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Ref.h"

namespace kd {

class CharacterJoint;
class Collider;
class Component;
class Rigidbody;
class WheelCollider;

class PhysicsSystem : public EngineSystem {
public:
    PhysicsSystem();
    ~PhysicsSystem() override;

    // The running system, or null.
    static PhysicsSystem* Current();
    // The running system, created and added to the engine when there is none.
    static PhysicsSystem& Ensure();

    PhysicsWorld& world() { return world_; }
    uint64_t generation() const { return generation_; }

    void PhysicsStep(float dt) override;
    // Bodies that interpolate are placed between their last two steps.
    void Animate(float dt) override;

    // Exits raised by colliders leaving the world outside a step (switched off, destroyed).
    void DispatchDetached();
    void DropDetached();

private:
    friend class Collider;
    friend class CharacterController;
    friend class CharacterJoint;
    friend class Rigidbody;
    friend class WheelCollider;
    void SyncBeforeStep();
    void WriteBackAfterStep();
    void DispatchEvents(const std::vector<TriggerEvent>& triggers, const std::vector<ContactEvent>& contacts);

    // Working space of one level of event dispatch (a callback that switches colliders off
    // dispatches their exits one level deeper), kept between steps.
    struct DispatchScratch {
        struct TriggerPair {
            ContactPhase phase;
            Ref<Collider> a, b;
        };
        struct ContactPair {
            Ref<Collider> a, b;
            Ref<Rigidbody> bodyA, bodyB;
        };
        std::vector<TriggerPair> triggers;
        std::vector<ContactPair> contacts;
        std::vector<Ref<Component>> receivers;
        Collision collision;
        std::vector<TriggerEvent> detachedTriggers;
        std::vector<ContactEvent> detachedContacts;
        // The lists being told at this level, and the event being told (later ones are still
        // to come); null when done.
        const std::vector<TriggerEvent>* triggerList = nullptr;
        const std::vector<ContactEvent>* contactList = nullptr;
        ptrdiff_t triggerAt = -1, contactAt = -1;
    };
    DispatchScratch& EnterDispatch();
    // Whether an enter of the pair is still to be told by a dispatch under way: its exit
    // (the collider switched off by an earlier callback) is then not told either.
    template <typename Event>
    bool EnterStillToCome(const Event& exit) const;

    PhysicsWorld world_;
    std::vector<std::unique_ptr<DispatchScratch>> scratch_;
    size_t dispatchDepth_ = 0;
    uint64_t generation_;
    std::vector<Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    std::vector<WheelCollider*> wheels_;
    std::vector<CharacterJoint*> joints_;
};

}  // namespace kd
