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

void PairTable::Clear() {
    // No slot is touched: raising stamp_ makes earlier entries count as empty, because Find and
    // Insert take a slot as filled only while its stamp equals stamp_. Clearing therefore costs
    // the same for a large table as for a small one, except on a wrap.
    count_ = 0;
    if (++stamp_ == 0) {  // wrapped: forget every old stamp
        for (Slot& sl : slots_) sl.stamp = 0;
        // Stamp 0 is left to mean an empty slot, so the live stamp restarts at 1.
        stamp_ = 1;
    }
}

namespace {
// Callers keep only the low bits of the result, so the shifts and the multiplication carry a's
// bits down into them. Order matters: (1, 2) and (2, 1) are different keys.
size_t HashPair(PairKey k) {
    uint64_t x = (uint64_t(k.a) << 32) | k.b;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    return static_cast<size_t>(x);
}
}  // namespace

// Yields the list position stored with the pair, or -1. Probing may end at the first empty slot
// because pairs are not removed singly, and it does end because Insert keeps at least half the
// slots empty.
int PairTable::Find(PairKey k) const {
    // With no slots, size() - 1 would wrap round to a huge mask and the probe would read out of
    // bounds.
    if (slots_.empty()) return -1;
    size_t mask = slots_.size() - 1;
    for (size_t i = HashPair(k) & mask;; i = (i + 1) & mask) {
        const Slot& sl = slots_[i];
        if (sl.stamp != stamp_) return -1;
        if (sl.key == k) return static_cast<int>(sl.index);
    }
}

void PairTable::Insert(PairKey k, uint32_t index) {
    // Tested before probing, with the new pair counted in: 64 slots take 32 pairs, and the 33rd
    // gives 66 > 64 and grows the table first.
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    size_t mask = slots_.size() - 1;
    for (size_t i = HashPair(k) & mask;; i = (i + 1) & mask) {
        Slot& sl = slots_[i];
        if (sl.stamp != stamp_) {
            sl = {k, index, stamp_};
            ++count_;
            return;
        }
        if (sl.key == k) {
            // A known pair just gets its new position; count_ stays as it is.
            sl.index = index;
            return;
        }
    }
}

// Passing the slot count as the pair count doubles the table: 64 slots ask for room for 64 pairs,
// which takes 128. An empty table starts at 64.
void PairTable::Grow() { Reserve(std::max<size_t>(32, slots_.size())); }

void PairTable::Reserve(size_t pairs) {
    // At most half full: the slots are the next power of two at or above twice the pairs.
    size_t want = 64;
    while (want < pairs * 2) want *= 2;
    // The table does not shrink. The size stays a power of two, which the probe masks rely on.
    if (want <= slots_.size()) return;
    std::vector<Slot> old;
    old.swap(slots_);
    // Kept because stamp_ restarts at 1 below, and the old stamp is what tells live entries from
    // stale ones when they are reinserted.
    uint32_t oldStamp = stamp_;
    slots_.assign(want, Slot{});
    stamp_ = 1;
    count_ = 0;
    for (const Slot& sl : old)
        if (sl.stamp == oldStamp) Insert(sl.key, sl.index);
}

// Moves the collider's pairs out of the current lists and into the detached exits, so the next
// CollectEvents no longer finds them there and raises no second exit. Trigger pairs go in either
// case, contact pairs only with alsoContacts.
void WorldImpl::DetachPairs(ColliderId id, bool alsoContacts) {
    bool changed = false;
    for (size_t i = 0; i < triggers.size();) {
        if (triggers[i].a == id || triggers[i].b == id) {
            TriggerEvent e = triggers[i];
            e.phase = ContactPhase::Exit;
            detachedTriggerExits.push_back(e);
            // The last entry fills the gap, so i must stay put to test that entry too.
            triggers[i] = triggers.back();
            triggers.pop_back();
            changed = true;
        } else {
            ++i;
        }
    }
    if (changed) {
        // Filling gaps changed positions and the table cannot drop a single pair, so the index is
        // built anew from the list.
        triggerIndex.Clear();
        for (size_t i = 0; i < triggers.size(); ++i)
            triggerIndex.Insert(MakeKey(triggers[i].a, triggers[i].b), static_cast<uint32_t>(i));
    }
    if (!alsoContacts) return;
    changed = false;
    for (size_t i = 0; i < contacts.size();) {
        if (contacts[i].a == id || contacts[i].b == id) {
            ContactEvent& e = detachedContactExits.emplace_back(contacts[i]);
            e.phase = ContactPhase::Exit;
            contacts[i] = contacts.back();
            contacts.pop_back();
            changed = true;
        } else {
            ++i;
        }
    }
    if (changed) {
        contactIndex.Clear();
        for (size_t i = 0; i < contacts.size(); ++i)
            contactIndex.Insert(MakeKey(contacts[i].a, contacts[i].b), static_cast<uint32_t>(i));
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
        // This frees the pair's collision algorithm but leaves the pair in the array, so the
        // loop's index stays right.
        if (!LayersCollide(a, b)) cache->cleanOverlappingPair(p, dispatcher.get());
    }
}

void WorldImpl::CleanPairsOf(btCollisionObject* obj) {
    // An object without a broadphase handle is not in the world and has no pairs to clean.
    if (obj && obj->getBroadphaseHandle())
        world->getPairCache()->cleanProxyFromPairs(obj->getBroadphaseHandle(), dispatcher.get());
}

