#pragma once
// The simulated world over Bullet: bodies, colliders, triggers, contacts, queries, character
// controllers and wheels, all addressed by plain handles. The components in this folder sit
// on top of it; tests and benchmarks can drive it without a scene.
//
// Each Step(dt) advances exactly one fixed step: wheels and drag first, then Bullet, then the
// contact and trigger pairs of the step are compared with the previous step's to produce
// enter, stay and exit events.
#include <array>
#include <bitset>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/physics/PhysicsTypes.h"

class btCollisionObject;

namespace kd {

namespace physics_detail {
struct WorldImpl;
struct ColliderRec;
struct BodyRec;
}  // namespace physics_detail

// One controller's move in a batch (PhysicsWorld::MoveControllers): what to do, and what came of it.
// A query's list with its storage on the stack: room for N entries without touching the heap
// (more spill over to it), for queries on any thread, the physics job pool's workers included.
template <class T, std::size_t N>
struct QueryList {
    QueryList() { list.reserve(N); }
    QueryList(const QueryList&) = delete;
    QueryList& operator=(const QueryList&) = delete;

    alignas(std::max_align_t) std::array<std::byte, N * sizeof(T) + 64> storage;
    std::pmr::monotonic_buffer_resource arena{storage.data(), storage.size()};
    std::pmr::vector<T> list{&arena};
};

struct ControllerMove {
    ColliderId id = 0;
    Vector3 motion;
    float dt = 0.02f;
    // Filled in by the move: the collision flags, and (when given) what the capsule touched.
    uint32_t flags = 0;
    std::vector<ControllerHitInfo>* hits = nullptr;
};

class PhysicsWorld {
public:
    static constexpr float kFixedStep = 0.02f;
    static constexpr int kLayerCount = 32;
    static constexpr int kAllLayers = -1;
    static constexpr int kDefaultRaycastLayers = ~(1 << 2);  // all but "Ignore Raycast"

    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // The world the static Physics queries use (set by the physics system, or a test).
    static PhysicsWorld* current();
    static void SetCurrent(PhysicsWorld* world);

    Vector3 gravity() const { return gravity_; }
    void SetGravity(Vector3 g);
    // Queries that do not say otherwise hit triggers when this is true.
    bool queriesHitTriggers = true;

    // ---- layers ------------------------------------------------------------------------------
    void IgnoreLayerCollision(int a, int b, bool ignore = true);
    bool GetIgnoreLayerCollision(int a, int b) const;
    // Bit i set: colliders on `layer` collide with colliders on layer i.
    uint32_t LayerCollisionMask(int layer) const;

    // ---- bodies ------------------------------------------------------------------------------
    BodyId CreateBody(const BodyDesc& desc);
    void DestroyBody(BodyId id);
    bool IsValidBody(BodyId id) const;

    BodyType bodyType(BodyId id) const;
    void SetBodyType(BodyId id, BodyType type);
    // A switched-off body is out of the simulation, queries and events with its colliders,
    // wheels and triggers, and keeps its records (and their storage) for when it comes back;
    // forces it was given and moves it was told are dropped. Changes to its colliders while it
    // is off are built into its shape once, when it is switched on.
    void SetBodyEnabled(BodyId id, bool enabled);
    void SetBodyLayer(BodyId id, int layer);

    Vector3 bodyPosition(BodyId id) const;
    Quaternion bodyRotation(BodyId id) const;
    // Moves the body now (queries see it at once), keeping its velocity.
    void SetBodyPose(BodyId id, Vector3 position, Quaternion rotation);
    // The pose lerped between the last two steps by alpha (for rendering).
    void InterpolatedBodyPose(BodyId id, float alpha, Vector3& position, Quaternion& rotation) const;

    float bodyMass(BodyId id) const;
    void SetBodyMass(BodyId id, float mass);
    float bodyDrag(BodyId id) const;
    void SetBodyDrag(BodyId id, float drag);
    float bodyAngularDrag(BodyId id) const;
    void SetBodyAngularDrag(BodyId id, float drag);
    bool bodyUseGravity(BodyId id) const;
    void SetBodyUseGravity(BodyId id, bool use);
    uint32_t bodyConstraints(BodyId id) const;
    void SetBodyConstraints(BodyId id, uint32_t constraints);
    CollisionDetectionMode bodyCollisionDetection(BodyId id) const;
    void SetBodyCollisionDetection(BodyId id, CollisionDetectionMode mode);
    // In the body's frame. Computed from the colliders until set; ResetCenterOfMass goes back.
    Vector3 bodyCenterOfMass(BodyId id) const;
    void SetBodyCenterOfMass(BodyId id, Vector3 local);
    void ResetBodyCenterOfMass(BodyId id);
    Vector3 bodyWorldCenterOfMass(BodyId id) const;

