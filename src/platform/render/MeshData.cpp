/*
 * Checks and derives geometry held in plain arrays: positions, optional per-vertex arrays and a
 * triangle index list. Validate reports the first problem as text, or an empty string when there
 * is none. The other methods compute bounds, rebuild normals from the triangles, or fix winding to
 * agree with the normals.
 */
#include "platform/render/MeshData.h"

#include <fmt/format.h>

#include <cmath>

namespace kd {

std::string MeshData::Validate() const {
    const size_t n = positions.size();
    if (n == 0) return "mesh has no vertices";
    if (!normals.empty() && normals.size() != n)
        return fmt::format("mesh has {} normals for {} vertices", normals.size(), n);
    if (!colors.empty() && colors.size() != n)
        return fmt::format("mesh has {} colours for {} vertices", colors.size(), n);
    if (!uvs.empty() && uvs.size() != n) return fmt::format("mesh has {} uvs for {} vertices", uvs.size(), n);
    if (indices.size() % 3 != 0) return fmt::format("mesh index count {} is not a multiple of 3", indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= n) return fmt::format("mesh index {} at {} is out of range ({} vertices)", indices[i], i, n);
    // A NaN or infinity would spread into bounds and normals.
    for (const Vector3& p : positions)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return "mesh has a non-finite position";
    return {};
}

Bounds MeshData::CalculateBounds() const {
    Bounds b;
    // Without positions there is no first point to start from, so the default bounds are returned.
    if (positions.empty()) return b;
    Vector3 mn = positions[0], mx = positions[0];
    for (const Vector3& p : positions) {
        mn = Vector3::Min(mn, p);
        mx = Vector3::Max(mx, p);
    }
    b.SetMinMax(mn, mx);
    return b;
}

void MeshData::RecalculateNormals() {
    normals.assign(positions.size(), Vector3::zero());
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        if (a >= positions.size() || b >= positions.size() || c >= positions.size()) continue;
        // The cross product is left unnormalised, so larger triangles weigh more: legs of 2 and 2
        // at a right angle give length 4, legs of 1 and 1 give 1.
        Vector3 n = Vector3::Cross(positions[b] - positions[a], positions[c] - positions[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vector3& n : normals) {
        Vector3 u = n.normalized();
        // Vertices that no triangle uses, or whose faces cancel out, get an up normal instead of
        // zero.
        n = u == Vector3::zero() ? Vector3::up() : u;
    }
}

// Expects indices that Validate accepts. Does nothing unless there is one normal per vertex.
void MeshData::OrientTrianglesToNormals() {
    if (normals.size() != positions.size()) return;
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
        Vector3 face = Vector3::Cross(positions[b] - positions[a], positions[c] - positions[a]);
        Vector3 vn = normals[a] + normals[b] + normals[c];
        // A negative dot product means the face points against its vertex normals; swapping two
        // corners, (0, 1, 2) to (0, 2, 1), turns it round.
        if (Vector3::Dot(face, vn) < 0.0f) std::swap(indices[t + 1], indices[t + 2]);
    }
}

}  // namespace kd
