#pragma once
// Internals of PhysicsWorld shared by its source files. Not for game code.
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/physics/JobPool.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/QueryContext.h"

namespace kd::physics_detail {

inline btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) {
    return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}
inline btQuaternion ToBt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) {
    return {static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()), static_cast<float>(q.w())};
}
inline btTransform ToBt(Vector3 p, const Quaternion& q) { return btTransform(ToBt(q), ToBt(p)); }

inline bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// What a btCollisionObject stands for; kept in its user index.
enum ObjectKind : int { kObjBody = 1, kObjCollider = 2 };

// How an object takes part in pair finding.
enum class Motion { Dynamic, Kinematic, Fixed, Controller };

struct BodyRec;
struct JointRec;

struct ControllerState {
    ControllerDesc desc;
    Vector3 position;  // of the object (capsule centre is position + center)
    uint32_t flags = kCollisionNone;
    bool grounded = false;
    Vector3 velocity;
    // The capsule swept by moves: the controller's own grown by the skin width.
    std::unique_ptr<btCapsuleShape> sweepShape;
    // The body the controller stands on and where on it, to carry it along.
    BodyId groundBody = 0;
    Vector3 groundLocalPoint;
    Quaternion groundRotation;
    // Placed, carried or reshaped since the last move: look for overlaps with everything, not
    // only with what moves.
    bool fullRecover = true;
    // Moving in the current batch (a second move in the same batch is refused).
    bool inBatch = false;
};

struct ColliderRec {
    ColliderId id = 0;
    ShapeDesc shape;
    Vector3 position;
    Quaternion rotation;
    bool isTrigger = false;
    bool enabled = true;
    bool inWorld = false;
    int layer = 0;
    void* user = nullptr;
    BodyRec* body = nullptr;
    int ignoreCount = 0;
    std::unique_ptr<btCollisionShape> btShape;
    // Mesh data Bullet reads in place.
    std::vector<btScalar> meshVerts;
    std::vector<int> meshIndices;
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    // Own collision object: static colliders, triggers (also those on a body) and controllers.
    std::unique_ptr<btCollisionObject> object;
    std::unique_ptr<ControllerState> controller;

    bool ownsObject() const { return object != nullptr; }
};

struct WheelRec {
    WheelId id = 0;
    BodyRec* body = nullptr;
    WheelDesc desc;
    bool enabled = true;
    float motorTorque = 0;
    float brakeTorque = 0;
    float steerAngle = 0;
    float angularVelocity = 0;  // rad/s about the axle
    float rotationAngle = 0;    // rad, for the pose
    float compression = 0;      // metres of travel used; 0 fully extended
    float lastCompression = 0;
    bool grounded = false;
    WheelHitInfo hit;
};

// The ground a wheel found this step, kept as a plane.
struct WheelGround {
    bool hit = false;
    Vector3 point, normal;
    const btCollisionObject* object = nullptr;
    ColliderRec* collider = nullptr;
};

struct BodyRec {
    BodyId id = 0;
    BodyDesc desc;
    bool enabled = true;
    bool inWorld = false;
    std::unique_ptr<btRigidBody> rb;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::vector<ColliderRec*> colliders;  // solid ones, in the compound
    std::vector<ColliderRec*> triggers;   // triggers riding on the body
    Vector3 com;
    bool comSet = false;
    // Pose of the last two steps, for interpolation.
    Vector3 prevPosition;
    Quaternion prevRotation;
    Vector3 preStepVelocity;
    bool hasMovePosition = false, hasMoveRotation = false;
    Vector3 movePosition;
    Quaternion moveRotation;
    std::vector<WheelRec*> wheels;
    float substepThreshold = 5.0f;
    int substepsBelow = 5;
    int substepsAbove = 1;
    unsigned wheelPasses = 0;
    // Per-wheel working space of the wheel step, kept between steps.
    std::vector<WheelGround> wheelGround;
    std::vector<float> wheelLoad;
    std::vector<Vector3> wheelApplied, wheelFirst;
    std::vector<btVector3> wheelAppliedAt;
    // Its shape waits to be built again: colliders changed while the body was switched off
    // (built when it comes back, once, whatever changed meanwhile).
    bool shapeDirty = false;
    // Joints on either side of it.
    std::vector<JointRec*> joints;

