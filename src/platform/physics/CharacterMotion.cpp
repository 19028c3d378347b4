// Character controllers of PhysicsWorld: our own collide-and-slide over convex sweeps of the
// capsule. A move runs in three passes (up by the step offset, along the ground, down again),
// checks that a step landed on walkable ground, then snaps down onto slopes and steps so that
// walking down them keeps the character on the floor. Standing on a body carries the
// controller with it.
#include <cmath>

#include "platform/base/Log.h"
#include "platform/physics/ControllerSweep.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/WorldImpl.h"

namespace kd {

using namespace physics_detail;

namespace {

// Upper bound on sweeps per pass; motion left after the fifth is dropped.
constexpr int kSlideIterations = 5;
// Gap kept in front of a surface, so that the next sweep does not start in contact with it.
constexpr float kContactOffset = 1e-3f;

// The defaults mean a free path: no hit and the full fraction 1. The collider is set whenever hit
// is true.
struct SweepHit {
    bool hit = false;
    float fraction = 1;
    Vector3 point;
    Vector3 normal;
    ColliderRec* collider = nullptr;
};

// A lone collider on a layer the controller does not meet, or one it ignores, is left out before
// the narrow phase: a body's own hit box stands inside its controller, and sweeping against it
// anyway costs a penetration solve on every sweep. Bodies of several colliders are still sorted
// out per shape in the result callbacks.
bool SkippedBeforeNarrowPhase(const WorldImpl& w, const ColliderRec& self, const btCollisionObject* o) {
    // False here means undecided, not accepted: the result callbacks still resolve the shape and
    // test its layer and ignore list.
    if (o->getUserIndex() != kObjCollider) return false;
    const auto* c = static_cast<const ColliderRec*>(o->getUserPointer());
    if (!c) return false;
    // Each bit of the mask stands for one layer: a collider on layer 3 is met only if bit 3 is
    // set.
    if (!((w.owner.LayerCollisionMask(self.layer) >> c->layer) & 1u)) return true;
    return self.ignoreCount > 0 && w.Ignored(self.id, c->id);
}

// Keeps the nearest hit that may stop the controller. A hit is turned down by returning
// m_closestHitFraction unchanged, so it cannot hide a valid one farther along.
struct ControllerSweep : btCollisionWorld::ConvexResultCallback {
    const WorldImpl& w;
    const ColliderRec& self;
    btVector3 dir;
    SweepHit best;

    ControllerSweep(const WorldImpl& world, const ColliderRec& s, btVector3 d) : w(world), self(s), dir(d) {}

    bool needsCollision(btBroadphaseProxy* p) const override {
        auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        if (o == self.object.get() || !o->hasContactResponse()) return false;
        return !SkippedBeforeNarrowPhase(w, self, o);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Surfaces we move away from (or along) do not stop us.
        if (n.dot(dir) >= -1e-5f) return m_closestHitFraction;
        // For compound shapes Bullet reports shape part -1 and puts the child's index in
        // m_triangleIndex. For other shapes that field is no child index, so child stays -1.
        int child = -1;
        if (r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1) child = r.m_localShapeInfo->m_triangleIndex;
        ColliderRec* c = w.Resolve(r.m_hitCollisionObject, child);
        if (!c || c->isTrigger) return m_closestHitFraction;
        if (!((w.owner.LayerCollisionMask(self.layer) >> c->layer) & 1u)) return m_closestHitFraction;
        if (self.ignoreCount > 0 && w.Ignored(self.id, c->id)) return m_closestHitFraction;
        // Lowered only after all the tests above have passed; from here on Bullet need only look
        // for nearer hits.
        m_closestHitFraction = r.m_hitFraction;
        best.hit = true;
        best.fraction = static_cast<float>(r.m_hitFraction);
        best.point = FromBt(r.m_hitPointLocal);
        best.normal = FromBt(n.normalized());
        best.collider = c;
        return r.m_hitFraction;
    }
};

// Finds the single deepest overlap of the probe and the push that undoes it. Pushes are not
// summed, so Depenetrate runs it again after each correction.
struct PenetrationCollector : btCollisionWorld::ContactResultCallback {
    const WorldImpl& w;
    const ColliderRec& self;
    const btCollisionObject* probe;
    bool movingOnly;
    Vector3 push;
    float deepest = 0;

