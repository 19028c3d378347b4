#include "platform/physics/PhysicsSystem.h"

#include <algorithm>
#include <thread>
#include <type_traits>

#include "platform/physics/CharacterController.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/Collider.h"
#include "platform/physics/JobPool.h"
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
// that is another one; gathered as handles first, since a callback may destroy any of them.
template <typename F>
void ForReceivers(Collider* c, std::vector<Ref<Component>>& targets, F&& f) {
    targets.clear();
    if (!c) return;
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

void FillCollision(Collision& col, const ContactEvent& e, bool forA, const Ref<Collider>& self,
                   const Ref<Collider>& other, const Ref<Rigidbody>& otherBody) {
    col.thisCollider = self;
    col.otherCollider = other;
    col.otherRigidbody = otherBody;
    float s = forA ? 1.0f : -1.0f;
    col.relativeVelocity = e.relativeVelocity * -s;
    col.impulse = e.impulse * s;
    col.contacts.clear();
    for (const ContactPointInfo& p : e.points) col.contacts.push_back({p.point, p.normal * s, p.separation});
}
}  // namespace

PhysicsSystem::PhysicsSystem() : generation_(++g_generation) {
    g_system = this;
    // A few threads for the step's wheel sweeps and controller batches, one for every four
    // cores the process may use (a run held to one core steps inline: more threads there only
    // take turns); the world comes out the same with any number.
    world_.SetWorkerThreads(std::clamp(physics_detail::JobPool::UsableCores() / 4, 1, 3));
    // Scratch for a dispatch and for one nested in its callbacks (an object switched off from a
    // collision handler), made now rather than in the frame that first needs it.
    EnterDispatch();
    EnterDispatch();
    dispatchDepth_ = 0;
    PhysicsWorld::SetCurrent(&world_);
}

PhysicsSystem::~PhysicsSystem() {
    if (g_system == this) g_system = nullptr;
    // Components still registered see the generation change and forget their handles.
    for (Collider* c : colliders_) c->id_ = 0;
    for (Rigidbody* b : bodies_) b->id_ = 0;
    for (WheelCollider* w : wheels_) w->id_ = 0;
    for (CharacterJoint* j : joints_) j->id_ = 0;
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
    // After the bodies: a joint made here sees them where the game put them.
    for (CharacterJoint* j : joints_) j->SyncBeforeStep();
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
    // Told by a flag, not a cast: the list holds every collider of the scene.
    for (Collider* c : colliders_)
        if (c->id_ && c->isController_) static_cast<CharacterController*>(c)->AfterStep();
}

void PhysicsSystem::PhysicsStep(float dt) {
    SyncBeforeStep();
    world_.Step(dt);
    WriteBackAfterStep();
    // Straight from the world's lists: nothing a callback does rewrites them before the next step.
    DispatchEvents(world_.triggerEvents(), world_.contactEvents());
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
        // A body at rest (asleep) is already there: its object's pose, and its children's, keep
        // their versions, so nothing under it is placed again.
        if (p == b->writtenPosition_ && q == b->writtenRotation_) continue;
        b->transform()->SetPositionAndRotation(p, q);
        b->writtenVersion_ = b->transform()->poseVersion();
        b->writtenPosition_ = p;
        b->writtenRotation_ = q;
    }
}

PhysicsSystem::DispatchScratch& PhysicsSystem::EnterDispatch() {
    if (dispatchDepth_ == scratch_.size()) {
        auto sc = std::make_unique<DispatchScratch>();
        // Swapped with the world's lists of exits: both keep room for a pool switching off.
        sc->detachedTriggers.reserve(64);
        sc->detachedContacts.reserve(64);
        // As much room as the world's own lists start with, and for the components of a few
        // objects: a busy street's events go through without growing them.
        sc->triggers.reserve(128);
        sc->contacts.reserve(128);
        sc->receivers.reserve(32);
        sc->collision.contacts.reserve(8);
        scratch_.push_back(std::move(sc));
    }
    return *scratch_[dispatchDepth_++];
}

template <typename Event>
bool PhysicsSystem::EnterStillToCome(const Event& exit) const {
    for (size_t d = 0; d < dispatchDepth_; ++d) {
        const DispatchScratch& s = *scratch_[d];
        const std::vector<Event>* list;
        ptrdiff_t at;
        if constexpr (std::is_same_v<Event, TriggerEvent>) {
            list = s.triggerList;
            at = s.triggerAt;
        } else {
            list = s.contactList;
            at = s.contactAt;
        }
        if (!list) continue;
        for (size_t i = static_cast<size_t>(at + 1); i < list->size(); ++i) {
            const Event& e = (*list)[i];
            if (e.phase == ContactPhase::Enter && e.a == exit.a && e.b == exit.b) return true;
        }
    }
    return false;
}