    Vector3 bodyVelocity(BodyId id) const;
    void SetBodyVelocity(BodyId id, Vector3 v);
    // Degrees are not used here: radians per second, as the solver works.
    Vector3 bodyAngularVelocity(BodyId id) const;
    void SetBodyAngularVelocity(BodyId id, Vector3 w);
    Vector3 BodyPointVelocity(BodyId id, Vector3 worldPoint) const;

    void AddForce(BodyId id, Vector3 force, ForceMode mode = ForceMode::Force);
    void AddTorque(BodyId id, Vector3 torque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(BodyId id, Vector3 force, Vector3 worldPoint, ForceMode mode = ForceMode::Force);
    // Kinematic bodies travel there during the next step (and carry what stands on them);
    // dynamic bodies are placed there at the next step.
    void MovePosition(BodyId id, Vector3 position);
    void MoveRotation(BodyId id, Quaternion rotation);

    void Sleep(BodyId id);
    void WakeUp(BodyId id);
    bool IsSleeping(BodyId id) const;
    void* bodyUser(BodyId id) const;

    // ---- colliders ---------------------------------------------------------------------------
    // With a body the collider moves with it (pose relative to the body); without one it is
    // static and placed in the world. A bad shape (zero size, empty or broken mesh) is refused
    // with an error in the log and 0 returned.
    ColliderId CreateCollider(const ColliderDesc& desc, BodyId body = 0);
    void DestroyCollider(ColliderId id);
    bool IsValidCollider(ColliderId id) const;
    // A disabled collider is out of the simulation and queries; it keeps its pose and bounds.
    // A controller switched on again starts afresh: not grounded, still, on no body.
    void SetColliderEnabled(ColliderId id, bool enabled);
    bool colliderEnabled(ColliderId id) const;
    void SetColliderShape(ColliderId id, const ShapeDesc& shape);
    void SetColliderPose(ColliderId id, Vector3 position, Quaternion rotation);
    void SetColliderTrigger(ColliderId id, bool trigger);
    bool colliderIsTrigger(ColliderId id) const;
    void SetColliderLayer(ColliderId id, int layer);
    int colliderLayer(ColliderId id) const;
    BodyId colliderBody(ColliderId id) const;
    void* colliderUser(ColliderId id) const;
    void SetColliderUser(ColliderId id, void* user);
    void ColliderWorldPose(ColliderId id, Vector3& position, Quaternion& rotation) const;
    Bounds ColliderBounds(ColliderId id) const;
    // The point on the collider nearest to p (p itself when inside).
    Vector3 ClosestPoint(ColliderId id, Vector3 p) const;

    void IgnoreCollision(ColliderId a, ColliderId b, bool ignore = true);
    bool GetIgnoreCollision(ColliderId a, ColliderId b) const;
    // Every pair with this collider collides again (as when it is destroyed).
    void ForgetIgnoredCollisions(ColliderId id);

    // ---- joints ------------------------------------------------------------------------------
    // A joint between two different bodies of this world (0 when either is not one). It holds
    // while both bodies are in the world and it is enabled; a body switched off takes it out
    // until the body is back, a body destroyed destroys it.
    JointId CreateJoint(const JointDesc& desc);
    void DestroyJoint(JointId id);
    bool IsValidJoint(JointId id) const;
    // Switched off, the joint is kept (no allocation when it comes back) but does not act.
    void SetJointEnabled(JointId id, bool enabled);
    // Whether the joint acts now: enabled, with both bodies in the world.
    bool IsJointActive(JointId id) const;
    // Where the joint's frame sits in the connected body's object frame, for a joint made with
    // its own body's frame only: so that the two frames meet where the bodies are now.
    static void AutoConnect(JointDesc& desc, Vector3 bodyPosition, Quaternion bodyRotation, Vector3 connectedPosition,
                            Quaternion connectedRotation);
    // The world's anchor points of both sides (apart when the joint is strained).
    void JointWorldAnchors(JointId id, Vector3& onBody, Vector3& onConnected) const;
    // Twist, swing1 and swing2 of the joint now, in degrees, measured as the limits are.
    Vector3 JointAngles(JointId id) const;
    size_t jointCount() const;
    // Joints acting in Bullet's world now.
    size_t activeJointCount() const;

    // ---- simulation --------------------------------------------------------------------------
    void Step(float dt = kFixedStep);
    // Events of the last step, in the order they were found: exits, then enters and stays.
    const std::vector<TriggerEvent>& triggerEvents() const { return triggerEvents_; }
    const std::vector<ContactEvent>& contactEvents() const { return contactEvents_; }
    // Exits raised by disabling or destroying colliders since the last call, once per pair.
    std::vector<TriggerEvent> TakeDetachedTriggerExits();
    std::vector<ContactEvent> TakeDetachedContactExits();
    // The same into the caller's lists (emptied first), which keep their storage.
    void TakeDetachedExits(std::vector<TriggerEvent>& triggers, std::vector<ContactEvent>& contacts);
    // Forgets them (keeping the storage).
    void DropDetachedExits();

    // ---- queries -----------------------------------------------------------------------------
    bool Raycast(Vector3 origin, Vector3 direction, RaycastHitInfo* hit = nullptr, float maxDistance = Mathf::Infinity,
                 int layerMask = kDefaultRaycastLayers,
                 QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal) const;
    // One hit per collider (its nearest), sorted by distance when sort is set.
    std::vector<RaycastHitInfo> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                                           int layerMask = kDefaultRaycastLayers,
                                           QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal,
                                           bool sort = false) const;
    int RaycastNonAlloc(Vector3 origin, Vector3 direction, std::span<RaycastHitInfo> results,
                        float maxDistance = Mathf::Infinity, int layerMask = kDefaultRaycastLayers,
                        QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal) const;

