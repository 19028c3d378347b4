#pragma once
// A static triangle mesh (or one on a kinematic body), from vertex and index arrays. Without
// a mesh it takes no part in the simulation.
#include <memory>
#include <vector>

#include "platform/physics/Collider.h"

namespace kd {

class MeshCollider : public Collider {
public:
    void SetMesh(std::vector<Vector3> vertices, std::vector<int> indices);
    void SetMesh(std::shared_ptr<const TriangleMesh> mesh);
    const std::shared_ptr<const TriangleMesh>& mesh() const { return mesh_; }

protected:
    ShapeDesc LocalShape() const override { return ShapeDesc::Mesh(mesh_); }
    void Register() override;

private:
    std::shared_ptr<const TriangleMesh> mesh_;
};

}  // namespace kd