    PenetrationCollector(const WorldImpl& world, const ColliderRec& s, const btCollisionObject* p, bool moving)
        : w(world), self(s), probe(p), movingOnly(moving) {}

    bool needsCollision(btBroadphaseProxy* p) const override {
        auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        if (o == self.object.get() || !o->hasContactResponse()) return false;
        if (SkippedBeforeNarrowPhase(w, self, o)) return false;
        // Our own moves never end inside static geometry.
        return !movingOnly || WorldImpl::MotionOf(o) != Motion::Fixed;
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int i0,
                             const btCollisionObjectWrapper* w1, int, int i1) override {
        // A negative distance is an overlap. Those of up to 1e-4 count as touching, the same
        // threshold at which Depenetrate stops.
        if (cp.getDistance() >= -1e-4f) return 0;
        // Bullet may hand over the pair in either order, so the side that is not the probe, and
        // its child index, are picked here.
        bool probeIsA = w0->getCollisionObject() == probe;
        const btCollisionObjectWrapper* other = probeIsA ? w1 : w0;
        ColliderRec* c = w.ResolveShape(other->getCollisionObject(), other->getCollisionShape(), probeIsA ? i1 : i0);
        if (!c || c->isTrigger) return 0;
        if (!((w.owner.LayerCollisionMask(self.layer) >> c->layer) & 1u)) return 0;
        if (self.ignoreCount > 0 && w.Ignored(self.id, c->id)) return 0;
        // The normal points from B to A; we want it pointing at the probe.
        Vector3 n = FromBt(cp.m_normalWorldOnB);
        if (!probeIsA) n = -n;
        float depth = -static_cast<float>(cp.getDistance());
        // Overlaps of 0.02 and 0.05 leave a push of 0.05 along the second normal, whichever is
        // reported first.
        if (depth > deepest) {
            deepest = depth;
            push = n * depth;
        }
        return 0;
    }
};

}  // namespace

namespace physics_detail {

namespace {

// Working state of one MoveController call. That function fills the members down to hits by
// position, so their order matters. The ground fields and flags describe the current try and are
// reset by its run lambda.
struct Mover {
    WorldImpl& w;
    QueryContext& q;
    ColliderRec& c;
    ControllerState& st;
    Vector3 motionDir;
    float motionLength;
    std::vector<ControllerHitInfo>* hits;
    uint32_t flags = kCollisionNone;
    // Smallest upward part a normal may have on walkable ground: the cosine of the slope limit,
    // about 0.707 for 45 degrees.
    float minWalkableY;
    bool groundHit = false;
    bool groundWalkable = false;
    ColliderRec* ground = nullptr;
    Vector3 horizontalDir;
    // World height of the highest edge that still counts as a step.
    float maxStepY = 0;

    // Half the straight part of the capsule: height 2 and radius 0.5 give 0.5. A capsule as short
    // as a sphere gives 0.
    float halfSegment() const { return std::max(0.0f, st.desc.height * 0.5f - st.desc.radius); }

    // Takes its size from sweepShape, whose radius includes the skin width, so sweeps stop that
    // much before the real capsule would.
    UprightCapsule Capsule(Vector3 from, Vector3 delta) const {
        UprightCapsule s;
        s.from = ToBt(from);
        s.delta = ToBt(delta);
        s.radius = st.sweepShape->getRadius();
        s.half = st.sweepShape->getHalfHeight();
        return s;
    }

    // What lies within reach of the capsule at centre, out to the given distances sideways, below
    // and above: every sweep of the move looks at this list (one that leaves it gathers again).
    void Gather(Vector3 centre, float sideways, float below, float above) const {
        const UprightCapsule s = Capsule(centre, {});
        const btVector3 extent(s.radius + sideways, s.half + s.radius, s.radius + sideways);
        // With a zero direction addSingleResult turns every hit away, so this object serves only
        // as a needsCollision filter.
        ControllerSweep filter(w, c, btVector3(0, 0, 0));
        GatherNearby(q, *w.world, s.from - extent - btVector3(0, below, 0), s.from + extent + btVector3(0, above, 0),
                     filter);
    }

