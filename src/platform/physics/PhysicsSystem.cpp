#include "platform/physics/PhysicsSystem.h"

#include <algorithm>

#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/scene/World.h"

namespace kd {

namespace {
PhysicsSystem* g_system = nullptr;
uint64_t g_generation = 0;

// Every active, enabled component of the collider's object, and of its body's object when
// that is another one.
template <typename F>
void ForReceivers(Collider* c, F&& f) {
    if (!c) return;
    std::vector<Ref<Component>> targets;
    auto collect = [&](GameObject* g) {
        if (!g || !g->activeInHierarchy()) return;
        for (auto& comp : g->components())
            if (comp->isActiveAndEnabled()) targets.emplace_back(comp.get());
    };
    GameObject* own = c->gameObject();
    collect(own);
    if (Rigidbody* rb = c->attachedRigidbody())
        if (rb->gameObject() != own) collect(rb->gameObject());
    for (auto& t : targets)
        if (Component* comp = t.get()) f(*comp);
}

Collision MakeCollision(const ContactEvent& e, bool forA) {
    Collision col;
    auto* self = static_cast<Collider*>(forA ? e.userA : e.userB);
    auto* other = static_cast<Collider*>(forA ? e.userB : e.userA);
    col.thisCollider = self;
    col.otherCollider = other;
    col.otherRigidbody = other ? other->attachedRigidbody() : nullptr;
    float s = forA ? 1.0f : -1.0f;
    col.relativeVelocity = e.relativeVelocity * -s;
    col.impulse = e.impulse * s;
    col.contacts.reserve(e.points.size());
    for (const ContactPointInfo& p : e.points) col.contacts.push_back({p.point, p.normal * s, p.separation});
    return col;
}
}  // namespace

PhysicsSystem::PhysicsSystem() : generation_(++g_generation) {
    g_system = this;
    PhysicsWorld::SetCurrent(&world_);
}

PhysicsSystem::~PhysicsSystem() {
    if (g_system == this) g_system = nullptr;
    // Components still registered see the generation change and forget their handles.
    for (Collider* c : colliders_) c->id_ = 0;
    for (Rigidbody* b : bodies_) b->id_ = 0;
    for (WheelCollider* w : wheels_) w->id_ = 0;
}

PhysicsSystem* PhysicsSystem::Current() { return g_system; }

PhysicsSystem& PhysicsSystem::Ensure() {
    if (!g_system) Engine::AddSystem(std::make_shared<PhysicsSystem>());
    return *g_system;
}

void PhysicsSystem::SyncBeforeStep() {
    for (Rigidbody* b : bodies_) {
        if (!b->id_) continue;
        Transform* t = b->transform();
        if (b->gameObject()->layer() != b->seenLayer_) {
            b->seenLayer_ = b->gameObject()->layer();
            world_.SetBodyLayer(b->id_, b->seenLayer_);
        }
        // Moved by the game since we last wrote it: place the body there.
        if (t->poseVersion() != b->writtenVersion_) {
            world_.SetBodyPose(b->id_, t->position(), t->rotation());
            b->writtenVersion_ = t->poseVersion();
            b->writtenPosition_ = t->position();
            b->writtenRotation_ = t->rotation();
        }
    }
    for (Collider* c : colliders_)
        if (c->id_) c->SyncBeforeStep();
    for (WheelCollider* w : wheels_)
        if (w->id_) w->SyncBeforeStep();
}

void PhysicsSystem::WriteBackAfterStep() {
    for (Rigidbody* b : bodies_) {
        if (!b->id_ || world_.bodyType(b->id_) == BodyType::Static) continue;
        if (b->interpolation_ != RigidbodyInterpolation::None) continue;  // placed in Animate
        Vector3 p = world_.bodyPosition(b->id_);
        Quaternion q = world_.bodyRotation(b->id_);
        if (p == b->writtenPosition_ && q == b->writtenRotation_ && b->transform()->poseVersion() == b->writtenVersion_)
            continue;
        b->transform()->SetPositionAndRotation(p, q);
        b->writtenVersion_ = b->transform()->poseVersion();
        b->writtenPosition_ = p;
        b->writtenRotation_ = q;
    }
    for (Collider* c : colliders_)
        if (c->id_)
            if (auto* cc = dynamic_cast<CharacterController*>(c)) cc->AfterStep();
}

void PhysicsSystem::PhysicsStep(float dt) {
    SyncBeforeStep();
    world_.Step(dt);
    WriteBackAfterStep();
    std::vector<TriggerEvent> triggers = world_.triggerEvents();
    std::vector<ContactEvent> contacts = world_.contactEvents();
    DispatchEvents(triggers, contacts);
}

void PhysicsSystem::Animate(float) {
    float alpha = 1.0f;
    const TimeState& t = TimeNow();
    if (t.fixedDeltaTime > 0) alpha = Mathf::Clamp01(static_cast<float>(t.fixedOwed / t.fixedDeltaTime));
    for (Rigidbody* b : bodies_) {
        if (!b->id_ || b->interpolation_ == RigidbodyInterpolation::None) continue;
        if (b->transform()->poseVersion() != b->writtenVersion_) continue;  // the game moved it
        Vector3 p;
        Quaternion q;
        world_.InterpolatedBodyPose(b->id_, alpha, p, q);
        b->transform()->SetPositionAndRotation(p, q);
        b->writtenVersion_ = b->transform()->poseVersion();
        b->writtenPosition_ = p;
        b->writtenRotation_ = q;
    }
}

void PhysicsSystem::DispatchDetached() {
    std::vector<TriggerEvent> t = world_.TakeDetachedTriggerExits();
    std::vector<ContactEvent> c = world_.TakeDetachedContactExits();
    if (!t.empty() || !c.empty()) DispatchEvents(t, c);
}

void PhysicsSystem::DropDetached() {
    world_.TakeDetachedTriggerExits();
    world_.TakeDetachedContactExits();
}

void PhysicsSystem::DispatchEvents(const std::vector<TriggerEvent>& triggers,
                                   const std::vector<ContactEvent>& contacts) {
    // Handles first: a callback may switch objects off or destroy them.
    struct T {
        ContactPhase phase;
        Ref<Collider> a, b;
    };
    std::vector<T> ts;
    ts.reserve(triggers.size());
    for (const TriggerEvent& e : triggers)
        ts.push_back({e.phase, static_cast<Collider*>(e.userA), static_cast<Collider*>(e.userB)});
    for (const T& e : ts) {
        for (int side = 0; side < 2; ++side) {
            Collider* self = side == 0 ? e.a.get() : e.b.get();
            Collider* other = side == 0 ? e.b.get() : e.a.get();
            if (!self || !other) continue;
            Ref<Collider> otherRef(other);
            ForReceivers(self, [&](Component& comp) {
                Collider* o = otherRef.get();
                if (!o) return;
                switch (e.phase) {
                    case ContactPhase::Enter: comp.OnTriggerEnter(*o); break;
                    case ContactPhase::Stay: comp.OnTriggerStay(*o); break;
                    case ContactPhase::Exit: comp.OnTriggerExit(*o); break;
                }
            });
        }
    }
    std::vector<std::pair<Collision, Collision>> cs;
    cs.reserve(contacts.size());
    for (const ContactEvent& e : contacts) cs.emplace_back(MakeCollision(e, true), MakeCollision(e, false));
    for (size_t i = 0; i < cs.size(); ++i) {
        ContactPhase phase = contacts[i].phase;
        for (int side = 0; side < 2; ++side) {
            const Collision& col = side == 0 ? cs[i].first : cs[i].second;
            Collider* self = col.thisCollider.get();
            if (!self || !col.otherCollider) continue;
            ForReceivers(self, [&](Component& comp) {
                switch (phase) {
                    case ContactPhase::Enter: comp.OnCollisionEnter(col); break;
                    case ContactPhase::Stay: comp.OnCollisionStay(col); break;
                    case ContactPhase::Exit: comp.OnCollisionExit(col); break;
                }
            });
        }
    }
}

}  // namespace kd
