/*
 * Copies the physics pose of the wheel colliders onto their models once per frame. Awake gathers
 * collider and mesh pairs from the car or bike controller on the same object, and LateUpdate walks
 * that list, so a wheel given to a controller later is not picked up. A bike's front wheel takes a
 * separate path that keeps its steering.
 */
#include "vehicles/WheelVisualSync.h"

#include "platform/physics/Rigidbody.h"
#include "platform/physics/WheelCollider.h"
#include "vehicles/BikeController.h"
#include "vehicles/VortenaCarController.h"

namespace kd {

void WheelVisualSync::Awake() {
    if (!carController) carController = gameObject()->GetComponent<VortenaCarController>();
    if (!bikeController) bikeController = gameObject()->GetComponent<BikeController>();
    // A list filled in beforehand wins over the car's own wheels.
    if (carController && wheels.empty())
        for (const auto& w : carController->wheels)
            if (w.collider && w.mesh) wheels.push_back({w.collider, w.mesh});
    if (BikeController* bike = bikeController.get()) {
        if (bike->frontWheel && bike->frontMesh) wheels.push_back({bike->frontWheel, bike->frontMesh});
        if (bike->rearWheel && bike->rearMesh) wheels.push_back({bike->rearWheel, bike->rearMesh});
    }
}

void WheelVisualSync::LateUpdate() {
    BikeController* bike = bikeController.get();
    WheelCollider* bikeFront = bike ? bike->frontWheel.get() : nullptr;
    Transform* bikeFrontMesh = bike ? bike->frontMesh.get() : nullptr;
    for (const WheelPair& p : wheels) {
        WheelCollider* c = p.collider.get();
        Transform* mesh = p.mesh.get();
        if (!c || !mesh) continue;
        Vector3 pos;
        Quaternion rot;
        c->GetWorldPose(pos, rot);
        if (bikeFront && c == bikeFront && mesh == bikeFrontMesh) {
            // The front wheel turns with the handlebar it hangs from: it keeps its own rotation
            // and only rolls, at the wheel's revolutions per minute as degrees per second.
            mesh->SetPosition(pos);
            // 60 rpm over a 0.02 s frame adds 7.2 degrees. Multiplying on the right spins the mesh
            // about its own axle, on top of the rotation it already has.
            mesh->SetLocalRotation(mesh->localRotation() *
                                   Quaternion::AngleAxis(c->rpm() * 6.0f * Time::deltaTime(), Vector3::right()));
            continue;
        }
        mesh->SetPositionAndRotation(pos, rot);
    }
}

}  // namespace kd