    SweepHit Sweep(Vector3 from, Vector3 delta) const {
        btVector3 d = ToBt(delta);
        // Needs a delta that is not zero. Slide stops before its remainder gets that short, and
        // the snap is at least the smallest skin width long.
        ControllerSweep cb(w, c, d.normalized());
        SweepNearby(q, *w.world, st.sweepShape.get(), Capsule(from, delta), cb);
        return cb.best;
    }

    // Sorts a contact by its height against the straight part of the capsule, not by its normal.
    // With height 2, radius 0.5 and the centre at y 1, the ends lie at 0.5 and 1.5: a contact at
    // 0.3 is below, one at 1.0 is at the sides. A steep slope touched by the round bottom
    // therefore counts as below too.
    void Record(const SweepHit& h, Vector3 centre) {
        float bottom = centre.y - halfSegment();
        float top = centre.y + halfSegment();
        if (h.point.y <= bottom + 1e-3f)
            flags |= kCollisionBelow;
        else if (h.point.y >= top - 1e-3f)
            flags |= kCollisionAbove;
        else
            flags |= kCollisionSides;
        if (hits) {
            ControllerHitInfo info;
            info.collider = h.collider->id;
            info.point = h.point;
            info.normal = h.normal;
            info.moveDirection = motionDir;
            info.moveLength = motionLength;
            hits->push_back(info);
        }
    }

    bool Walkable(Vector3 n) const { return n.y >= minWalkableY - 1e-4f; }

    // The capsule meets the edge of a step with its round bottom, where the contact normal is
    // steep although the tread is flat. Looks at the surface just past the contact instead.
    bool StandsOn(const SweepHit& h, Vector3 centre) const {
        if (Walkable(h.normal)) return true;
        if (h.point.y > maxStepY) return false;  // an edge higher than a step
        Vector3 ahead = horizontalDir;
        // Without sideways motion there is no ahead, so the probe moves from the contact towards
        // the capsule's axis.
        if (ahead.sqrMagnitude() < 1e-8f) ahead = Vector3(centre.x - h.point.x, 0, centre.z - h.point.z).normalized();
        // The ray starts 0.05 above the contact and 0.01 past it and runs 0.1 down. For an edge at
        // y 0.3 it covers 0.35 to 0.25 and meets the tread behind the edge.
        btVector3 from = ToBt(h.point + Vector3::up() * 0.05f + ahead * 0.01f);
        btVector3 to = from - btVector3(0, 0.1f, 0);
        struct Probe : btCollisionWorld::ClosestRayResultCallback {
            const btCollisionObject* self;
            Probe(const btVector3& a, const btVector3& b, const btCollisionObject* s)
                : ClosestRayResultCallback(a, b), self(s) {}
            bool needsCollision(btBroadphaseProxy* p) const override {
                auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
                return o != self && o->hasContactResponse();
            }
        } probe(from, to, c.object.get());
        RayTest(q, *w.world, from, to, probe);
        // No surface under the ray means no tread, so the steep contact stands as it is.
        return probe.hasHit() && Walkable(FromBt(probe.m_hitNormalWorld.normalized()));
    }

    enum class Pass { Up, Side, Down };

