#include "vehicles/WheelVisualSync.h"

#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "vehicles/VortenaCarController.h"

namespace kd {

void WheelVisualSync::Awake() {
    if (!carController) carController = gameObject()->GetComponent<VortenaCarController>();
    if (carController && wheels.empty())
        for (const auto& w : carController->wheels)
            if (w.collider && w.mesh) wheels.push_back({w.collider, w.mesh});
}

void WheelVisualSync::LateUpdate() {
    for (const WheelPair& p : wheels) {
        if (!p.collider || !p.mesh) continue;
        Vector3 pos;
        Quaternion rot;
        p.collider->GetWorldPose(pos, rot);
        p.mesh->SetPositionAndRotation(pos, rot);
    }
}

}  // namespace kd
