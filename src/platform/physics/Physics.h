/*
 * Offers static calls in three groups: world settings, rays and shapes cast along a direction, and
 * tests of a shape in place. Query results come as a bool, a bool with the hit written through a
 * reference, a new vector, or a count of entries written to the caller's span. Without a running
 * world the queries report nothing. The groups differ in their default layers, so leaving the mask
 * out does not mean the same set everywhere.
 */
#pragma once
// Scene-wide physics settings and queries, over the running physics system's world. Queries
// take a layer mask and a trigger mode; by default they skip "Ignore Raycast" and hit
// triggers (queriesHitTriggers).
#include <span>
#include <vector>

#include "platform/base/Math.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/scene/Layers.h"

namespace kd {

// Forward declarations are enough because these types appear here only as pointers; a caller that
// dereferences one needs its full header.
class Collider;
class Rigidbody;
class Transform;

class Physics {
public:
    // The default for rays, casts and the Check calls. The Overlap calls default to AllLayers
    // instead, so with default arguments OverlapSphere can return a collider that CheckSphere at
    // the same place does not count.
    static constexpr int DefaultRaycastLayers = LayerMask::DefaultRaycastLayers;
    static constexpr int AllLayers = LayerMask::AllLayers;

    static Vector3 gravity();
    static void SetGravity(Vector3 g);
    // Decides for queries whose qti is UseGlobal; an explicit mode in the call takes its place.
    // Reads true when no world is running.
    static bool queriesHitTriggers();
    static void SetQueriesHitTriggers(bool hit);

    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);
    // Works on colliders that already have a physics id. For one that has none yet, the call does
    // nothing and has to be made again later.
    static void IgnoreCollision(Collider* a, Collider* b, bool ignore = true);
    // False also covers a null collider, one without a physics id and the lack of a running world,
    // so it does not prove that the pair can collide.
    static bool GetIgnoreCollision(Collider* a, Collider* b);

    static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    // hit is written only when the call returns true, here and in the other forms that take one,
    // so test the result before reading it. After a miss it holds whatever it held before.
    static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = Mathf::Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    // One hit per collider, in no particular order; RaycastAllSorted orders them by distance.
    static std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                                              int layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    static std::vector<RaycastHit> RaycastAllSorted(Vector3 origin, Vector3 direction,
                                                    float maxDistance = Mathf::Infinity,
                                                    int layerMask = DefaultRaycastLayers,
                                                    QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    // Returns the number of entries written, at most results.size(). Later entries keep their old
    // contents, so loop up to the returned count, not over the whole span. An empty span gives 0
    // even if the ray hits something.
    static int RaycastNonAlloc(Vector3 origin, Vector3 direction, std::span<RaycastHit> results,
                               float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                               QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    // The nearest hit that is not a collider on ignoreRoot or below it (the caster's own body).
    static bool RaycastIgnoring(const Transform* ignoreRoot, Vector3 origin, Vector3 direction, RaycastHit& hit,
                                float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                                QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    // There is no maxDistance because the distance from start to end serves as the limit. Equal
    // points return false.
    static bool Linecast(Vector3 start, Vector3 end, RaycastHit& hit, int layerMask = DefaultRaycastLayers,
                         QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);

    static bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hit,
                           float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                           QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    static std::vector<RaycastHit> SphereCastAll(Vector3 origin, float radius, Vector3 direction,
                                                 float maxDistance = Mathf::Infinity,
                                                 int layerMask = DefaultRaycastLayers,
                                                 QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    // A return equal to results.size() can mean that further hits were dropped; a caller that
    // needs them all can use a larger span or SphereCastAll.
    static int SphereCastNonAlloc(Vector3 origin, float radius, Vector3 direction, std::span<RaycastHit> results,
                                  float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                                  QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    // The same, never hitting nor looking at the solid colliders of ignoreBody (the caster's own
    // body, which it may start inside).
    static int SphereCastNonAllocIgnoring(const Rigidbody* ignoreBody, Vector3 origin, float radius, Vector3 direction,
                                          std::span<RaycastHit> results, float maxDistance = Mathf::Infinity,
                                          int layerMask = DefaultRaycastLayers,
                                          QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    static bool CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction, RaycastHit& hit,
                            float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                            QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    // orientation comes before maxDistance and layerMask, so a call that sets either of those has
    // to give a rotation too.
    static bool BoxCast(Vector3 center, Vector3 halfExtents, Vector3 direction, RaycastHit& hit,
                        Quaternion orientation = {}, float maxDistance = Mathf::Infinity,
                        int layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);

    // Builds a new vector on each call, empty when nothing is found. The pointers are to the
    // scene's own colliders, not copies, so the caller must not delete them.
    static std::vector<Collider*> OverlapSphere(Vector3 position, float radius, int layerMask = AllLayers,
                                                QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*> OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation = {},
                                             int layerMask = AllLayers,
                                             QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    static std::vector<Collider*> OverlapCapsule(Vector3 point0, Vector3 point1, float radius,
                                                 int layerMask = AllLayers,
                                                 QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    static int OverlapSphereNonAlloc(Vector3 position, float radius, std::span<Collider*> results,
                                     int layerMask = AllLayers,
                                     QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    // The span comes before orientation here, whereas OverlapBox takes orientation as its third
    // argument; keep this in mind when changing a call from one form to the other.
    static int OverlapBoxNonAlloc(Vector3 center, Vector3 halfExtents, std::span<Collider*> results,
                                  Quaternion orientation = {}, int layerMask = AllLayers,
                                  QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    static int OverlapCapsuleNonAlloc(Vector3 point0, Vector3 point1, float radius, std::span<Collider*> results,
                                      int layerMask = AllLayers,
                                      QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    // The Check calls tell only whether something is there. To learn which colliders they are, use
    // the matching Overlap call and pass the same mask explicitly, since the defaults differ.
    static bool CheckSphere(Vector3 position, float radius, int layerMask = DefaultRaycastLayers,
                            QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    static bool CheckCapsule(Vector3 start, Vector3 end, float radius, int layerMask = DefaultRaycastLayers,
                             QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
    // As with BoxCast, a call that picks its layers has to give the orientation first.
    static bool CheckBox(Vector3 center, Vector3 halfExtents, Quaternion orientation = {},
                         int layerMask = DefaultRaycastLayers,
                         QueryTriggerInteraction qti = QueryTriggerInteraction::UseGlobal);
};

}  // namespace kd
