/*
 * Passes each static call on to the running physics world and turns the world's raw hits and
 * collider ids into RaycastHit values or Collider pointers. Reads go through QueryWorld, which may
 * give null, so they then answer false, zero, an empty vector or a default; setters go through
 * SettingsWorld, which gets its system from Ensure. The forms that fill a caller's span first
 * collect the raw results in a local list, then copy as many as fit.
 */
#include "platform/physics/Physics.h"

#include <algorithm>

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Transform.h"

namespace kd {

namespace {
// Queries see the running world; without one they find nothing.
PhysicsWorld* QueryWorld() {
    PhysicsSystem* s = PhysicsSystem::Current();
    return s ? &s->world() : nullptr;
}
// A setting needs a world to be written to, so this goes through Ensure rather than accept a null
// from Current.
PhysicsWorld& SettingsWorld() { return PhysicsSystem::Ensure().world(); }

// The collider is the user pointer the world holds for the hit's id, cast back to its type, so
// whatever was stored there must be a Collider. It may be null, and code that dereferences it
// tests it first, as RaycastIgnoring does.
RaycastHit ToHit(const PhysicsWorld& w, const RaycastHitInfo& h) {
    RaycastHit r;
    r.point = h.point;
    r.normal = h.normal;
    r.distance = h.distance;
    r.triangleIndex = h.triangleIndex;
    r.colliderRef = static_cast<Collider*>(w.colliderUser(h.collider));
    return r;
}
std::vector<RaycastHit> ToHits(const PhysicsWorld& w, const std::vector<RaycastHitInfo>& hs) {
    std::vector<RaycastHit> out;
    out.reserve(hs.size());
    for (const RaycastHitInfo& h : hs) out.push_back(ToHit(w, h));
    return out;
}
template <class List>
int CopyHits(const PhysicsWorld& w, const List& hs, std::span<RaycastHit> out) {
    // The first hits that fit are kept and the rest dropped: 5 hits and a span of 3 give 3 written
    // and 3 returned. Slots past the returned count keep their old contents.
    size_t n = std::min(hs.size(), out.size());
    for (size_t i = 0; i < n; ++i) out[i] = ToHit(w, hs[i]);
    return static_cast<int>(n);
}
std::vector<Collider*> ToColliders(const PhysicsWorld& w, const std::vector<ColliderId>& ids) {
    std::vector<Collider*> out;
    out.reserve(ids.size());
    for (ColliderId id : ids)
        if (auto* c = static_cast<Collider*>(w.colliderUser(id))) out.push_back(c);
    return out;
}
template <class List>
int CopyColliders(const PhysicsWorld& w, const List& ids, std::span<Collider*> out) {
    // Counts the slots filled, not the ids read, because an id with a null user pointer takes no
    // slot. With ids A, B and C, a null for A and a span of 2, B and C are written and 2 is
    // returned. The test for a full span comes before the write, which also covers an empty span.
    size_t n = 0;
    for (ColliderId id : ids) {
        if (n == out.size()) break;
        if (auto* c = static_cast<Collider*>(w.colliderUser(id))) out[n++] = c;
    }
    return static_cast<int>(n);
}
// The raw results of the NonAlloc queries, on the stack; the collider look-up then fills the
// caller's span.
using HitList = QueryList<RaycastHitInfo, 48>;
using IdList = QueryList<ColliderId, 64>;
// Writes the caller's hit on success only. info must stay a reference: the query that fills it is
// an argument of the same call, and the body reads it after all arguments have been evaluated.
bool One(const PhysicsWorld& w, bool found, const RaycastHitInfo& info, RaycastHit& hit) {
    if (found) hit = ToHit(w, info);
    return found;
}
}  // namespace

// Reading goes through Current, not Ensure; with no world the answer is 9.81 downwards along y.
Vector3 Physics::gravity() { return QueryWorld() ? QueryWorld()->gravity() : Vector3(0, -9.81f, 0); }
void Physics::SetGravity(Vector3 g) { SettingsWorld().SetGravity(g); }
bool Physics::queriesHitTriggers() { return QueryWorld() ? QueryWorld()->queriesHitTriggers : true; }
void Physics::SetQueriesHitTriggers(bool hit) { SettingsWorld().queriesHitTriggers = hit; }

void Physics::IgnoreLayerCollision(int a, int b, bool ignore) { SettingsWorld().IgnoreLayerCollision(a, b, ignore); }
bool Physics::GetIgnoreLayerCollision(int a, int b) {
    return QueryWorld() ? QueryWorld()->GetIgnoreLayerCollision(a, b) : false;
}
void Physics::IgnoreCollision(Collider* a, Collider* b, bool ignore) {
    // The world keeps pairs by physics id, so both colliders need a non-zero one now; otherwise
    // the request is dropped, not stored for later. Returning here also avoids calling Ensure for
    // nothing.
    if (!a || !b || !a->physicsId() || !b->physicsId()) return;
    SettingsWorld().IgnoreCollision(a->physicsId(), b->physicsId(), ignore);
}
bool Physics::GetIgnoreCollision(Collider* a, Collider* b) {
    if (!a || !b || !a->physicsId() || !b->physicsId() || !QueryWorld()) return false;
    return QueryWorld()->GetIgnoreCollision(a->physicsId(), b->physicsId());
}

bool Physics::Raycast(Vector3 o, Vector3 d, float max, int mask, QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    return w && w->Raycast(o, d, nullptr, max, mask, q);
}
bool Physics::Raycast(Vector3 o, Vector3 d, RaycastHit& hit, float max, int mask, QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    if (!w) return false;
    RaycastHitInfo info;
    return One(*w, w->Raycast(o, d, &info, max, mask, q), info, hit);
}
bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float max, int mask, QueryTriggerInteraction q) {
    return Raycast(ray.origin, ray.direction, hit, max, mask, q);
}
std::vector<RaycastHit> Physics::RaycastAll(Vector3 o, Vector3 d, float max, int mask, QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    return w ? ToHits(*w, w->RaycastAll(o, d, max, mask, q, false)) : std::vector<RaycastHit>{};
}
std::vector<RaycastHit> Physics::RaycastAllSorted(Vector3 o, Vector3 d, float max, int mask,
                                                  QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    // The last argument is the only difference from RaycastAll: true asks the world for the hits
    // in order of distance, and ToHits keeps that order.
    return w ? ToHits(*w, w->RaycastAll(o, d, max, mask, q, true)) : std::vector<RaycastHit>{};
}
int Physics::RaycastNonAlloc(Vector3 o, Vector3 d, std::span<RaycastHit> out, float max, int mask,
                             QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    if (!w) return 0;
    HitList list;
    w->RaycastAllInto(list.list, o, d, max, mask, q);
    return CopyHits(*w, list.list, out);
}
bool Physics::RaycastIgnoring(const Transform* ignoreRoot, Vector3 o, Vector3 d, RaycastHit& hit, float max, int mask,
                              QueryTriggerInteraction q) {
    // With no root to skip, the nearest hit is the answer and no list is needed.
    if (!ignoreRoot) return Raycast(o, d, hit, max, mask, q);
    PhysicsWorld* w = QueryWorld();
    if (!w) return false;
    HitList list;
    std::pmr::vector<RaycastHitInfo>& hits = list.list;
    // Asks for every hit, sorted, because the nearest may belong to the caster. With hits at 0.2
    // on a child of ignoreRoot and at 1.5 on a wall, the first is skipped and the wall returned.
    // Without the sort, the loop could stop at a farther hit.
    w->RaycastAllInto(hits, o, d, max, mask, q, true);
    for (const RaycastHitInfo& info : hits) {
        RaycastHit h = ToHit(*w, info);
        Collider* c = h.collider();
        // A hit without a collider has no transform to compare, so it is passed over rather than
        // reported.
        if (!c) continue;
        Transform* t = c->transform();
        if (t == ignoreRoot || t->IsChildOf(ignoreRoot)) continue;
        hit = h;
        return true;
    }
    return false;
}

