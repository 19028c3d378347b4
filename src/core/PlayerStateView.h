#pragma once
// What the game state reads of the player's situation, each from the area that knows it. The
// game state (core) sits below all of them and meets them only through these; a missing one
// reads as "no" (not swimming, not in a vehicle, not in the shop).
#include <string>

#include "platform/base/Math.h"

namespace kd {

// The swim system (player folder).
class SwimState {
public:
    virtual ~SwimState() = default;
    virtual bool IsSwimming() const = 0;
    virtual bool IsInWater() const = 0;
};

// The player's animator (player folder): the weapon-hold flags.
class PlayerAnimation {
public:
    virtual ~PlayerAnimation() = default;
    virtual void SetBool(const std::string& name, bool value) = 0;
};

// The gun shop's entry zone (weapons folder).
class ShopState {
public:
    virtual ~ShopState() = default;
    virtual bool InShop() const = 0;
};

// A gun (weapons folder), found on the gun's object.
class GunAmmo {
public:
    virtual ~GunAmmo() = default;
    virtual void RefillFullAmmo() = 0;
};

// The vehicle interaction (vehicles folder).
class DrivingState {
public:
    virtual ~DrivingState() = default;
    virtual bool PlayerInVehicle() const = 0;
};

// The player camera (camera folder): snapping back behind the player.
class CameraSnap {
public:
    virtual ~CameraSnap() = default;
    virtual void SnapToNormal() = 0;
    virtual void ResetFollowVelocity() = 0;
};

// The metro ride (metro folder, on the player): while the player rides a train, a save stores the
// platform of the station the train runs to instead of a spot inside the moving coach.
class RideSavePose {
public:
    virtual ~RideSavePose() = default;
    virtual bool TryGetSavePose(Vector3& position, Quaternion& rotation) const = 0;
};

}  // namespace kd