    // Moves the centre by delta in sweep-and-slide rounds and returns where it ends. Each round
    // advances to the contact, records it, and bends the unused motion by the rule of the pass.
    // Only the Down pass sets the ground fields.
    Vector3 Slide(Vector3 pos, Vector3 delta, Pass pass) {
        Vector3 remaining = delta;
        for (int i = 0; i < kSlideIterations; ++i) {
            float len = remaining.magnitude();
            // Also keeps the division by len and the sweep's normalised direction well defined.
            if (len < 1e-5f) break;
            SweepHit h = Sweep(pos, remaining);
            if (!h.hit) {
                pos += remaining;
                break;
            }
            Vector3 dir = remaining / len;
            // A length of 1 with a hit at fraction 0.4 travels 0.399. A contact nearer than the
            // offset gives 0 rather than a move backwards.
            float travel = std::max(0.0f, len * h.fraction - kContactOffset);
            pos += dir * travel;
            Record(h, pos);
            // The share of motion beyond the contact, 0.6 in that example; the contact offset is
            // not handed back.
            Vector3 rest = remaining * (1.0f - h.fraction);
            if (pass == Pass::Down) {
                groundHit = true;
                ground = h.collider;
                if (StandsOn(h, pos)) {
                    groundWalkable = true;
                    break;  // standing
                }
                // A later round may overwrite this, so the last ground contact decides. If the
                // slide then runs free, the move still ends with groundHit set and groundWalkable
                // false.
                groundWalkable = false;
                // Too steep: slide down along it, never up.
                rest = Vector3::ProjectOnPlane(rest, h.normal);
                if (rest.y > 0) rest.y = 0;
            } else if (pass == Pass::Side) {
                Vector3 n = h.normal;
                if (!Walkable(n)) {
                    // Walls and steep slopes block sideways motion without lifting the character.
                    n.y = 0;
                    // With a 45 degree limit the normal (0.8, 0.6, 0) is too steep and becomes (1,
                    // 0, 0), so the slope acts as an upright wall.
                    n = n.normalized();
                    // A flat ceiling has no sideways part in its normal, which leaves no wall to
                    // slide along, so the pass ends here.
                    if (n.sqrMagnitude() < 1e-6f) break;
                }
                // On walkable ground the full normal is used, so the leftover motion may climb the
                // slope.
                rest = Vector3::ProjectOnPlane(rest, n);
                // An earlier walkable slope may have given the leftover a rise, which a steep
                // surface must not carry on.
                if (!Walkable(h.normal) && rest.y > 0) rest.y = 0;
            } else {
                rest = Vector3::ProjectOnPlane(rest, h.normal);
                // A ceiling may turn the motion sideways but must not push the character down
                // during the lift.
                if (rest.y < 0) rest.y = 0;
            }
            // Do not turn back against the original motion.
            if (Vector3::Dot(rest, delta) <= 0) break;
            remaining = rest;
        }
        return pos;
    }

    // Pushes the capsule out of what it overlaps before the passes start, up to four times, the
    // deepest overlap first. It measures with the widened sweep shape, so something inside the
    // skin width counts as an overlap.
    void Depenetrate(Vector3& pos) {
        ControllerScratch& k = *q.controller;
        btCollisionObject& probe = k.probe;
        probe.setCollisionShape(st.sweepShape.get());
        bool movingOnly = !st.fullRecover;
        // Used up by this one call. It is set when the controller was put somewhere without a
        // sweep or its shape changed, the cases in which it may stand inside fixed geometry.
        st.fullRecover = false;
        for (int i = 0; i < 4; ++i) {
            probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(pos)));
            PenetrationCollector cb(w, c, &probe, movingOnly);
            btVector3 mn, mx;
            probe.getCollisionShape()->getAabb(probe.getWorldTransform(), mn, mx);
            // The nearby list is complete only inside the gathered box. A push may carry the probe
            // out of it, and then the list is gathered again around the new place.
            if (mn.x() < k.gatheredMin.x() || mn.y() < k.gatheredMin.y() || mn.z() < k.gatheredMin.z() ||
                mx.x() > k.gatheredMax.x() || mx.y() > k.gatheredMax.y() || mx.z() > k.gatheredMax.z())
                Gather(pos, 0.5f, 0.5f, 0.5f);
            for (const btCollisionObject* o : k.nearby) {
                const btBroadphaseProxy* proxy = o->getBroadphaseHandle();
                // An object without a proxy is not in the broadphase. The others get a cheap box
                // test against the probe's present place, since the list covers the whole move.
                if (!proxy || proxy->m_aabbMin.x() > mx.x() || proxy->m_aabbMax.x() < mn.x() ||
                    proxy->m_aabbMin.y() > mx.y() || proxy->m_aabbMax.y() < mn.y() || proxy->m_aabbMin.z() > mx.z() ||
                    proxy->m_aabbMax.z() < mn.z())
                    continue;
                if (cb.needsCollision(const_cast<btBroadphaseProxy*>(proxy)))
                    ContactTestPair(q, *w.world, &probe, o, cb);
            }
            if (cb.deepest <= 1e-4f) break;
            // A depth of 0.05 moves the capsule 0.051, so that it ends clear of the surface and
            // not on it.
            pos += cb.push + cb.push.normalized() * kContactOffset;
        }
    }
};

}  // namespace