bool Physics::Linecast(Vector3 a, Vector3 b, RaycastHit& hit, int mask, QueryTriggerInteraction q) {
    float len = (b - a).magnitude();
    // Coinciding ends give no direction to cast along, so this is a miss and hit stays as it was.
    if (len <= 0) return false;
    // The direction goes in at its full length and the reach separately: from (0, 0, 0) to (3, 0,
    // 4) the cast gets (3, 0, 4) with a maximum of 5.
    return Raycast(a, b - a, hit, len, mask, q);
}

bool Physics::SphereCast(Vector3 o, float r, Vector3 d, RaycastHit& hit, float max, int mask,
                         QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    if (!w) return false;
    RaycastHitInfo info;
    return One(*w, w->SphereCast(o, r, d, &info, max, mask, q), info, hit);
}
std::vector<RaycastHit> Physics::SphereCastAll(Vector3 o, float r, Vector3 d, float max, int mask,
                                               QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    return w ? ToHits(*w, w->SphereCastAll(o, r, d, max, mask, q)) : std::vector<RaycastHit>{};
}
int Physics::SphereCastNonAlloc(Vector3 o, float r, Vector3 d, std::span<RaycastHit> out, float max, int mask,
                                QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    if (!w) return 0;
    HitList list;
    w->SphereCastAllInto(list.list, o, r, d, max, mask, q);
    return CopyHits(*w, list.list, out);
}
int Physics::SphereCastNonAllocIgnoring(const Rigidbody* ignore, Vector3 o, float r, Vector3 d,
                                        std::span<RaycastHit> out, float max, int mask, QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    if (!w) return 0;
    HitList list;
    // A null ignore is allowed and goes in as id 0. The body is left out inside the world's query,
    // so its colliders don't use up places in the caller's span, as they would if they were
    // filtered after the copy.
    w->SphereCastAllInto(list.list, o, r, d, max, mask, q, ignore ? ignore->physicsId() : 0);
    return CopyHits(*w, list.list, out);
}
bool Physics::CapsuleCast(Vector3 p1, Vector3 p2, float r, Vector3 d, RaycastHit& hit, float max, int mask,
                          QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    if (!w) return false;
    RaycastHitInfo info;
    return One(*w, w->CapsuleCast(p1, p2, r, d, &info, max, mask, q), info, hit);
}
bool Physics::BoxCast(Vector3 c, Vector3 h, Vector3 d, RaycastHit& hit, Quaternion rot, float max, int mask,
                      QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    if (!w) return false;
    RaycastHitInfo info;
    // The world takes the rotation before the info pointer, while this method takes hit first and
    // then rot.
    return One(*w, w->BoxCast(c, h, d, rot, &info, max, mask, q), info, hit);
}