void PhysicsSystem::DispatchDetached() {
    // Callbacks may switch more colliders off, which dispatches again one level deeper.
    DispatchScratch& outer = EnterDispatch();
    world_.TakeDetachedExits(outer.detachedTriggers, outer.detachedContacts);
    if (dispatchDepth_ > 1) {
        std::erase_if(outer.detachedTriggers, [this](const TriggerEvent& e) { return EnterStillToCome(e); });
        std::erase_if(outer.detachedContacts, [this](const ContactEvent& e) { return EnterStillToCome(e); });
    }
    bool any = !outer.detachedTriggers.empty() || !outer.detachedContacts.empty();
    --dispatchDepth_;
    if (any) DispatchEvents(outer.detachedTriggers, outer.detachedContacts);
}

void PhysicsSystem::DropDetached() { world_.DropDetachedExits(); }

void PhysicsSystem::DispatchEvents(const std::vector<TriggerEvent>& triggers,
                                   const std::vector<ContactEvent>& contacts) {
    DispatchScratch& sc = EnterDispatch();
    // Handles first: a callback may switch objects off or destroy them.
    sc.triggers.clear();
    for (const TriggerEvent& e : triggers)
        sc.triggers.push_back({e.phase, static_cast<Collider*>(e.userA), static_cast<Collider*>(e.userB)});
    sc.contacts.clear();
    for (const ContactEvent& e : contacts) {
        auto* a = static_cast<Collider*>(e.userA);
        auto* b = static_cast<Collider*>(e.userB);
        sc.contacts.push_back({a, b, a ? a->attachedRigidbody() : nullptr, b ? b->attachedRigidbody() : nullptr});
    }
    // A pair one of whose colliders an earlier callback switched off is not told it touches.
    auto gone = [](ContactPhase phase, const Ref<Collider>& self, const Ref<Collider>& other) {
        return !self || !other || (phase != ContactPhase::Exit && (!self->Registered() || !other->Registered()));
    };
    sc.triggerList = &triggers;
    sc.contactList = &contacts;
    sc.triggerAt = sc.contactAt = -1;
    for (size_t i = 0; i < sc.triggers.size(); ++i) {
        const DispatchScratch::TriggerPair& e = sc.triggers[i];
        sc.triggerAt = static_cast<ptrdiff_t>(i);
        for (int side = 0; side < 2; ++side) {
            const Ref<Collider>& self = side == 0 ? e.a : e.b;
            const Ref<Collider>& other = side == 0 ? e.b : e.a;
            if (gone(e.phase, self, other)) continue;
            ForReceivers(self.get(), sc.receivers, [&](Component& comp) {
                Collider* o = other.get();
                if (!o) return;
                switch (e.phase) {
                    case ContactPhase::Enter:
                        comp.OnTriggerEnter(*o);
                        break;
                    case ContactPhase::Stay:
                        comp.OnTriggerStay(*o);
                        break;
                    case ContactPhase::Exit:
                        comp.OnTriggerExit(*o);
                        break;
                }
            });
        }
    }
    sc.triggerList = nullptr;
    for (size_t i = 0; i < sc.contacts.size(); ++i) {
        const ContactEvent& e = contacts[i];
        const DispatchScratch::ContactPair& h = sc.contacts[i];
        sc.contactAt = static_cast<ptrdiff_t>(i);
        for (int side = 0; side < 2; ++side) {
            bool forA = side == 0;
            const Ref<Collider>& self = forA ? h.a : h.b;
            const Ref<Collider>& other = forA ? h.b : h.a;
            if (gone(e.phase, self, other)) continue;
            FillCollision(sc.collision, e, forA, self, other, forA ? h.bodyB : h.bodyA);
            ForReceivers(self.get(), sc.receivers, [&](Component& comp) {
                switch (e.phase) {
                    case ContactPhase::Enter:
                        comp.OnCollisionEnter(sc.collision);
                        break;
                    case ContactPhase::Stay:
                        comp.OnCollisionStay(sc.collision);
                        break;
                    case ContactPhase::Exit:
                        comp.OnCollisionExit(sc.collision);
                        break;
                }
            });
        }
    }
    sc.contactList = nullptr;
    --dispatchDepth_;
}

}  // namespace kd