// Gathers what is near, pushes out of overlaps, runs the up, side and down passes, snaps to the
// floor, then stores the new state. With place false the collision object stays where it was and
// the caller must call PlaceController afterwards.
uint32_t WorldImpl::MoveController(QueryContext& q, ColliderRec& c, Vector3 motion, float dt,
                                   std::vector<ControllerHitInfo>* hits, bool place) {
    ControllerState& st = *c.controller;
    // The square is infinite or NaN if a component is, so one test covers all three. Position,
    // velocity and flags stay as they were.
    if (!std::isfinite(motion.sqrMagnitude())) {
        Log::Warning("physics: character controller move that is not a number ignored");
        return st.flags;
    }
    // Too short to move: the velocity becomes zero, while the flags and the grounded state of the
    // last move stay.
    if (motion.magnitude() < st.desc.minMoveDistance) {
        st.velocity = {};
        return st.flags;
    }
    Mover m{*this, q, c, st, motion.normalized(), motion.magnitude(), hits};
    m.minWalkableY = std::cos(st.desc.slopeLimit * Mathf::Deg2Rad);

    const Vector3 up = Vector3::up();
    // The stored position is the object's; the passes work on the capsule's centre, and the offset
    // is taken off again at the end.
    Vector3 start = st.position + st.desc.center;
    Vector3 pos = start;
    // The reach of the passes below as a walk goes: up by the step (and up a slope), along, down
    // by the fall and the snap. Pushes out of overlaps and slides off ceilings and steep ground
    // may reach further; their sweeps gather again.
    {
        const float lift = st.desc.stepOffset + st.desc.skinWidth;
        const float along = std::sqrt(motion.x * motion.x + motion.z * motion.z);
        constexpr float kRoom = 0.05f;
        // With a step of 0.3, a skin of 0.08 and motion (0.1, -0.05, 0), lift is 0.38: the list
        // reaches 0.15 sideways, 0.48 down and 0.53 up.
        m.Gather(start, along + kRoom, std::max(-motion.y, 0.0f) + lift + kRoom,
                 lift + std::max(motion.y, 0.0f) + along + kRoom);
    }
    if (c.inWorld) m.Depenetrate(pos);
    // Every try starts from this point, so a repeated run owes nothing to the one it replaces.
    Vector3 afterRecover = pos;

    float vertical = motion.y;
    Vector3 horizontal(motion.x, 0, motion.z);
    bool wasGrounded = st.grounded;
    m.horizontalDir = horizontal.normalized();
    // The height of the feet plus the step: centre at y 1, height 2 and a step of 0.3 give 0.301.
    m.maxStepY = afterRecover.y - st.desc.height * 0.5f + st.desc.stepOffset + 1e-3f;
    // The capsule floats a skin width above the ground, so a step of stepOffset needs that much more lift.
    float step = (horizontal.sqrMagnitude() > 1e-10f && wasGrounded) ? st.desc.stepOffset + st.desc.skinWidth : 0.0f;

    // One whole try at the move. It clears flags, ground and hits first, so a try that is thrown
    // away leaves no contacts in the result.
    auto run = [&](float stepOffset) {
        m.flags = kCollisionNone;
        m.groundHit = m.groundWalkable = false;
        m.ground = nullptr;
        if (hits) hits->clear();
        Vector3 p = afterRecover;
        float upMove = stepOffset + std::max(vertical, 0.0f);
        float y0 = p.y;
        if (upMove > 0) p = m.Slide(p, up * upMove, Mover::Pass::Up);
        // The part of the rise owed to the step, which the down pass gives back. A step of 0.38
        // under a ceiling 0.2 up yields 0.2. With an upward motion of 0.1 and free space the rise
        // is 0.48, of which 0.38 is returned, so the 0.1 remains.
        float stepUsed = std::min(stepOffset, std::max(0.0f, p.y - y0));
        p = m.Slide(p, horizontal, Mover::Pass::Side);
        float downMove = stepUsed + std::max(-vertical, 0.0f);
        if (downMove > 0) p = m.Slide(p, -up * downMove, Mover::Pass::Down);
        return p;
    };

    pos = run(step);
    // A step that lands on ground too steep to stand on, higher than we were, is not a step.
    if (step > 0 && m.groundHit && !m.groundWalkable && pos.y > afterRecover.y + 1e-3f) pos = run(0.0f);
    // With no ground met, the height gained came from the motion itself or from a slope in the
    // side pass, not from a step, so the move is run again without the lift.
    if (step > 0 && !m.groundHit && vertical >= 0 && pos.y > afterRecover.y + 1e-3f) pos = run(0.0f);

    // Keep to the floor when walking down slopes and steps.
    if (wasGrounded && vertical <= 0 && !(m.flags & kCollisionBelow)) {
        // Reaches as far as the step lift does. If nothing lies within it, the position stays and
        // the character leaves the ground.
        float snap = st.desc.stepOffset + st.desc.skinWidth;
        SweepHit h = m.Sweep(pos, -up * snap);
        if (h.hit) {
            // A snap of 0.38 hitting at fraction 0.5 lowers the capsule by 0.189, short of the
            // floor by the contact offset.
            pos += -up * std::max(0.0f, snap * h.fraction - kContactOffset);
            m.Record(h, pos);
            m.groundHit = true;
            m.groundWalkable = m.StandsOn(h, pos);
            m.ground = h.collider;
        }
    }

    Vector3 newPosition = pos - st.desc.center;
    // Comes from the distance really covered, pushes and snap included, not from the motion asked
    // for. A dt of zero gives zero velocity.
    st.velocity = dt > 0 ? (newPosition - st.position) / dt : Vector3{};
    st.position = newPosition;
    st.flags = m.flags;
    // Rests on the contact's height alone, so steep ground under the round bottom counts as
    // grounded too.
    st.grounded = (m.flags & kCollisionBelow) != 0;
    st.groundBody = 0;
    if (st.grounded && m.ground && m.ground->body) {
        BodyRec& b = *m.ground->body;
        st.groundBody = b.id;
        st.groundRotation = b.Rotation();
        // The controller's place in the body's own frame. CarryControllers turns it back into
        // world space once the body has moved.
        st.groundLocalPoint = Quaternion::Inverse(st.groundRotation) * (st.position - b.Position());
    }
    if (place) PlaceController(c);
    return st.flags;
}

