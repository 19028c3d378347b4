#pragma once
// Plain types of the physics world: handles, shapes, modes, flags and query results.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/Math.h"

namespace kd {

// Handles into a PhysicsWorld. 0 is "none".
using BodyId = uint32_t;
using ColliderId = uint32_t;
using WheelId = uint32_t;
using JointId = uint32_t;

enum class BodyType { Dynamic, Kinematic, Static };

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

enum class QueryTriggerInteraction { UseGlobal, Ignore, Collide };

enum class RigidbodyInterpolation { None, Interpolate, Extrapolate };

enum class CollisionDetectionMode { Discrete, Continuous, ContinuousDynamic, ContinuousSpeculative };

enum RigidbodyConstraints : uint32_t {
    kConstraintsNone = 0,
    kFreezePositionX = 1u << 1,
    kFreezePositionY = 1u << 2,
    kFreezePositionZ = 1u << 3,
    kFreezeRotationX = 1u << 4,
    kFreezeRotationY = 1u << 5,
    kFreezeRotationZ = 1u << 6,
    kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
    kFreezeAll = kFreezePosition | kFreezeRotation,
};

// What a character controller touched during its last move.
enum CollisionFlags : uint32_t {
    kCollisionNone = 0,
    kCollisionSides = 1u << 0,
    kCollisionAbove = 1u << 1,
    kCollisionBelow = 1u << 2,
};

// Index triangles for a static mesh collider. Three indices per triangle.
struct TriangleMesh {
    std::vector<Vector3> vertices;
    std::vector<int> indices;
};

enum class ShapeType { Box, Sphere, Capsule, Mesh };

// A collider's shape in its own frame, already scaled. The capsule runs along y; height is the
// whole length including both caps. center offsets the shape inside the collider's frame.
struct ShapeDesc {
    ShapeType type = ShapeType::Box;
    Vector3 center;
    Vector3 size{1, 1, 1};                     // box
    float radius = 0.5f;                       // sphere, capsule
    float height = 2.0f;                       // capsule
    std::shared_ptr<const TriangleMesh> mesh;  // mesh
    Vector3 meshScale{1, 1, 1};