    // Sweeps ignore colliders the shape overlaps at its start.
    bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHitInfo* hit = nullptr,
                    float maxDistance = Mathf::Infinity, int layerMask = kDefaultRaycastLayers,
                    QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal) const;
    std::vector<RaycastHitInfo> SphereCastAll(Vector3 origin, float radius, Vector3 direction,
                                              float maxDistance = Mathf::Infinity,
                                              int layerMask = kDefaultRaycastLayers,
                                              QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal) const;
    int SphereCastNonAlloc(Vector3 origin, float radius, Vector3 direction, std::span<RaycastHitInfo> results,
                           float maxDistance = Mathf::Infinity, int layerMask = kDefaultRaycastLayers,
                           QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal) const;
    // point0 and point1 are the centres of the two cap spheres.
    bool CapsuleCast(Vector3 point0, Vector3 point1, float radius, Vector3 direction, RaycastHitInfo* hit = nullptr,
                     float maxDistance = Mathf::Infinity, int layerMask = kDefaultRaycastLayers,
                     QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal) const;
    bool BoxCast(Vector3 center, Vector3 halfExtents, Vector3 direction, Quaternion orientation,
                 RaycastHitInfo* hit = nullptr, float maxDistance = Mathf::Infinity,
                 int layerMask = kDefaultRaycastLayers,
                 QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal) const;