// Brings the collision object and its broadphase box to the stored position, so that later sweeps
// by others meet the controller there.
void WorldImpl::PlaceController(ColliderRec& c) {
    if (!c.inWorld) return;
    c.object->setWorldTransform(ColliderWorldTransform(c));
    world->updateSingleAabb(c.object.get());
}

void WorldImpl::CarryControllers() {
    for (ColliderRec* c : controllerList) {
        ControllerState& st = *c->controller;
        if (!st.groundBody) continue;
        BodyRec* b = body(st.groundBody);
        // The body is gone or out of the world, so the link is cut and the controller stays where
        // it is.
        if (!b || !b->inWorld) {
            st.groundBody = 0;
            continue;
        }
        // A platform that moved by 2 along x carries the controller by 2; one that turned swings
        // it around the platform's origin.
        Vector3 carried = b->Position() + b->Rotation() * st.groundLocalPoint;
        // Compares squares, so shifts of less than 1e-6 units are left alone.
        if ((carried - st.position).sqrMagnitude() < 1e-12f) continue;
        st.position = carried;
        // Carrying makes no sweep and may end inside a wall, so the next move checks fixed
        // geometry as well.
        st.fullRecover = true;
        if (c->inWorld) {
            c->object->setWorldTransform(ColliderWorldTransform(*c));
            world->updateSingleAabb(c->object.get());
        }
    }
}

}  // namespace physics_detail

// ---- public ------------------------------------------------------------------------------------

