/*
 * Swaps a collider's triangle mesh and keeps its registration in step: a registered collider has
 * its shape refreshed or, for a null mesh, is withdrawn, and an unregistered one registers once it
 * has a mesh and is active.
 */
#include "platform/physics/MeshCollider.h"

#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/GameObject.h"

namespace kd {

void MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> indices) {
    auto m = std::make_shared<TriangleMesh>();
    m->vertices = std::move(vertices);
    m->indices = std::move(indices);
    SetMesh(std::shared_ptr<const TriangleMesh>(std::move(m)));
}

void MeshCollider::SetMesh(std::shared_ptr<const TriangleMesh> mesh) {
    // Stored before the calls below, since LocalShape and Register both read mesh_.
    mesh_ = std::move(mesh);
    if (Registered()) {
        if (mesh_)
            ShapeChanged();
        else
            Unregister();
    } else if (mesh_ && isActiveAndEnabled()) {
        Register();
    }
}

void MeshCollider::Register() {
    if (!mesh_) return;  // nothing to collide with yet
    Collider::Register();
}

}  // namespace kd
