#pragma once
// A vehicle in water: heavier damping and drag the deeper it sits, no getting in once it is a
// third under, and switched off for good (never destroyed; it keeps sinking) once nearly under or
// left by the player deep in the water.
#include <vector>

#include "platform/scene/Core.h"
#include "player/VehicleWaterContact.h"
#include "vehicles/VehicleWaterState.h"

namespace kd {

class Collider;
class Rigidbody;
class VortenaCarController;
class TwoWheelControl;

class VehicleWater : public Component, public VehicleWaterState, public VehicleWaterContact {
public:
    float disableAtSubmerge01 = 0.9f;
    float waterLinearDamping = 10, waterAngularDamping = 8;
    float waterResistance = 3, waterAngularResistance = 1.5f;
    float dampingSmooth = 4;
    bool blockEnterWhenSubmerged = true;
    float blockEnterSubmerge01 = 0.35f;
    bool disableAfterPlayerExitIfSubmerged = true;
    float disableAfterExitSubmerge01 = 0.35f;
    float disableAfterExitDelay = 0.15f;

    bool isInWater = false;
    bool isPermanentlyDisabled = false;
    float waterSurfaceY = 0;
    float lastSubmerge01 = 0;
    // Vehicles switched off for good since the scene was loaded, for the report.
    static int sunkSinceLoad;

    void Awake() override;
    void FixedUpdate() override;

    float WaterSurfaceY() const { return waterSurfaceY; }
    float GetSubmerge01() const;
    void WaterEnterOrStay(float surfaceY);
    void WaterExit();
    void DisableVehiclePermanently();
    void OnPlayerExitedVehicle();

    bool CanPlayerEnter() const override;
    void OnPlayerExited() override { OnPlayerExitedVehicle(); }
    void OnWaterEnterOrStay(GameObject*, float surfaceY) override { WaterEnterOrStay(surfaceY); }
    void OnWaterExit(GameObject*) override { WaterExit(); }

private:
    Sequence DisableAfter(float delay);
    Ref<Rigidbody> rb_;
    std::vector<Ref<Collider>> colliders_;
    float ownDrag_ = 0, ownAngularDrag_ = 0.05f;
    bool ownGravity_ = true;
    Ref<VortenaCarController> car_;
    bool disablePending_ = false;
};

}  // namespace kd