    // Pose of the body's object frame (the rigid body sits at its centre of mass).
    Vector3 Position() const;
    Quaternion Rotation() const;
    Motion motion() const;
};

// A joint between two bodies. Bullet's A side is the connected body (the parent limb, which
// holds the swing cone), its B side the joint's own body.
struct JointRec {
    JointId id = 0;
    JointDesc desc;
    BodyRec* body = nullptr;
    BodyRec* connected = nullptr;
    bool enabled = true;
    bool inWorld = false;
    std::unique_ptr<btConeTwistConstraint> constraint;

    // The joint's frames in each body's object frame.
    btTransform BodyFrame() const;
    btTransform ConnectedFrame() const;
};

// Filters pairs when Bullet's broadphase finds them: only the motion kinds matter here.
struct PairFilter : public btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

class Dispatcher : public btCollisionDispatcher {
public:
    Dispatcher(btCollisionConfiguration* config, WorldImpl* world) : btCollisionDispatcher(config), world_(world) {}
    bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override;

private:
    WorldImpl* world_;
};

struct PairKey {
    ColliderId a, b;
    bool operator==(const PairKey&) const = default;
};
struct PairKeyHash {
    size_t operator()(const PairKey& k) const { return std::hash<uint64_t>()((uint64_t(k.a) << 32) | k.b); }
};
inline PairKey MakeKey(ColliderId a, ColliderId b) { return a < b ? PairKey{a, b} : PairKey{b, a}; }
inline bool operator<(PairKey x, PairKey y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }

// Collider pairs to list indices, in flat storage kept between steps (Clear keeps it).
class PairTable {
public:
    void Clear();
    // The index stored for k, or -1.
    int Find(PairKey k) const;
    void Insert(PairKey k, uint32_t index);
    // Room for this many pairs without growing (what is stored is kept).
    void Reserve(size_t pairs);
    size_t size() const { return count_; }
    void swap(PairTable& o) noexcept {
        slots_.swap(o.slots_);
        std::swap(stamp_, o.stamp_);
        std::swap(count_, o.count_);
    }

private:
    struct Slot {
        PairKey key{0, 0};
        uint32_t index = 0;
        uint32_t stamp = 0;  // in use when it equals the table's
    };
    void Grow();
    std::vector<Slot> slots_;
    uint32_t stamp_ = 1;
    size_t count_ = 0;
};

struct WorldImpl {
    explicit WorldImpl(PhysicsWorld& owner);
    ~WorldImpl();

    PhysicsWorld& owner;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<Dispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    PairFilter filter;

    uint32_t nextId = 1;
    std::unordered_map<BodyId, std::unique_ptr<BodyRec>> bodies;
    std::unordered_map<ColliderId, std::unique_ptr<ColliderRec>> colliders;
    std::unordered_map<WheelId, std::unique_ptr<WheelRec>> wheels;
    std::unordered_map<JointId, std::unique_ptr<JointRec>> joints;
    std::vector<JointRec*> jointList;  // in creation order, as they join Bullet's world
    std::vector<BodyRec*> bodyList;    // in creation order, for stepping
    std::vector<ColliderRec*> controllerList;
    std::vector<BodyRec*> vehicleList;
    std::vector<BodyRec*> bodiesWithTriggers;
    // Collider pairs told to ignore each other, (min, max), sorted; kept in place so that a
    // pooled body telling it again each time it comes on allocates nothing.
    std::vector<PairKey> ignored;
    void ForgetIgnores(ColliderId id);
    // The solid colliders of the body being built (RebuildBody), kept for its storage.
    std::vector<ColliderRec*> rebuildSolid;
    double time = 0;

