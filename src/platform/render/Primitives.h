#pragma once
// The built-in meshes, centred on the origin:
//   Box      1 x 1 x 1
//   Sphere   radius 0.5
//   Cylinder radius 0.5, height 2 (y), with caps
//   Capsule  radius 0.5, height 2 (y)
//   Plane    10 x 10 in x and z, facing +y, 10 x 10 cells
//   Quad     1 x 1 in x and y, facing -z (towards a camera looking down +z)
#include "platform/render/MeshData.h"

namespace kd {

enum class PrimitiveType { Box, Sphere, Cylinder, Capsule, Plane, Quad };
inline constexpr int kPrimitiveTypeCount = 6;

class Primitives {
public:
    static MeshData Create(PrimitiveType type);
    static MeshData Box();
    static MeshData Sphere(int segments = 16, int rings = 10);
    static MeshData Cylinder(int segments = 16);
    static MeshData Capsule(int segments = 16, int ringsPerCap = 5);
    static MeshData Plane(int cells = 10);
    static MeshData Quad();
    static const char* Name(PrimitiveType type);
};

}  // namespace kd
