// Wheels of PhysicsWorld: our own model, not Bullet's raycast vehicle.
//
// Each step a sphere the size of the wheel is swept down the suspension, skipping the
// vehicle's own colliders. The ground it finds is kept as a plane for the step, and the wheel
// forces are applied in sub-steps against the body's current velocity: the spring and damper
// push along the suspension; the drive force is torque over radius; the brake and the
// sideways grip remove velocity at the contact like a solver would, each limited by the
// friction curve times this wheel's own load.
#include <algorithm>
#include <cmath>

#include "platform/base/Log.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/SphereSweep.h"
#include "platform/physics/WorldImpl.h"

namespace kd {

using namespace physics_detail;

float WheelFrictionCurve::Evaluate(float slip) const {
    float s = std::fabs(slip);
    if (!std::isfinite(s)) return asymptoteValue * stiffness;
    float value;
    if (extremumSlip <= 0) {
        value = s > 0 ? extremumValue : 0.0f;
    } else if (s <= extremumSlip) {
        float t = s / extremumSlip;
        value = extremumValue * (1.5f * t - 0.5f * t * t * t);
    } else if (asymptoteSlip <= extremumSlip || s >= asymptoteSlip) {
        value = asymptoteValue;
    } else {
        float u = (s - extremumSlip) / (asymptoteSlip - extremumSlip);
        value = extremumValue + (asymptoteValue - extremumValue) * (3 * u * u - 2 * u * u * u);
    }
    return value * stiffness;
}

namespace {

struct WheelSweep : btCollisionWorld::ConvexResultCallback {
    const WorldImpl& w;
    const BodyRec& vehicle;
    float fraction = 1;
    Vector3 point, normal;
    const btCollisionObject* object = nullptr;
    ColliderRec* collider = nullptr;

    WheelSweep(const WorldImpl& world, const BodyRec& b) : w(world), vehicle(b) {}

    // Static meshes are swept here exactly, the rest by Bullet.
    btVector3 from, to;
    btScalar radius = 0;
    mutable MeshSphereSweep mesh;
    mutable const btCollisionObject* meshObject = nullptr;

