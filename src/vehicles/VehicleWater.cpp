/*
 * Slows, blocks and finally switches off a vehicle in water. Contact calls store the surface
 * height and set isInWater; while that is set, FixedUpdate compares the height with the colliders'
 * combined box, blends the damping and disables the vehicle at the threshold. A player leaving a
 * deep vehicle leads to the same end through a short delayed sequence. Awake must run first, since
 * it caches the body, its dry damping and the colliders the rest works from.
 */
#include "vehicles/VehicleWater.h"

#include <exception>

#include "platform/base/Log.h"
#include "platform/base/Mathf.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/TwoWheelControl.h"
#include "vehicles/VortenaCarController.h"

namespace kd {

int VehicleWater::sunkSinceLoad = 0;

void VehicleWater::Awake() {
    rb_ = GetComponent<Rigidbody>();
    if (Rigidbody* rb = rb_.get()) {
        ownDrag_ = rb->drag();
        ownAngularDrag_ = rb->angularDrag();
        ownGravity_ = rb->useGravity();
    }
    for (Collider* c : GetComponentsInChildren<Collider>(true)) colliders_.push_back(c);
    car_ = GetComponent<VortenaCarController>();
}

float VehicleWater::GetSubmerge01() const {
    bool any = false;
    Bounds b;
    for (const Ref<Collider>& ref : colliders_) {
        Collider* c = ref.get();
        if (!c) continue;
        if (!any) {
            b = c->bounds();
            any = true;
        } else if (!c->isTrigger()) {
            b.Encapsulate(c->bounds());
        }
    }
    if (!any) return 0;
    float bottom = b.min().y, top = b.max().y;
    return Mathf::Clamp01((waterSurfaceY - bottom) / Mathf::Max(top - bottom, 0.001f));
}

void VehicleWater::FixedUpdate() {
    Rigidbody* rb = rb_.get();
    if (!isInWater || !rb) return;
    float s = GetSubmerge01();
    lastSubmerge01 = s;
    float dt = Time::fixedDeltaTime();
    // Linear blend from dry to water damping: own drag 0, water 10 and half submerged aim for 5.
    // The body approaches that by at most dampingSmooth * dt, which is 0.08 for a 0.02 s step at
    // 4.
    float lin = ownDrag_ + s * (waterLinearDamping - ownDrag_);
    float ang = ownAngularDrag_ + s * (waterAngularDamping - ownAngularDrag_);
    if (isPermanentlyDisabled) {
        // A sunk vehicle stays as heavy as full water makes it.
        lin = Mathf::Max(lin, waterLinearDamping);
        ang = Mathf::Max(ang, waterAngularDamping);
    }
    float step = Mathf::Clamp01(dampingSmooth * dt);
    rb->SetDrag(Mathf::MoveTowards(rb->drag(), lin, step));
    rb->SetAngularDrag(Mathf::MoveTowards(rb->angularDrag(), ang, step));
    rb->AddForce(-rb->velocity() * (s * waterResistance), ForceMode::Acceleration);
    rb->AddTorque(-rb->angularVelocity() * (s * waterAngularResistance), ForceMode::Acceleration);
    if (!isPermanentlyDisabled && s >= disableAtSubmerge01) DisableVehiclePermanently();
    if (isPermanentlyDisabled) {
        rb->SetDrag(Mathf::Max(rb->drag(), waterLinearDamping));
        rb->SetAngularDrag(Mathf::Max(rb->angularDrag(), waterAngularDamping));
    }
}

void VehicleWater::WaterEnterOrStay(float surfaceY) {
    Rigidbody* rb = rb_.get();
    if (!rb) return;
    waterSurfaceY = surfaceY;
    isInWater = true;
    rb->SetUseGravity(true);
}

// A sunk vehicle returns before the restore, so it keeps its gravity and heavy damping after
// contact ends.
void VehicleWater::WaterExit() {
    isInWater = false;
    Rigidbody* rb = rb_.get();
    if (!rb || isPermanentlyDisabled) return;
    rb->SetUseGravity(ownGravity_);
    rb->SetDrag(ownDrag_);
    rb->SetAngularDrag(ownAngularDrag_);
}

bool VehicleWater::CanPlayerEnter() const {
    if (isPermanentlyDisabled) return false;
    return !(blockEnterWhenSubmerged && isInWater && lastSubmerge01 >= blockEnterSubmerge01);
}

void VehicleWater::OnPlayerExitedVehicle() {
    if (isPermanentlyDisabled || !disableAfterPlayerExitIfSubmerged || disablePending_) return;
    if (!isInWater) return;
    float s = GetSubmerge01();
    lastSubmerge01 = s;
    if (s < disableAfterExitSubmerge01) return;
    // Set before the sequence starts, so a second exit during the delay starts no second
    // countdown.
    disablePending_ = true;
    StartSequence(DisableAfter(Mathf::Max(0.0f, disableAfterExitDelay)));
}

Sequence VehicleWater::DisableAfter(float delay) {
    co_await WaitSeconds(delay);
    if (!isPermanentlyDisabled) DisableVehiclePermanently();
}

// The flag is raised before the release calls, so an exit that reports back to
// OnPlayerExitedVehicle returns at once. Testing it before counting keeps sunkSinceLoad at one per
// vehicle when this runs again.
void VehicleWater::DisableVehiclePermanently() {
    if (!isPermanentlyDisabled) ++sunkSinceLoad;
    isPermanentlyDisabled = true;
    GameObject* self = gameObject();
    // A standard exception from one release is logged, and the steps after it still run.
    auto release = [](auto&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            Log::Warning("sinking vehicle: {}", e.what());
        }
    };
    if (VortenaCarController* c = car_.get()) {
        release([c] { c->SetPlayerControl(false); });
        c->SetEnabled(false);
    }
    if (TwoWheelControl* bike = self->GetComponent<TwoWheelControl>())
        release([bike] { bike->SetPlayerControl(false); });
    if (CarInteraction* ci = CarInteraction::Instance.get()) {
        ci->LeaveLists(self);
        if (ci->playerInCar && ci->currentCar.get() == self) ci->ExitCar();
    }
    if (Rigidbody* rb = rb_.get()) {
        rb->SetUseGravity(true);
        rb->SetDrag(Mathf::Max(rb->drag(), waterLinearDamping));
        rb->SetAngularDrag(Mathf::Max(rb->angularDrag(), waterAngularDamping));
    }
}

}  // namespace kd