    std::vector<ColliderId> OverlapSphere(Vector3 center, float radius, int layerMask = kAllLayers,
                                          QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal) const;
    std::vector<ColliderId> OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation = {},
                                       int layerMask = kAllLayers,
                                       QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal) const;
    std::vector<ColliderId> OverlapCapsule(Vector3 point0, Vector3 point1, float radius, int layerMask = kAllLayers,
                                           QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal) const;
    int OverlapSphereNonAlloc(Vector3 center, float radius, std::span<ColliderId> results, int layerMask = kAllLayers,
                              QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal) const;
    int OverlapBoxNonAlloc(Vector3 center, Vector3 halfExtents, std::span<ColliderId> results,
                           Quaternion orientation = {}, int layerMask = kAllLayers,
                           QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal) const;
    int OverlapCapsuleNonAlloc(Vector3 point0, Vector3 point1, float radius, std::span<ColliderId> results,
                               int layerMask = kAllLayers,
                               QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal) const;
    // The same queries into the caller's list (cleared first): a QueryList on the stack, or a
    // list kept between frames, so that they allocate nothing. For per-frame callers.
    void RaycastAllInto(std::pmr::vector<RaycastHitInfo>& out, Vector3 origin, Vector3 direction, float maxDistance,
                        int layerMask, QueryTriggerInteraction qti, bool sort = false) const;
    // With ignoreBody set, that body's own solid colliders are neither hit nor looked at (a caster
    // starting inside its own body): the same hits, without the work.
    void SphereCastAllInto(std::pmr::vector<RaycastHitInfo>& out, Vector3 origin, float radius, Vector3 direction,
                           float maxDistance, int layerMask, QueryTriggerInteraction qti, BodyId ignoreBody = 0) const;
    void OverlapSphereInto(std::pmr::vector<ColliderId>& out, Vector3 center, float radius, int layerMask,
                           QueryTriggerInteraction qti) const;
    void OverlapBoxInto(std::pmr::vector<ColliderId>& out, Vector3 center, Vector3 halfExtents, Quaternion orientation,
                        int layerMask, QueryTriggerInteraction qti) const;
    void OverlapCapsuleInto(std::pmr::vector<ColliderId>& out, Vector3 point0, Vector3 point1, float radius,
                            int layerMask, QueryTriggerInteraction qti) const;
    bool CheckSphere(Vector3 center, float radius, int layerMask = kDefaultRaycastLayers,
                     QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal) const;
    bool CheckCapsule(Vector3 point0, Vector3 point1, float radius, int layerMask = kDefaultRaycastLayers,
                      QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal) const;
    bool CheckBox(Vector3 center, Vector3 halfExtents, Quaternion orientation = {},
                  int layerMask = kDefaultRaycastLayers,
                  QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal) const;

    // ---- character controllers ---------------------------------------------------------------
    // A controller is a collider (queries and triggers see it) moved only by MoveController.
    ColliderId CreateController(const ControllerDesc& desc);
    void SetControllerShape(ColliderId id, float radius, float height, Vector3 center);
    void SetControllerSettings(ColliderId id, float slopeLimit, float stepOffset, float skinWidth,
                               float minMoveDistance);
    const ControllerDesc& controllerDesc(ColliderId id) const;
    // Collide and slide; hits (when given) receive what the capsule touched, in order. dt is
    // the time the motion covers (for the controller's velocity).
    uint32_t MoveController(ColliderId id, Vector3 motion, float dt = kFixedStep,
                            std::vector<ControllerHitInfo>* hits = nullptr);
    // Many controllers at once. Each one sweeps against the others where they stood before the
    // batch, so the result is the same whatever order (or thread) each move runs in.
    void MoveControllers(std::span<ControllerMove> moves);
    // Places the controller without sweeping (a teleport).
    void SetControllerPosition(ColliderId id, Vector3 position);
    Vector3 controllerPosition(ColliderId id) const;
    bool controllerGrounded(ColliderId id) const;
    uint32_t controllerFlags(ColliderId id) const;
    // Velocity of the last move: the distance actually travelled over its dt.
    Vector3 controllerVelocity(ColliderId id) const;

    // ---- wheels ------------------------------------------------------------------------------
    WheelId CreateWheel(BodyId body, const WheelDesc& desc);
    void DestroyWheel(WheelId id);
    bool IsValidWheel(WheelId id) const;
    BodyId wheelBody(WheelId id) const;
    WheelDesc& wheelDesc(WheelId id);
    const WheelDesc& wheelDesc(WheelId id) const;
    // A disabled wheel finds no ground and pushes nothing; switched on again it starts still
    // (no spin, suspension extended).
    void SetWheelEnabled(WheelId id, bool enabled);
    void SetWheelMotorTorque(WheelId id, float torque);
    void SetWheelBrakeTorque(WheelId id, float torque);
    void SetWheelSteerAngle(WheelId id, float degrees);
    float wheelMotorTorque(WheelId id) const;
    float wheelBrakeTorque(WheelId id) const;
    float wheelSteerAngle(WheelId id) const;
    float wheelRpm(WheelId id) const;
    bool wheelGrounded(WheelId id) const;
    bool GetWheelGroundHit(WheelId id, WheelHitInfo& hit) const;
    void GetWheelWorldPose(WheelId id, Vector3& position, Quaternion& rotation) const;
    // Wheel sub-steps of one body: stepsBelow below speedThreshold (m/s), stepsAbove above.
    void ConfigureVehicleSubsteps(BodyId body, float speedThreshold, int stepsBelow, int stepsAbove);

    // ---- threads -----------------------------------------------------------------------------
    // The wheel sweeps of a step and the moves of a controller batch are read-only queries run
    // across this many threads (the stepping one included); 1 runs them all on the caller's.
    // Results do not depend on the count.
    void SetWorkerThreads(int threads);
    int workerThreads() const;

    // ---- bookkeeping -------------------------------------------------------------------------
    size_t bodyCount() const;
    size_t colliderCount() const;

private:
    friend struct physics_detail::WorldImpl;
    std::unique_ptr<physics_detail::WorldImpl> impl_;
    Vector3 gravity_{0, -9.81f, 0};
    std::array<uint32_t, kLayerCount> layerMasks_{};
    std::vector<TriggerEvent> triggerEvents_;
    std::vector<ContactEvent> contactEvents_;
};

}  // namespace kd