std::vector<Collider*> Physics::OverlapSphere(Vector3 p, float r, int mask, QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    return w ? ToColliders(*w, w->OverlapSphere(p, r, mask, q)) : std::vector<Collider*>{};
}
std::vector<Collider*> Physics::OverlapBox(Vector3 c, Vector3 h, Quaternion rot, int mask, QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    return w ? ToColliders(*w, w->OverlapBox(c, h, rot, mask, q)) : std::vector<Collider*>{};
}
std::vector<Collider*> Physics::OverlapCapsule(Vector3 a, Vector3 b, float r, int mask, QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    return w ? ToColliders(*w, w->OverlapCapsule(a, b, r, mask, q)) : std::vector<Collider*>{};
}
int Physics::OverlapSphereNonAlloc(Vector3 p, float r, std::span<Collider*> out, int mask, QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    if (!w) return 0;
    IdList list;
    w->OverlapSphereInto(list.list, p, r, mask, q);
    // The whole overlap is gathered before it is cut to the span, so a small span shortens the
    // result but not the search. A return equal to out.size() may mean that more colliders were
    // found.
    return CopyColliders(*w, list.list, out);
}
int Physics::OverlapBoxNonAlloc(Vector3 c, Vector3 h, std::span<Collider*> out, Quaternion rot, int mask,
                                QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    if (!w) return 0;
    IdList list;
    w->OverlapBoxInto(list.list, c, h, rot, mask, q);
    return CopyColliders(*w, list.list, out);
}
int Physics::OverlapCapsuleNonAlloc(Vector3 a, Vector3 b, float r, std::span<Collider*> out, int mask,
                                    QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    if (!w) return 0;
    IdList list;
    w->OverlapCapsuleInto(list.list, a, b, r, mask, q);
    return CopyColliders(*w, list.list, out);
}
bool Physics::CheckSphere(Vector3 p, float r, int mask, QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    return w && w->CheckSphere(p, r, mask, q);
}
bool Physics::CheckCapsule(Vector3 a, Vector3 b, float r, int mask, QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    return w && w->CheckCapsule(a, b, r, mask, q);
}
bool Physics::CheckBox(Vector3 c, Vector3 h, Quaternion rot, int mask, QueryTriggerInteraction q) {
    PhysicsWorld* w = QueryWorld();
    // The null test has to come first, as in the other Check calls: without a running world w is
    // not dereferenced and the answer is false, the same as for an empty place.
    return w && w->CheckBox(c, h, rot, mask, q);
}

}  // namespace kd
