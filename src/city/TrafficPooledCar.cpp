/*
 * Returns a car that something else switched off to its spawner, and lets the one switch-off
 * announced by MarkPooled pass.
 */
#include "city/TrafficPooledCar.h"

#include "city/TrafficSpawner.h"
#include "platform/scene/Engine.h"

namespace kd {

void TrafficPooledCar::OnDisable() {
    if (returning) {
        returning = false;
        return;
    }
    if (pooled || Engine::quitRequested() || gameObject()->IsDestroying()) return;
    TrafficSpawner* owner = spawner.get();
    // The current Instance stands in when the bound spawner is gone.
    if (!owner || owner->IsDestroying()) owner = TrafficSpawner::Instance.get();
    if (!owner || owner->IsDestroying() || owner->gameObject()->IsDestroying()) return;
    owner->ReturnCarToPool(gameObject(), TrafficSpawner::ReturnReason::Culled);
}

}  // namespace kd
