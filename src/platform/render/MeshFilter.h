#pragma once
// Holds the mesh an object's renderer draws.
#include "platform/base/Math.h"
#include "platform/render/Mesh.h"
#include "platform/scene/Component.h"

namespace kd {

class MeshFilter : public Component {
public:
    MeshPtr sharedMesh;
    // This object's own mesh: the shared one is copied the first time, so writes touch only it.
    MeshPtr mesh();

private:
    MeshPtr own_;
};

}  // namespace kd