    static ShapeDesc Box(Vector3 size, Vector3 center = {}) {
        ShapeDesc d;
        d.type = ShapeType::Box;
        d.size = size;
        d.center = center;
        return d;
    }
    static ShapeDesc Sphere(float radius, Vector3 center = {}) {
        ShapeDesc d;
        d.type = ShapeType::Sphere;
        d.radius = radius;
        d.center = center;
        return d;
    }
    static ShapeDesc Capsule(float radius, float height, Vector3 center = {}) {
        ShapeDesc d;
        d.type = ShapeType::Capsule;
        d.radius = radius;
        d.height = height;
        d.center = center;
        return d;
    }
    static ShapeDesc Mesh(std::shared_ptr<const TriangleMesh> mesh, Vector3 scale = {1, 1, 1}) {
        ShapeDesc d;
        d.type = ShapeType::Mesh;
        d.mesh = std::move(mesh);
        d.meshScale = scale;
        return d;
    }
};

struct BodyDesc {
    BodyType type = BodyType::Dynamic;
    Vector3 position;
    Quaternion rotation;
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    uint32_t constraints = kConstraintsNone;
    CollisionDetectionMode collisionDetection = CollisionDetectionMode::Discrete;
    int layer = 0;
    void* user = nullptr;
};

// pose: world pose for a collider without a body, pose relative to the body otherwise.
struct ColliderDesc {
    ShapeDesc shape;
    Vector3 position;
    Quaternion rotation;
    bool isTrigger = false;
    int layer = 0;
    void* user = nullptr;
};

// A ball-and-socket joint between two bodies with twist and swing limits (a character's joint).
// The frames are in each body's object frame: the joint's own body (the limb) and the connected
// one (its parent limb). Where both frames sit, with their axes, is the joint's rest: twist is
// turning about `axis` from there, swing1 turning about `swingAxis`, swing2 about the third axis.
struct JointDesc {
    BodyId body = 0;
    BodyId connectedBody = 0;
    Vector3 anchor;
    Vector3 axis{1, 0, 0};
    Vector3 swingAxis{0, 1, 0};
    // The connected body's frame: where the anchor and axes sit in it.
    Vector3 connectedAnchor;
    Quaternion connectedRotation;  // of the joint's axes in the connected body's frame
    // Degrees: twist from low to high (each within -180..180), swings within 0..180 each way.
    float lowTwistLimit = -20.0f;
    float highTwistLimit = 70.0f;
    float swing1Limit = 40.0f;
    float swing2Limit = 40.0f;
    // False: the two bodies pass through each other.
    bool enableCollision = false;
};

struct RaycastHitInfo {
    Vector3 point;
    Vector3 normal;
    float distance = 0;
    ColliderId collider = 0;
    BodyId body = 0;
    int triangleIndex = -1;
};

struct ContactPointInfo {
    Vector3 point;
    Vector3 normal;  // from the second collider of the pair towards the first
    float separation = 0;
};

// The points of one touching pair, held in place (a pair rarely has more than four). Points
// past kCapacity are dropped.
class ContactPoints {
public:
    static constexpr size_t kCapacity = 8;
    void push_back(const ContactPointInfo& p) {
        if (size_ < kCapacity) points_[size_++] = p;
    }
    void clear() { size_ = 0; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const ContactPointInfo& operator[](size_t i) const { return points_[i]; }
    const ContactPointInfo* begin() const { return points_.data(); }
    const ContactPointInfo* end() const { return points_.data() + size_; }

private:
    std::array<ContactPointInfo, kCapacity> points_{};
    size_t size_ = 0;
};

enum class ContactPhase { Enter, Stay, Exit };

// A collider pair that touches. relativeVelocity is the velocity of a minus that of b before
// the step; impulse is the total impulse the solver applied to a during the step.
struct ContactEvent {
    ContactPhase phase = ContactPhase::Enter;
    ColliderId a = 0, b = 0;
    BodyId bodyA = 0, bodyB = 0;
    void* userA = nullptr;
    void* userB = nullptr;
    Vector3 relativeVelocity;
    Vector3 impulse;
    ContactPoints points;
};

struct TriggerEvent {
    ContactPhase phase = ContactPhase::Enter;
    ColliderId a = 0, b = 0;  // at least one of them is a trigger
    void* userA = nullptr;
    void* userB = nullptr;
};

struct ControllerDesc {
    Vector3 position;  // of the controller's object; the capsule sits at position + center
    float radius = 0.5f;
    float height = 2.0f;
    Vector3 center;
    float slopeLimit = 45.0f;
    float stepOffset = 0.3f;
    float skinWidth = 0.08f;
    float minMoveDistance = 0.001f;
    int layer = 0;
    void* user = nullptr;
};

struct ControllerHitInfo {
    ColliderId collider = 0;
    Vector3 point;
    Vector3 normal;
    Vector3 moveDirection;
    float moveLength = 0;
};

// Wheel friction as a function of slip: a cubic rise from (0, 0) to the extremum, a cubic fall
// to the asymptote, flat beyond; the value is multiplied by stiffness.
struct WheelFrictionCurve {
    float extremumSlip = 0.4f;
    float extremumValue = 1.0f;
    float asymptoteSlip = 0.8f;
    float asymptoteValue = 0.5f;
    float stiffness = 1.0f;

    float Evaluate(float slip) const;
};

struct WheelDesc {
    Vector3 localPosition;  // wheel centre at full compression, in the body's frame
    float radius = 0.5f;
    float mass = 20.0f;
    float suspensionDistance = 0.3f;
    float spring = 35000.0f;
    float damper = 4500.0f;
    float targetPosition = 0.5f;
    float forceAppPointDistance = 0.0f;
    WheelFrictionCurve forwardFriction{0.4f, 1.0f, 0.8f, 0.5f, 1.0f};
    WheelFrictionCurve sidewaysFriction{0.2f, 1.0f, 0.5f, 0.75f, 1.0f};
    void* user = nullptr;
};

struct WheelHitInfo {
    Vector3 point;
    Vector3 normal;
    Vector3 forwardDir;
    Vector3 sidewaysDir;
    float force = 0;
    float forwardSlip = 0;
    float sidewaysSlip = 0;
    ColliderId collider = 0;
};

}  // namespace kd
