// Contacts and triggers of PhysicsWorld: the touching pairs of each step compared with the last
// step's, and the exits raised when colliders leave the world.
#include "platform/physics/PhysicsWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/base/Log.h"
#include "platform/physics/WorldImpl.h"

namespace kd {

using namespace physics_detail;

namespace physics_detail {

// ---- pairs -------------------------------------------------------------------------------------

void WorldImpl::DetachPairs(ColliderId id, bool alsoContacts) {
    for (size_t i = 0; i < triggers.size();) {
        if (triggers[i].a == id || triggers[i].b == id) {
            TriggerEvent e = triggers[i];
            e.phase = ContactPhase::Exit;
            detachedTriggerExits.push_back(e);
            triggerIndex.erase(MakeKey(e.a, e.b));
            triggers[i] = triggers.back();
            triggers.pop_back();
            if (i < triggers.size()) triggerIndex[MakeKey(triggers[i].a, triggers[i].b)] = i;
        } else {
            ++i;
        }
    }
    if (!alsoContacts) return;
    for (size_t i = 0; i < contacts.size();) {
        if (contacts[i].a == id || contacts[i].b == id) {
            ContactEvent e = contacts[i];
            e.phase = ContactPhase::Exit;
            detachedContactExits.push_back(std::move(e));
            contactIndex.erase(MakeKey(contacts[i].a, contacts[i].b));
            contacts[i] = std::move(contacts.back());
            contacts.pop_back();
            if (i < contacts.size()) contactIndex[MakeKey(contacts[i].a, contacts[i].b)] = i;
        } else {
            ++i;
        }
    }
}

// Drops the contact state of pairs the filters no longer allow, so no stale contact pushes.
void WorldImpl::CleanFilteredPairs() {
    btOverlappingPairCache* cache = world->getPairCache();
    btBroadphasePairArray& pairs = cache->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        btBroadphasePair& p = pairs[i];
        auto* a = static_cast<btCollisionObject*>(p.m_pProxy0->m_clientObject);
        auto* b = static_cast<btCollisionObject*>(p.m_pProxy1->m_clientObject);
        if (!LayersCollide(a, b)) cache->cleanOverlappingPair(p, dispatcher.get());
    }
}

void WorldImpl::CleanPairsOf(btCollisionObject* obj) {
    if (obj && obj->getBroadphaseHandle())
        world->getPairCache()->cleanProxyFromPairs(obj->getBroadphaseHandle(), dispatcher.get());
}

// Compares the touching pairs of this step with those of the last one.
void WorldImpl::CollectEvents() {
    std::vector<ContactEvent>& outC = owner.contactEvents_;
    std::vector<TriggerEvent>& outT = owner.triggerEvents_;
    outC.clear();
    outT.clear();

    std::vector<ContactEvent> nowContacts;
    std::unordered_map<PairKey, size_t, PairKeyHash> nowContactIndex;
    std::vector<TriggerEvent> nowTriggers;
    std::unordered_map<PairKey, size_t, PairKeyHash> nowTriggerIndex;

    int n = dispatcher->getNumManifolds();
    for (int m = 0; m < n; ++m) {
        btPersistentManifold* man = dispatcher->getManifoldByIndexInternal(m);
        int np = man->getNumContacts();
        if (np == 0) continue;
        const btCollisionObject* o0 = man->getBody0();
        const btCollisionObject* o1 = man->getBody1();
        bool trig = !o0->hasContactResponse() || !o1->hasContactResponse();
        if (trig) {
            bool touching = false;
            for (int i = 0; i < np && !touching; ++i) touching = man->getContactPoint(i).getDistance() <= 0.0f;
            if (!touching) continue;
            ColliderRec* c0 = Resolve(o0, man->getContactPoint(0).m_index0);
            ColliderRec* c1 = Resolve(o1, man->getContactPoint(0).m_index1);
            if (!c0 || !c1) continue;
            PairKey k = MakeKey(c0->id, c1->id);
            if (nowTriggerIndex.count(k)) continue;
            TriggerEvent e;
            e.a = k.a;
            e.b = k.b;
            e.userA = collider(k.a)->user;
            e.userB = collider(k.b)->user;
            e.phase = triggerIndex.count(k) ? ContactPhase::Stay : ContactPhase::Enter;
            nowTriggerIndex[k] = nowTriggers.size();
            nowTriggers.push_back(e);
            continue;
        }
        Motion m0 = MotionOf(o0), m1 = MotionOf(o1);
        if (m0 != Motion::Dynamic && m1 != Motion::Dynamic) continue;
        if (m0 == Motion::Controller || m1 == Motion::Controller) continue;
        for (int i = 0; i < np; ++i) {
            const btManifoldPoint& pt = man->getContactPoint(i);
            if (pt.getDistance() > 0.01f) continue;
            ColliderRec* c0 = Resolve(o0, pt.m_index0);
            ColliderRec* c1 = Resolve(o1, pt.m_index1);
            if (!c0 || !c1) continue;
            bool swap = c0->id > c1->id;
            PairKey k = swap ? PairKey{c1->id, c0->id} : PairKey{c0->id, c1->id};
            auto it = nowContactIndex.find(k);
            ContactEvent* e;
            if (it == nowContactIndex.end()) {
                nowContactIndex[k] = nowContacts.size();
                nowContacts.emplace_back();
                e = &nowContacts.back();
                e->a = k.a;
                e->b = k.b;
                ColliderRec* ca = swap ? c1 : c0;
                ColliderRec* cb = swap ? c0 : c1;
                e->bodyA = ca->body ? ca->body->id : 0;
                e->bodyB = cb->body ? cb->body->id : 0;
                e->userA = ca->user;
                e->userB = cb->user;
                Vector3 va = ca->body ? ca->body->preStepVelocity : Vector3{};
                Vector3 vb = cb->body ? cb->body->preStepVelocity : Vector3{};
                e->relativeVelocity = va - vb;
                e->phase = contactIndex.count(k) ? ContactPhase::Stay : ContactPhase::Enter;
            } else {
                e = &nowContacts[it->second];
            }
            // Bullet's normal points from object 1 to object 0.
            Vector3 normal = FromBt(pt.m_normalWorldOnB);
            if (swap) normal = -normal;
            ContactPointInfo cp;
            cp.point = FromBt(pt.getPositionWorldOnB() + pt.getPositionWorldOnA()) * 0.5f;
            cp.normal = normal;
            cp.separation = pt.getDistance();
            e->points.push_back(cp);
            e->impulse += normal * static_cast<float>(pt.getAppliedImpulse());
        }
    }

    for (const TriggerEvent& old : triggers)
        if (!nowTriggerIndex.count(MakeKey(old.a, old.b))) {
            TriggerEvent e = old;
            e.phase = ContactPhase::Exit;
            outT.push_back(e);
        }
    for (const ContactEvent& old : contacts)
        if (!nowContactIndex.count(MakeKey(old.a, old.b))) {
            ContactEvent e = old;
            e.phase = ContactPhase::Exit;
            outC.push_back(std::move(e));
        }
    outT.insert(outT.end(), nowTriggers.begin(), nowTriggers.end());
    outC.insert(outC.end(), nowContacts.begin(), nowContacts.end());
    triggers = std::move(nowTriggers);
    triggerIndex = std::move(nowTriggerIndex);
    contacts = std::move(nowContacts);
    contactIndex = std::move(nowContactIndex);
}

}  // namespace physics_detail

}  // namespace kd