namespace {
void FixControllerDesc(ControllerDesc& d) {
    // Written as a negated test so that NaN, for which every comparison is false, is replaced too.
    if (!(d.radius > 0) || !std::isfinite(d.radius)) d.radius = 0.5f;
    if (!std::isfinite(d.height)) d.height = 2.0f;
    // Must follow the radius fix: radius 0.5 with height 0.6 becomes height 1, so the straight
    // part of the capsule is never negative.
    d.height = std::max(d.height, 2 * d.radius);
    d.slopeLimit = Mathf::Clamp(std::isfinite(d.slopeLimit) ? d.slopeLimit : 45.0f, 0.0f, 180.0f);
    d.stepOffset = std::isfinite(d.stepOffset) ? Mathf::Clamp(d.stepOffset, 0.0f, d.height) : 0.3f;
    // The skin stays above zero, which also gives the floor snap a length when the step offset is
    // 0.
    d.skinWidth = std::isfinite(d.skinWidth) ? std::max(d.skinWidth, 1e-4f) : 0.08f;
    d.minMoveDistance = std::isfinite(d.minMoveDistance) ? std::max(d.minMoveDistance, 0.0f) : 0.001f;
    d.layer = Mathf::Clamp(d.layer, 0, PhysicsWorld::kLayerCount - 1);
}

void BuildControllerShapes(ColliderRec& c) {
    ControllerState& st = *c.controller;
    const ControllerDesc& d = st.desc;
    // Bullet's capsule height leaves out the round ends: height 2 and radius 0.5 give 1.
    float cyl = d.height - 2 * d.radius;
    c.shape = ShapeDesc::Capsule(d.radius, d.height, d.center);
    c.btShape = std::make_unique<btCapsuleShape>(d.radius, cyl);
    c.btShape->setUserPointer(&c);
    // Only the radius grows, which widens the capsule and lengthens it at both ends: with a skin
    // of 0.08, height 2 becomes 2.16.
    st.sweepShape = std::make_unique<btCapsuleShape>(d.radius + d.skinWidth, cyl);
}
}  // namespace

ColliderId PhysicsWorld::CreateController(const ControllerDesc& desc) {
    auto rec = std::make_unique<ColliderRec>();
    ColliderRec& c = *rec;
    c.id = impl_->nextId++;
    c.controller = std::make_unique<ControllerState>();
    c.controller->desc = desc;
    FixControllerDesc(c.controller->desc);
    c.controller->position = desc.position;
    // Read from the corrected desc, not the caller's, so that it is a valid layer for the mask
    // shifts.
    c.layer = c.controller->desc.layer;
    c.user = desc.user;
    BuildControllerShapes(c);
    c.object = std::make_unique<btCollisionObject>();
    c.object->setCollisionShape(c.btShape.get());
    c.object->setUserIndex(kObjCollider);
    c.object->setUserPointer(&c);
    c.object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
    c.object->forceActivationState(DISABLE_DEACTIVATION);
    // Only the owning pointer moves. The record stays in place on the heap, so c and the pointers
    // to it held by the shape and the object remain good.
    impl_->colliders[c.id] = std::move(rec);
    impl_->controllerList.push_back(&c);
    impl_->AddColliderObject(c);
    return c.id;
}

void PhysicsWorld::SetControllerShape(ColliderId id, float radius, float height, Vector3 center) {
    ColliderRec* c = impl_->collider(id);
    if (!c || !c->controller) return;
    ControllerDesc& d = c->controller->desc;
    d.radius = radius;
    d.height = height;
    d.center = center;
    FixControllerDesc(d);
    bool was = c->inWorld;
    // Taken out of the world first, because BuildControllerShapes frees the shape the object still
    // points to; the new one is set before it goes back in.
    impl_->RemoveColliderObject(*c);
    BuildControllerShapes(*c);
    c->controller->fullRecover = true;
    c->object->setCollisionShape(c->btShape.get());
    if (was) impl_->AddColliderObject(*c);
}

void PhysicsWorld::SetControllerSettings(ColliderId id, float slopeLimit, float stepOffset, float skinWidth,
                                         float minMoveDistance) {
    ColliderRec* c = impl_->collider(id);
    if (!c || !c->controller) return;
    ControllerDesc& d = c->controller->desc;
    d.slopeLimit = slopeLimit;
    d.stepOffset = stepOffset;
    d.skinWidth = skinWidth;
    d.minMoveDistance = minMoveDistance;
    FixControllerDesc(d);
    // Of these settings only the skin width affects a shape, and only the sweep shape, so the
    // object can stay in the world.
    c->controller->sweepShape = std::make_unique<btCapsuleShape>(d.radius + d.skinWidth, d.height - 2 * d.radius);
    // A wider skin may now overlap fixed geometry that the last move stopped short of.
    c->controller->fullRecover = true;
}

