/*
 * Counts down to a test of the car's position against the navigation mesh and switches the
 * obstacle only when the answer changes.
 */
#include "city/NavCarObstacle.h"

#include "platform/base/Random.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshObstacle.h"
#include "platform/scene/Time.h"

namespace kd {

void NavCarObstacle::Awake() { obstacle = GetComponent<NavMeshObstacle>(); }

void NavCarObstacle::OnEnable() {
    checking_ = true;
    wait_ = checkInterval > 0 ? Random::Range(0.0f, checkInterval) : 0.0f;
}

void NavCarObstacle::OnDisable() { checking_ = false; }

void NavCarObstacle::Update() {
    if (!checking_) return;
    wait_ -= Time::deltaTime();
    if (wait_ > 0) return;
    // Adding keeps the overshoot, so the rhythm does not drift: -0.1 with an interval of 1 gives
    // 0.9. After a long frame the result may still be negative, and the clamp below then allows
    // one check in the next frame instead of a debt of several.
    wait_ += checkInterval > 0 ? checkInterval : 0.0f;
    if (wait_ < 0) wait_ = 0;
    Check();
}

void NavCarObstacle::Check() {
    NavMeshHit hit;
    const bool on = NavMesh::SamplePosition(transform()->position(), hit, sampleRadius, areaMask);
    if (on == lastOnNavMesh) return;
    if (NavMeshObstacle* o = obstacle.get()) o->SetEnabled(on);
    lastOnNavMesh = on;
}

void NavCarObstacle::ForceEnableObstacle(bool enable) {
    checking_ = false;
    if (!obstacle) obstacle = GetComponent<NavMeshObstacle>();
    if (NavMeshObstacle* o = obstacle.get()) o->SetEnabled(enable);
    lastOnNavMesh = enable;
    if (enabled() != enable) SetEnabled(enable);
}

}  // namespace kd