    bool needsCollision(btBroadphaseProxy* p) const override {
        auto* o = static_cast<const btCollisionObject*>(p->m_clientObject);
        if (o == vehicle.rb.get() || !o->hasContactResponse()) return false;
        if (WorldImpl::MotionOf(o) == Motion::Controller) return false;
        int layer = o->getUserIndex() == kObjBody ? static_cast<const BodyRec*>(o->getUserPointer())->desc.layer
                                                  : static_cast<const ColliderRec*>(o->getUserPointer())->layer;
        if (!((w.owner.LayerCollisionMask(vehicle.desc.layer) >> layer) & 1u)) return false;
        if (o->getUserIndex() == kObjCollider &&
            o->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE) {
            bool before = mesh.hit;
            btScalar f = mesh.fraction;
            mesh.Run(*o, from, to, radius);
            if (mesh.hit && (!before || mesh.fraction < f)) meshObject = o;
            return false;
        }
        return true;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        int child = -1;
        if (r.m_localShapeInfo && r.m_localShapeInfo->m_shapePart == -1) child = r.m_localShapeInfo->m_triangleIndex;
        m_closestHitFraction = r.m_hitFraction;
        fraction = static_cast<float>(r.m_hitFraction);
        point = FromBt(r.m_hitPointLocal);
        normal = FromBt(n.normalized());
        object = r.m_hitCollisionObject;
        collider = w.Resolve(object, child);
        return r.m_hitFraction;
    }
};

// Mass the body shows at a point when pushed along dir (with its rotation).
float EffectiveMass(const btRigidBody& rb, const btVector3& rel, const btVector3& dir) {
    btVector3 rn = rel.cross(dir);
    btScalar inv = rb.getInvMass() + dir.dot((rb.getInvInertiaTensorWorld() * rn).cross(rel));
    return inv > 1e-9f ? static_cast<float>(1.0 / inv) : 0.0f;
}

}  // namespace

namespace physics_detail {

// One sphere cast per wheel, into the body's own slots: reads the world only, so the vehicles
// of a step are swept in parallel.
void WorldImpl::SweepWheels(QueryContext& q, BodyRec& b) const {
    const Vector3 bodyPos = b.Position();
    const Quaternion bodyRot = b.Rotation();
    const Vector3 up = bodyRot * Vector3::up();
    // Where wheel i's sphere starts and ends.
    auto path = [&](const WheelDesc& d, btVector3& from, btVector3& to) {
        Vector3 anchor = bodyPos + bodyRot * d.localPosition;
        from = ToBt(anchor + up * d.radius);
        to = ToBt(anchor - up * d.suspensionDistance);
    };
    // One walk of the broadphase for all the wheels: the box round every wheel's path.
    btVector3 mn(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), mx = -mn;
    bool any = false;
    for (const WheelRec* wh : b.wheels) {
        if (!wh->enabled) continue;
        btVector3 from, to;
        path(wh->desc, from, to);
        // A little more than the sphere all round, so that rounding never leaves out a touch.
        const btVector3 r(wh->desc.radius + 0.05f, wh->desc.radius + 0.05f, wh->desc.radius + 0.05f);
        mn.setMin(from - r);
        mn.setMin(to - r);
        mx.setMax(from + r);
        mx.setMax(to + r);
        any = true;
    }
    if (any) GatherLeaves(q, *world, mn, mx);
    for (size_t i = 0; i < b.wheels.size(); ++i) {
        WheelGround& ground = b.wheelGround[i];
        ground = {};
        const WheelRec& wh = *b.wheels[i];
        if (!wh.enabled) continue;
        const WheelDesc& d = wh.desc;
        float len = d.suspensionDistance + d.radius;
        btSphereShape sphere(d.radius);
        btTransform from(btQuaternion::getIdentity()), to(btQuaternion::getIdentity());
        path(d, from.getOrigin(), to.getOrigin());
        WheelSweep cb(*this, b);
        cb.from = from.getOrigin();
        cb.to = to.getOrigin();
        cb.radius = d.radius;
        SweepGathered(q, &sphere, from, to, cb);
        if (cb.meshObject && (!cb.object || cb.mesh.fraction < cb.fraction)) {
            cb.object = cb.meshObject;
            cb.fraction = static_cast<float>(cb.mesh.fraction);
            cb.point = FromBt(cb.mesh.point);
            cb.normal = FromBt(cb.mesh.normal);
            cb.collider = static_cast<ColliderRec*>(cb.meshObject->getUserPointer());
        }
        if (cb.object && cb.collider) {
            float dist = cb.fraction * len - d.radius;
            if (dist <= d.suspensionDistance + 1e-4f) ground = {true, cb.point, cb.normal, cb.object, cb.collider};
        }
    }
}

void WorldImpl::StepWheels(float dt) {
    // A vehicle asleep keeps the ground its wheels last found and costs nothing; a motor
    // torque on any wheel wakes it.
    sweepingVehicles.clear();
    for (BodyRec* b : vehicleList) {
        if (!b->inWorld || b->desc.type != BodyType::Dynamic) continue;
        bool driven = false;
        for (const WheelRec* wh : b->wheels) driven |= wh->enabled && wh->motorTorque != 0;
        if (driven) b->rb->activate(true);
        if (!b->rb->isActive()) continue;
        size_t n = b->wheels.size();
        b->wheelGround.resize(n);
        b->wheelLoad.assign(n, 0.0f);
        b->wheelApplied.resize(n);
        b->wheelFirst.resize(n);
        b->wheelAppliedAt.resize(n);
        sweepingVehicles.push_back(b);
    }
    auto sweep = [this](int i, int worker) {
        SweepWheels(*contexts[static_cast<size_t>(worker)], *sweepingVehicles[static_cast<size_t>(i)]);
    };
    pool->For(static_cast<int>(sweepingVehicles.size()), sweep);

    for (BodyRec* b : sweepingVehicles) {
        btRigidBody& rb = *b->rb;
        const Vector3 bodyPos = b->Position();
        const Quaternion bodyRot = b->Rotation();
        const Vector3 up = bodyRot * Vector3::up();
        const std::vector<WheelGround>& planes = b->wheelGround;
        std::vector<float>& loadSum = b->wheelLoad;
        std::vector<Vector3>& applied = b->wheelApplied;
        std::vector<Vector3>& first = b->wheelFirst;
        std::vector<btVector3>& appliedAt = b->wheelAppliedAt;

        float speed = static_cast<float>(rb.getLinearVelocity().length());
        int steps = std::max(1, speed < b->substepThreshold ? b->substepsBelow : b->substepsAbove);
        float h = dt / static_cast<float>(steps);

        for (WheelRec* whp : b->wheels) {
            whp->grounded = false;
            whp->hit = {};
        }

        for (int s = 0; s < steps; ++s) {
            float tAhead = h * static_cast<float>(s);
            // Two sequential passes over the wheels in opposite orders from the same velocity,
            // averaged, so that no wheel's order turns the car.
            std::fill(applied.begin(), applied.end(), Vector3{});
            std::fill(appliedAt.begin(), appliedAt.end(), btVector3(0, 0, 0));
            auto solve = [&](size_t i, bool commit) {
                WheelRec& wh = *b->wheels[i];
                if (!wh.enabled) return;
                const WheelDesc& d = wh.desc;
                const WheelGround& gp = planes[i];
                Vector3 anchor0 = bodyPos + bodyRot * d.localPosition;
                btVector3 relAnchor = ToBt(anchor0) - rb.getCenterOfMassPosition();
                Vector3 vAnchor = FromBt(rb.getVelocityInLocalPoint(relAnchor));
                Vector3 anchor = anchor0 + vAnchor * tAhead;
                float inertia = std::max(0.05f, 0.5f * d.mass * d.radius * d.radius);

                if (!gp.hit) {
                    if (!commit) return;
                    wh.compression = 0;
                    wh.lastCompression = 0;
                    // A free wheel spins up under the motor and is stopped by the brake.
                    wh.angularVelocity += wh.motorTorque / inertia * h;
                    float brakeDw = wh.brakeTorque / inertia * h;
                    if (std::fabs(wh.angularVelocity) <= brakeDw)
                        wh.angularVelocity = 0;
                    else
                        wh.angularVelocity -= Mathf::Sign(wh.angularVelocity) * brakeDw;
                    return;
                }
                Vector3 n = gp.normal;
                float upDotN = Vector3::Dot(up, n);
                if (upDotN < 0.1f) return;  // the ground is a wall to this wheel
                // Extension of the suspension at which the wheel sphere rests on the plane.
                float ext = (Vector3::Dot(anchor - gp.point, n) - d.radius) / upDotN;
                if (ext > d.suspensionDistance) return;
                if (commit) wh.grounded = true;

                float restExt = Mathf::Clamp01(d.targetPosition) * d.suspensionDistance;
                // Speed of the ground point under the wheel.
                Vector3 groundVel;
                const btRigidBody* groundBody = btRigidBody::upcast(gp.object);
                if (groundBody && !groundBody->isStaticObject())
                    groundVel = FromBt(
                        groundBody->getVelocityInLocalPoint(ToBt(gp.point) - groundBody->getCenterOfMassPosition()));
                Vector3 contact = anchor - up * ext - n * d.radius;
                btVector3 rel = ToBt(contact) - rb.getCenterOfMassPosition();
                Vector3 vContact = FromBt(rb.getVelocityInLocalPoint(rel)) - groundVel;
                float compressSpeed = -Vector3::Dot(FromBt(rb.getVelocityInLocalPoint(relAnchor)) - groundVel, up);
                float springF = d.spring * (restExt - ext) + d.damper * compressSpeed;
                if (ext < 0) springF += d.spring * 10.0f * (-ext);  // bump stop
                float load = std::max(0.0f, springF);
                Vector3 appPoint = anchor - up * (ext + d.radius - d.forceAppPointDistance);
                btVector3 relApp = ToBt(appPoint) - rb.getCenterOfMassPosition();
                rb.applyImpulse(ToBt(up * (load * h)), relApp);
                applied[i] += up * (load * h);
                appliedAt[i] = relApp;

                // Tyre frame on the ground.
                Quaternion steer = Quaternion::AngleAxis(wh.steerAngle, Vector3::up());
                Vector3 fwd = Vector3::ProjectOnPlane(bodyRot * (steer * Vector3::forward()), n).normalized();
                Vector3 side = Vector3::Cross(n, fwd).normalized();
                vContact = FromBt(rb.getVelocityInLocalPoint(rel)) - groundVel;
                float vLong = Vector3::Dot(vContact, fwd);
                float vLat = Vector3::Dot(vContact, side);

                // Forward: drive, then brake, within the grip this wheel's load gives.
                float gripF = d.forwardFriction.extremumValue * d.forwardFriction.stiffness * load;
                float drive = wh.motorTorque / d.radius;
                float fx = drive;
                float fwdSlip = 0;
                bool spinning = false;
                if (std::fabs(fx) > gripF) {
                    // More torque than grip spins the wheel up; the tyre pushes with its peak grip
                    // until the wheel has spun up past the curve's peak slip, then with what the
                    // curve gives at that slip (down to the slide's). A torque just over the grip,
                    // or a load that dips for a moment, so costs nothing; a big excess spins.
                    float spinSlip =
                        std::fabs(wh.angularVelocity * d.radius - vLong) / std::max(std::fabs(vLong), 1.0f);
                    float slip = std::max(spinSlip, d.forwardFriction.extremumSlip);
                    fx = Mathf::Sign(drive) * d.forwardFriction.Evaluate(slip) * load;
                    fwdSlip = Mathf::Sign(drive) * slip;
                    spinning = true;
                } else if (gripF > 0) {
                    fwdSlip = d.forwardFriction.extremumSlip * fx / gripF;
                }
                float mLong = EffectiveMass(rb, rel, ToBt(fwd));
                float brakeMax = wh.brakeTorque / d.radius * h;
                float impulseX = fx * h;
                if (brakeMax > 0) {
                    float gripImpulse = gripF * h;
                    float cap = std::min(brakeMax, gripImpulse);
                    float stop = -(vLong * mLong + impulseX);
                    float brakeImpulse = Mathf::Clamp(stop, -cap, cap);
                    if (brakeMax > gripImpulse && std::fabs(stop) > gripImpulse) {
                        // Locked wheel: slides on the curve's asymptote.
                        brakeImpulse = Mathf::Sign(stop) * d.forwardFriction.asymptoteValue *
                                       d.forwardFriction.stiffness * load * h;
                        fwdSlip = -Mathf::Sign(vLong) * d.forwardFriction.asymptoteSlip;
                    }
                    impulseX += brakeImpulse;
                }

                // Sideways: remove the slide up to what the curve gives at this slip angle.
                float slipAngle = std::atan2(vLat, std::max(std::fabs(vLong), 0.5f));
                float mLat = EffectiveMass(rb, rel, ToBt(side));
                // Grips up to the curve's peak; past it the tyre slides with what the curve gives.
                float latNeed = -vLat * mLat;
                float latPeak = d.sidewaysFriction.extremumValue * d.sidewaysFriction.stiffness * load * h;
                float latMax =
                    std::fabs(latNeed) <= latPeak ? latPeak : d.sidewaysFriction.Evaluate(slipAngle) * load * h;
                float impulseY = Mathf::Clamp(latNeed, -latMax, latMax);

                btVector3 impulse = ToBt(fwd * impulseX + side * impulseY);
                rb.applyImpulse(impulse, relApp);
                applied[i] += FromBt(impulse);
                if (!commit) return;
                if (groundBody && !groundBody->isStaticOrKinematicObject())
                    const_cast<btRigidBody*>(groundBody)
                        ->applyImpulse(-impulse - ToBt(up * (load * h)),
                                       ToBt(contact) - groundBody->getCenterOfMassPosition());

                // Wheel spin follows the ground unless it spins or locks.
                float vAfter = Vector3::Dot(FromBt(rb.getVelocityInLocalPoint(rel)) - groundVel, fwd);
                if (spinning)
                    wh.angularVelocity += (wh.motorTorque - fx * d.radius) / inertia * h;
                else if (brakeMax > 0 && fwdSlip != 0 && std::fabs(fwdSlip) >= d.forwardFriction.asymptoteSlip)
                    wh.angularVelocity = 0;
                else
                    wh.angularVelocity = vAfter / d.radius;

                loadSum[i] += load;
                wh.compression = d.suspensionDistance - Mathf::Clamp(ext, 0.0f, d.suspensionDistance);
                WheelHitInfo& hit = wh.hit;
                hit.point = contact;
                hit.normal = n;
                hit.forwardDir = fwd;
                hit.sidewaysDir = side;
                hit.forwardSlip = fwdSlip;
                hit.sidewaysSlip = slipAngle;
                hit.collider = gp.collider ? gp.collider->id : 0;
            };
            const btVector3 v0 = rb.getLinearVelocity(), w0 = rb.getAngularVelocity();
            for (size_t k = 0; k < b->wheels.size(); ++k) solve(k, false);
            first = applied;
            std::fill(applied.begin(), applied.end(), Vector3{});
            rb.setLinearVelocity(v0);
            rb.setAngularVelocity(w0);
            for (size_t k = b->wheels.size(); k-- > 0;) solve(k, true);
            rb.setLinearVelocity(v0);
            rb.setAngularVelocity(w0);
            for (size_t i = 0; i < b->wheels.size(); ++i)
                if (appliedAt[i] != btVector3(0, 0, 0) || applied[i].sqrMagnitude() > 0)
                    rb.applyImpulse(ToBt((first[i] + applied[i]) * 0.5f), appliedAt[i]);
        }
        for (size_t i = 0; i < b->wheels.size(); ++i) {
            WheelRec& wh = *b->wheels[i];
            if (wh.grounded) wh.hit.force = loadSum[i] / static_cast<float>(steps);
            wh.rotationAngle = std::fmod(wh.rotationAngle + wh.angularVelocity * dt, 2 * Mathf::PI);
        }
    }
}

}  // namespace physics_detail

// ---- public ------------------------------------------------------------------------------------

namespace {
void FixWheelDesc(WheelDesc& d) {
    auto pos = [](float v, float fallback) { return std::isfinite(v) && v > 0 ? v : fallback; };
    auto nonneg = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
    d.radius = pos(d.radius, 0.5f);
    d.mass = pos(d.mass, 20.0f);
    d.suspensionDistance = nonneg(d.suspensionDistance);
    d.spring = nonneg(d.spring);
    d.damper = nonneg(d.damper);
    d.targetPosition = std::isfinite(d.targetPosition) ? Mathf::Clamp01(d.targetPosition) : 0.5f;
}
}  // namespace

WheelId PhysicsWorld::CreateWheel(BodyId bodyId, const WheelDesc& desc) {
    BodyRec* b = impl_->body(bodyId);
    if (!b) {
        Log::Error("physics: wheel for a body that does not exist");
        return 0;
    }
    auto rec = std::make_unique<WheelRec>();
    rec->id = impl_->nextId++;
    rec->body = b;
    rec->desc = desc;
    FixWheelDesc(rec->desc);
    WheelRec& w = *rec;
    impl_->wheels[w.id] = std::move(rec);
    b->wheels.push_back(&w);
    // The wheel step's working space is sized with the wheels, so no step allocates.
    const size_t n = b->wheels.size();
    b->wheelGround.resize(n);
    b->wheelLoad.resize(n);
    b->wheelApplied.resize(n);
    b->wheelFirst.resize(n);
    b->wheelAppliedAt.resize(n);
    if (std::find(impl_->vehicleList.begin(), impl_->vehicleList.end(), b) == impl_->vehicleList.end()) {
        impl_->vehicleList.push_back(b);
        impl_->sweepingVehicles.reserve(impl_->vehicleList.size());
    }
    return w.id;
}

void PhysicsWorld::DestroyWheel(WheelId id) {
    WheelRec* w = impl_->wheel(id);
    if (!w) return;
    BodyRec* b = w->body;
    std::erase(b->wheels, w);
    if (b->wheels.empty()) std::erase(impl_->vehicleList, b);
    impl_->wheels.erase(id);
}

WheelDesc& PhysicsWorld::wheelDesc(WheelId id) {
    static WheelDesc none;
    WheelRec* w = impl_->wheel(id);
    return w ? w->desc : none;
}
const WheelDesc& PhysicsWorld::wheelDesc(WheelId id) const {
    static const WheelDesc none;
    WheelRec* w = impl_->wheel(id);
    return w ? w->desc : none;
}
bool PhysicsWorld::IsValidWheel(WheelId id) const { return impl_->wheel(id) != nullptr; }
BodyId PhysicsWorld::wheelBody(WheelId id) const {
    WheelRec* w = impl_->wheel(id);
    return w ? w->body->id : 0;
}
void PhysicsWorld::SetWheelEnabled(WheelId id, bool enabled) {
    WheelRec* w = impl_->wheel(id);
    if (!w || w->enabled == enabled) return;
    w->enabled = enabled;
    w->grounded = false;
    w->hit = {};
    if (enabled) {
        w->angularVelocity = 0;
        w->rotationAngle = 0;
        w->compression = 0;
        w->lastCompression = 0;
    }
}
void PhysicsWorld::SetWheelMotorTorque(WheelId id, float t) {
    if (WheelRec* w = impl_->wheel(id)) w->motorTorque = std::isfinite(t) ? t : 0.0f;
}
void PhysicsWorld::SetWheelBrakeTorque(WheelId id, float t) {
    if (WheelRec* w = impl_->wheel(id)) w->brakeTorque = std::isfinite(t) ? std::max(0.0f, t) : 0.0f;
}
void PhysicsWorld::SetWheelSteerAngle(WheelId id, float deg) {
    if (WheelRec* w = impl_->wheel(id)) w->steerAngle = std::isfinite(deg) ? deg : 0.0f;
}
float PhysicsWorld::wheelMotorTorque(WheelId id) const {
    WheelRec* w = impl_->wheel(id);
    return w ? w->motorTorque : 0.0f;
}
float PhysicsWorld::wheelBrakeTorque(WheelId id) const {
    WheelRec* w = impl_->wheel(id);
    return w ? w->brakeTorque : 0.0f;
}
float PhysicsWorld::wheelSteerAngle(WheelId id) const {
    WheelRec* w = impl_->wheel(id);
    return w ? w->steerAngle : 0.0f;
}
float PhysicsWorld::wheelRpm(WheelId id) const {
    WheelRec* w = impl_->wheel(id);
    return w ? w->angularVelocity * 60.0f / (2 * Mathf::PI) : 0.0f;
}
bool PhysicsWorld::wheelGrounded(WheelId id) const {
    WheelRec* w = impl_->wheel(id);
    return w && w->grounded;
}
bool PhysicsWorld::GetWheelGroundHit(WheelId id, WheelHitInfo& hit) const {
    WheelRec* w = impl_->wheel(id);
    if (!w || !w->grounded) return false;
    hit = w->hit;
    return true;
}
void PhysicsWorld::GetWheelWorldPose(WheelId id, Vector3& position, Quaternion& rotation) const {
    WheelRec* w = impl_->wheel(id);
    if (!w) return;
    BodyRec& b = *w->body;
    Quaternion rot = b.Rotation();
    Vector3 up = rot * Vector3::up();
    float ext = w->desc.suspensionDistance - w->compression;
    position = b.Position() + rot * w->desc.localPosition - up * ext;
    rotation = rot * Quaternion::AngleAxis(w->steerAngle, Vector3::up()) *
               Quaternion::AngleAxis(w->rotationAngle * Mathf::Rad2Deg, Vector3::right());
}
void PhysicsWorld::ConfigureVehicleSubsteps(BodyId id, float speedThreshold, int stepsBelow, int stepsAbove) {
    BodyRec* b = impl_->body(id);
    if (!b) return;
    b->substepThreshold = std::isfinite(speedThreshold) ? std::max(0.0f, speedThreshold) : 5.0f;
    b->substepsBelow = Mathf::Clamp(stepsBelow, 1, 100);
    b->substepsAbove = Mathf::Clamp(stepsAbove, 1, 100);
}

}  // namespace kd