// Compares the touching pairs of this step with those of the last one.
void WorldImpl::CollectEvents() {
    std::vector<ContactEvent>& outC = owner.contactEvents_;
    std::vector<TriggerEvent>& outT = owner.triggerEvents_;
    outC.clear();
    outT.clear();

    // This step's pairs go to the spare lists, which then become the current ones.
    std::vector<ContactEvent>& nowContacts = nextContacts;
    PairTable& nowContactIndex = nextContactIndex;
    std::vector<TriggerEvent>& nowTriggers = nextTriggers;
    PairTable& nowTriggerIndex = nextTriggerIndex;
    nowContacts.clear();
    nowContactIndex.Clear();
    nowTriggers.clear();
    nowTriggerIndex.Clear();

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
            // Bullet also keeps points that are still slightly apart; a trigger needs at least one
            // at distance zero or less.
            for (int i = 0; i < np && !touching; ++i) touching = man->getContactPoint(i).getDistance() <= 0.0f;
            if (!touching) continue;
            ColliderRec* c0 = Resolve(o0, man->getContactPoint(0).m_index0);
            ColliderRec* c1 = Resolve(o1, man->getContactPoint(0).m_index1);
            if (!c0 || !c1) continue;
            PairKey k = MakeKey(c0->id, c1->id);
            if (nowTriggerIndex.Find(k) >= 0) continue;
            TriggerEvent e;
            e.a = k.a;
            e.b = k.b;
            e.userA = collider(k.a)->user;
            e.userB = collider(k.b)->user;
            // triggerIndex still holds the last step's pairs here, as the swap comes at the very
            // end.
            e.phase = triggerIndex.Find(k) >= 0 ? ContactPhase::Stay : ContactPhase::Enter;
            nowTriggerIndex.Insert(k, static_cast<uint32_t>(nowTriggers.size()));
            nowTriggers.push_back(e);
            continue;
        }
        Motion m0 = MotionOf(o0), m1 = MotionOf(o1);
        // A contact needs at least one dynamic side, and pairs with a controller are left out even
        // then.
        if (m0 != Motion::Dynamic && m1 != Motion::Dynamic) continue;
        if (m0 == Motion::Controller || m1 == Motion::Controller) continue;
        for (int i = 0; i < np; ++i) {
            const btManifoldPoint& pt = man->getContactPoint(i);
            // Contacts are looser than triggers: a gap of 0.005 counts here but would not for a
            // trigger.
            if (pt.getDistance() > 0.01f) continue;
            ColliderRec* c0 = Resolve(o0, pt.m_index0);
            ColliderRec* c1 = Resolve(o1, pt.m_index1);
            if (!c0 || !c1) continue;
            // The lower id becomes a. With ids 9 and 4 the key is (4, 9), the a side comes from
            // object 1, and the normal is turned round below.
            bool swap = c0->id > c1->id;
            PairKey k = swap ? PairKey{c1->id, c0->id} : PairKey{c0->id, c1->id};
            int at = nowContactIndex.Find(k);
            ContactEvent* e;
            if (at < 0) {
                nowContactIndex.Insert(k, static_cast<uint32_t>(nowContacts.size()));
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
                // A collider without a body counts as at rest: a body moving at (0, -3, 0) onto
                // one gives (0, -3, 0).
                Vector3 va = ca->body ? ca->body->preStepVelocity : Vector3{};
                Vector3 vb = cb->body ? cb->body->preStepVelocity : Vector3{};
                e->relativeVelocity = va - vb;
                e->phase = contactIndex.Find(k) >= 0 ? ContactPhase::Stay : ContactPhase::Enter;
            } else {
                e = &nowContacts[static_cast<size_t>(at)];
            }
            // Bullet's normal points from object 1 to object 0.
            Vector3 normal = FromBt(pt.m_normalWorldOnB);
            // With this, the stored normal points from b towards a whichever way Bullet ordered
            // the objects.
            if (swap) normal = -normal;
            ContactPointInfo cp;
            cp.point = FromBt(pt.getPositionWorldOnB() + pt.getPositionWorldOnA()) * 0.5f;
            cp.normal = normal;
            cp.separation = pt.getDistance();
            e->points.push_back(cp);
            // Sums the normal impulses of the pair's points: two points of 3 along an upward
            // normal give (0, 6, 0). Friction is not included.
            e->impulse += normal * static_cast<float>(pt.getAppliedImpulse());
        }
    }

    for (const TriggerEvent& old : triggers)
        if (nowTriggerIndex.Find(MakeKey(old.a, old.b)) < 0) outT.emplace_back(old).phase = ContactPhase::Exit;
    for (const ContactEvent& old : contacts)
        if (nowContactIndex.Find(MakeKey(old.a, old.b)) < 0) outC.emplace_back(old).phase = ContactPhase::Exit;
    outT.insert(outT.end(), nowTriggers.begin(), nowTriggers.end());
    // A touching pair whose bodies all sleep has not changed since it last reported: it raises no
    // stay (a parked vehicle on its stand costs nothing), and still its exit once it parts.
    auto awake = [this](BodyId id) {
        // Id 0 means no body and counts as not awake, so a sleeping body on a bodyless collider
        // raises no stay.
        const BodyRec* b = id ? body(id) : nullptr;
        return b && b->rb->isActive();
    };
    for (const ContactEvent& e : nowContacts)
        if (e.phase != ContactPhase::Stay || awake(e.bodyA) || awake(e.bodyB)) outC.push_back(e);
    // Must follow the comparisons above, which need the old lists. Each list is swapped along with
    // its index, since the index holds positions in that list.
    triggers.swap(nextTriggers);
    triggerIndex.swap(nextTriggerIndex);
    contacts.swap(nextContacts);
    contactIndex.swap(nextContactIndex);
}

}  // namespace physics_detail

}  // namespace kd