const ControllerDesc& PhysicsWorld::controllerDesc(ColliderId id) const {
    // An unknown id gives a reference to shared default settings, so callers always get a valid
    // object.
    static const ControllerDesc none;
    ColliderRec* c = impl_->collider(id);
    return c && c->controller ? c->controller->desc : none;
}

uint32_t PhysicsWorld::MoveController(ColliderId id, Vector3 motion, float dt, std::vector<ControllerHitInfo>* hits) {
    ColliderRec* c = impl_->collider(id);
    if (!c || !c->controller) return kCollisionNone;
    // Cleared before the world's own early returns, so a move that is ignored leaves no contacts
    // from an earlier call.
    if (hits) hits->clear();
    return impl_->MoveController(*impl_->contexts[0], *c, motion, dt, hits);
}

// Works in three phases: moves are checked on the calling thread, run in parallel, then placed on
// the calling thread. Collision objects stay put during the middle phase, so each controller meets
// the others where they stood before the batch. Moves that run together must not share a hits
// vector.
void PhysicsWorld::MoveControllers(std::span<ControllerMove> moves) {
    WorldImpl& w = *impl_;
    // Checked first, on this thread: which moves run (a controller moves once per batch).
    w.batchMovers.assign(moves.size(), nullptr);
    for (size_t i = 0; i < moves.size(); ++i) {
        ControllerMove& m = moves[i];
        ColliderRec* c = w.collider(m.id);
        if (m.hits) m.hits->clear();
        // A move that does not run reports the flags of the controller's last move, or none for an
        // unknown id.
        m.flags = c && c->controller ? c->controller->flags : kCollisionNone;
        if (!c || !c->controller) continue;
        if (c->controller->inBatch) {
            Log::Warning("physics: controller {} moved twice in one batch; the second move is ignored", m.id);
            continue;
        }
        // Keeps two workers from writing the same controller state; cleared again once the batch
        // is placed.
        c->controller->inBatch = true;
        w.batchMovers[i] = c;
    }
    auto job = [&](int i, int worker) {
        ColliderRec* c = w.batchMovers[static_cast<size_t>(i)];
        if (!c) return;
        ControllerMove& m = moves[static_cast<size_t>(i)];
        // Each worker has its own query context, because the gathered list and the probe are
        // overwritten during a move. Passing false keeps the shared broadphase unchanged while
        // others read it.
        m.flags = w.MoveController(*w.contexts[static_cast<size_t>(worker)], *c, m.motion, m.dt, m.hits, false);
    };
    w.pool->For(static_cast<int>(moves.size()), job);
    for (ColliderRec* c : w.batchMovers)
        if (c) {
            c->controller->inBatch = false;
            // Updating the broadphase boxes waits until the pool's loop has returned and no sweep
            // is running.
            w.PlaceController(*c);
        }
}

// Puts the controller there without a sweep. A position that is not finite is ignored; velocity,
// flags and the grounded state stay those of the last move.
void PhysicsWorld::SetControllerPosition(ColliderId id, Vector3 position) {
    ColliderRec* c = impl_->collider(id);
    if (!c || !c->controller || !std::isfinite(position.sqrMagnitude())) return;
    c->controller->position = position;
    // Otherwise CarryControllers would pull the controller back to its old spot on that body.
    c->controller->groundBody = 0;
    c->controller->fullRecover = true;
    c->object->setWorldTransform(impl_->ColliderWorldTransform(*c));
    if (c->inWorld) impl_->world->updateSingleAabb(c->object.get());
}

Vector3 PhysicsWorld::controllerPosition(ColliderId id) const {
    ColliderRec* c = impl_->collider(id);
    return c && c->controller ? c->controller->position : Vector3{};
}
// The result of the last move that ran; setting a position does not refresh it.
bool PhysicsWorld::controllerGrounded(ColliderId id) const {
    ColliderRec* c = impl_->collider(id);
    return c && c->controller && c->controller->grounded;
}
uint32_t PhysicsWorld::controllerFlags(ColliderId id) const {
    ColliderRec* c = impl_->collider(id);
    return c && c->controller ? c->controller->flags : 0u;
}
Vector3 PhysicsWorld::controllerVelocity(ColliderId id) const {
    ColliderRec* c = impl_->collider(id);
    return c && c->controller ? c->controller->velocity : Vector3{};
}

}  // namespace kd