    // Threads for the read-only queries of a step; contexts[i] is worker i's scratch space.
    std::unique_ptr<JobPool> pool;
    std::vector<std::unique_ptr<QueryContext>> contexts;
    std::vector<BodyRec*> sweepingVehicles;  // this step's, kept for its storage
    std::vector<ColliderRec*> batchMovers;   // the controller batch's, kept for its storage
    void SetThreads(int threads);

    // Pairs touching after the last step, with their last data.
    std::vector<ContactEvent> contacts;
    PairTable contactIndex;
    std::vector<TriggerEvent> triggers;
    PairTable triggerIndex;
    // The step's pairs while they are gathered; swapped with the above, kept for their storage.
    std::vector<ContactEvent> nextContacts;
    PairTable nextContactIndex;
    std::vector<TriggerEvent> nextTriggers;
    PairTable nextTriggerIndex;
    std::vector<TriggerEvent> detachedTriggerExits;
    std::vector<ContactEvent> detachedContactExits;

    BodyRec* body(BodyId id) const;
    ColliderRec* collider(ColliderId id) const;
    WheelRec* wheel(WheelId id) const;
    JointRec* joint(JointId id) const;

    // Which collider of obj a contact or query result names (childIndex from Bullet, or -1).
    ColliderRec* Resolve(const btCollisionObject* obj, int childIndex) const;
    ColliderRec* ResolveShape(const btCollisionObject* obj, const btCollisionShape* shape, int childIndex) const;
    static Motion MotionOf(const btCollisionObject* obj);
    bool LayersCollide(const btCollisionObject* a, const btCollisionObject* b) const;
    bool Ignored(ColliderId a, ColliderId b) const;
    bool QueryAccepts(const ColliderRec* c, int layerMask, QueryTriggerInteraction qti) const;
    // Whether any collider of obj is on a layer of the mask: a query skips an object without one
    // before Bullet's narrow phase (the city's ground and buildings, for a probe of cars).
    static bool MayAccept(const btCollisionObject* obj, int layerMask);

    std::unique_ptr<btCollisionShape> BuildShape(ColliderRec& c);
    btTransform ShapeOffset(const ColliderRec& c) const;  // pose * centre
    btTransform ColliderWorldTransform(const ColliderRec& c) const;
    void RebuildBody(BodyRec& b);
    void AddBodyToWorld(BodyRec& b);
    void RemoveBodyFromWorld(BodyRec& b);
    // A body's joints join Bullet's world once both their bodies are in it, and leave it before
    // either body does.
    void AddJointToWorld(JointRec& j);
    void RemoveJointFromWorld(JointRec& j);
    void AddJointsOf(BodyRec& b);
    void RemoveJointsOf(BodyRec& b);
    // The constraint's frames again, from the bodies' centres of mass (after a body is rebuilt).
    void PlaceJointFrames(JointRec& j);
    void DestroyJointRec(JointRec& j);
    void AddColliderObject(ColliderRec& c);
    void RemoveColliderObject(ColliderRec& c);
    void SyncAttachedTriggers(BodyRec& b);
    void ApplyGravity(BodyRec& b);
    void ApplyConstraints(BodyRec& b);
    void DetachPairs(ColliderId id, bool alsoContacts = true);
    void CleanFilteredPairs();
    void CleanPairsOf(btCollisionObject* obj);

    void CollectEvents();
    void StepWheels(float dt);
    void SweepWheels(QueryContext& q, BodyRec& b) const;
    void CarryControllers();
    // With place false the controller's collision object stays where it was (a batch places
    // them all afterwards), so that the other moves of the batch do not see this one.
    uint32_t MoveController(QueryContext& q, ColliderRec& c, Vector3 motion, float dt,
                            std::vector<ControllerHitInfo>* hits, bool place = true);
    void PlaceController(ColliderRec& c);
};

}  // namespace kd::physics_detail
