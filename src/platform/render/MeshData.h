#pragma once
// Triangle mesh data on the CPU: what the renderer uploads and what Mesh components read and write.
// Front faces wind clockwise seen from their front side (left-handed world), so for a triangle
// (a, b, c) the face normal is Cross(b - a, c - a).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/Math.h"

namespace kd {

struct MeshData {
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;   // empty, or one per position
    std::vector<Color> colors;      // empty (white), or one per position
    std::vector<Vector2> uvs;       // empty, or one per position
    std::vector<uint32_t> indices;  // three per triangle

    // Empty when the data can be drawn; otherwise what is wrong with it.
    std::string Validate() const;
    size_t triangleCount() const { return indices.size() / 3; }
    Bounds CalculateBounds() const;
    // Area-weighted vertex normals from the triangles.
    void RecalculateNormals();
    // Swaps the winding of triangles whose face normal points away from their vertex normals.
    void OrientTrianglesToNormals();
};

}  // namespace kd
