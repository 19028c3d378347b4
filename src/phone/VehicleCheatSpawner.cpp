/*
 * Turns a view basis into an ordered list of candidate points and spawns at the first one that has
 * ground below it and an empty box on that ground. TrySpawn rejects an invalid template, a
 * restricted player or a missing basis before any physics query; Candidates then builds the list,
 * GroundAt drops each point to the ground and Free tests it. Only a made vehicle is registered and
 * recorded.
 */
#include "phone/VehicleCheatSpawner.h"

#include <limits>

#include "phone/CheatRestrictionTracker.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "vehicles/CarInteraction.h"

namespace kd {

namespace {

Vector3 Flat(Vector3 v) {
    v.y = 0;
    return v.sqrMagnitude() > 0.001f ? v.normalized() : Vector3::zero();
}

// A view straight up or down leaves almost nothing once y is dropped; the fallback still gives a
// usable heading then.
Vector3 FlatOr(Vector3 v, Vector3 fallback) {
    v.y = 0;
    return v.sqrMagnitude() < 0.001f ? fallback : v.normalized();
}

// The diagonals are normalised, so diag is the distance from the centre and not a step per axis:
// with fwd and right at right angles, 2.5 puts a diagonal spot about 1.77 out along each.
void AddEight(std::vector<Vector3>& out, Vector3 c, Vector3 fwd, Vector3 right, float along, float side, float diag) {
    out.push_back(c + fwd * along);
    out.push_back(c - fwd * along);
    out.push_back(c + right * side);
    out.push_back(c - right * side);
    out.push_back(c + Flat(fwd + right) * diag);
    out.push_back(c + Flat(fwd - right) * diag);
    out.push_back(c + Flat(right - fwd) * diag);
    out.push_back(c + Flat(-fwd - right) * diag);
}

}  // namespace

std::vector<Vector3> VehicleCheatSpawner::Candidates(Vector3 base, Vector3 fwd, Vector3 right, Quaternion rot) const {
    std::vector<Vector3> out;
    out.reserve(64);
    out.push_back(base);
    if (tryAroundBlockingVehicle) AddPushCandidates(out, base, fwd, right, rot);
    // One ring is tried even when rings is 0 or negative. With tryStep 2.5 and two rings the spots
    // lie 2.5 and 5 out, so the list holds at most 1 + 8 + 16 = 25 points.
    int n = rings < 1 ? 1 : rings;
    for (int i = 1; i <= n; ++i) {
        float r = tryStep * static_cast<float>(i);
        AddEight(out, base, fwd, right, r, r, r);
    }
    return out;
}

void VehicleCheatSpawner::AddPushCandidates(std::vector<Vector3>& out, Vector3 base, Vector3 fwd, Vector3 right,
                                            Quaternion rot) const {
    // The vehicle that blocks the first spot stands on the ground there, not at the height of the
    // view (a camera above the roofs would find none): test the grounded spot when there is ground.
    Vector3 at = base;
    // GroundAt leaves its output untouched when the ray finds nothing, so the box test then uses
    // base itself.
    GroundAt(base, at);
    std::vector<Collider*> hits =
        Physics::OverlapBox(at + Vector3::up() * centerUp, halfExtents, rot, obstacleMask, clearanceTriggers);
    if (hits.empty()) return;
    Transform* owner = nullptr;
    float best = std::numeric_limits<float>::infinity();
    for (Collider* c : hits) {
        Rigidbody* rb = c->attachedRigidbody();
        // A collider without a rigidbody is credited to its topmost parent, so the parts of one
        // object share an owner.
        Transform* o = rb ? rb->transform() : c->transform()->root();
        float d = Vector3::Distance(o->position(), base);
        if (d <= maxVehicleSearchRadius && d < best) {
            best = d;
            owner = o;
        }
    }
    if (!owner) return;
    std::vector<Collider*> cols = owner->gameObject()->GetComponentsInChildren<Collider>(true);
    if (cols.empty()) return;
    Bounds b = cols[0]->bounds();
    for (size_t i = 1; i < cols.size(); ++i) b.Encapsulate(cols[i]->bounds());
    // Keeps the height of base, since TrySpawn grounds each candidate later with a ray that starts
    // relative to it.
    Vector3 c{b.center.x, base.y, b.center.z};
    // Half the blocker, half the new vehicle and a gap: a blocker with extents.z 2.5 gives 2.5 + 3
    // + 0.35 = 5.85 between the centres.
    float gz = b.extents.z + halfExtents.z + extraGap;
    float gx = b.extents.x + halfExtents.x + extraGap;
    AddEight(out, c, fwd, right, gz, gx, gz > gx ? gz : gx);
}

bool VehicleCheatSpawner::GroundAt(Vector3 candidate, Vector3& spot) const {
    RaycastHit hit;
    // The ray starts rayStartHeight above the candidate and ends 60 below it: with 8 it is 68
    // long.
    if (!Physics::Raycast(candidate + Vector3::up() * rayStartHeight, Vector3::down(), hit, rayStartHeight + 60.0f,
                          groundMask, QueryTriggerInteraction::Ignore))
        return false;
    spot = hit.point + Vector3::up() * groundUpOffset;
    return true;
}

bool VehicleCheatSpawner::Free(Vector3 spot, Quaternion rot) const {
    // By default centerUp and halfExtents.y are both 1.2, so the box's underside lies at spot
    // itself. GroundAt has raised that by groundUpOffset, which keeps the box out of flat ground.
    return Physics::OverlapBox(spot + Vector3::up() * centerUp, halfExtents, rot, obstacleMask, clearanceTriggers)
        .empty();
}

void VehicleCheatSpawner::Register(GameObject* vehicle) const {
    CarInteraction* ci = CarInteraction::Instance.get();
    if (!addToCarLists || !ci) return;
    ci->AddCarToList(vehicle);
    if (!addToEnterableCars) return;
    for (auto& c : ci->enterableCars)
        if (c.get() == vehicle) return;
    ci->enterableCars.push_back(vehicle);
}

VehicleCheatSpawner::SpawnResult VehicleCheatSpawner::TrySpawn(const Template& vehicleTemplate) {
    // Cleared first, so lastSpawned() is empty after every outcome but success.
    lastSpawned_ = nullptr;
    if (!vehicleTemplate.valid()) return SpawnResult::Blocked(msgBlocked);
    if (CheatRestrictionTracker* t = restrictionTracker.get(); t && t->IsRestricted()) {
        std::string m = t->CurrentMessage();
        return SpawnResult::Restricted(m.empty() ? msgRestricted : m);
    }
    Transform* basis = cameraTransform ? cameraTransform.get() : player.get();
    if (!basis) return SpawnResult::Blocked(msgBlocked);

    Vector3 fwd = FlatOr(basis->forward(), Vector3::forward());
    Vector3 right = FlatOr(basis->right(), Vector3::right());
    Quaternion rot = Quaternion::LookRotation(fwd, Vector3::up());
    Vector3 base = basis->position() + fwd * forwardDistance;

    for (Vector3 candidate : Candidates(base, fwd, right, rot)) {
        Vector3 spot;
        if (!GroundAt(candidate, spot) || !Free(spot, rot)) continue;
        GameObject* v = Instantiate(vehicleTemplate, spot, rot);
        // A failed Instantiate ends the search; the remaining spots are not tried.
        if (!v) return SpawnResult::Blocked(msgBlocked);
        Register(v);
        lastSpawned_ = v;
        spawned_.push_back(v);
        return SpawnResult::Success();
    }
    return SpawnResult::Blocked(msgBlocked);
}

}  // namespace kd
