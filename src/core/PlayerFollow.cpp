/*
 * Copies the pose of one target: a set vehicle wins over the player, and with neither the object
 * stays put.
 */
#include "core/PlayerFollow.h"

namespace kd {

void PlayerFollow::LateUpdate() {
    Transform* self = transform();
    if (Transform* v = currentVehicle.get()) {
        // The offset is added along world axes and does not turn with the vehicle.
        self->SetPosition(v->position() + inVehicleOffset);
        if (followRotation) self->SetRotation(v->rotation());
    } else if (Transform* p = playerTransform.get()) {
        self->SetPosition(p->position() + onFootOffset);
        if (followRotation) self->SetRotation(p->rotation());
    }
}

}  // namespace kd
