/*
 * Copies the mesh on first write access, and again if sharedMesh has since been pointed at another
 * mesh.
 */
#include "platform/render/MeshFilter.h"

namespace kd {

MeshPtr MeshFilter::mesh() {
    if (own_ && sharedMesh == own_) return own_;
    own_ = sharedMesh ? std::make_shared<Mesh>(*sharedMesh) : std::make_shared<Mesh>();
    if (sharedMesh) own_->name = sharedMesh->name + " (Instance)";
    sharedMesh = own_;
    return own_;
}

}  // namespace kd
