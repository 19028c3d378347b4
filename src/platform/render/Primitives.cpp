/*
 * Builds the built-in meshes from a few shared pieces: flat faces, surfaces of revolution and
 * round caps. The pieces append vertices and indices to one MeshData, so several can be joined in
 * a mesh. They pay no attention to winding; each shape therefore ends with
 * OrientTrianglesToNormals, which needs the vertex normals to be right already.
 */
#include "platform/render/Primitives.h"

#include <cmath>

namespace kd {
namespace {

void AddVertex(MeshData& m, Vector3 p, Vector3 n, Vector2 uv) {
    m.positions.push_back(p);
    m.normals.push_back(n);
    m.uvs.push_back(uv);
}

// A quad from four corners in order around it; winding is fixed afterwards from the normals.
void AddFace(MeshData& m, Vector3 a, Vector3 b, Vector3 c, Vector3 d, Vector3 n) {
    // Taken before the vertices are added, so the indices stay right when the mesh already holds
    // other faces.
    uint32_t base = static_cast<uint32_t>(m.positions.size());
    AddVertex(m, a, n, {0, 0});
    AddVertex(m, b, n, {1, 0});
    AddVertex(m, c, n, {1, 1});
    AddVertex(m, d, n, {0, 1});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

// A surface of revolution around y from a profile of (radius, y, normal in the profile plane) rows.
struct ProfilePoint {
    float radius, y;
    Vector2 normal;  // (outward, up)
    float v;
};

// Each profile row becomes a ring of vertices, and neighbouring rings are joined by two triangles
// per segment. Both segments and the profile's normals must be non-zero, as they are divided by or
// normalized.
void AddRevolution(MeshData& m, const std::vector<ProfilePoint>& profile, int segments) {
    uint32_t base = static_cast<uint32_t>(m.positions.size());
    for (const ProfilePoint& p : profile) {
        // One vertex more than there are segments: the first and last share a position but carry u
        // 0 and 1, so a texture wraps round without running backwards across the last segment.
        for (int s = 0; s <= segments; ++s) {
            float u = static_cast<float>(s) / static_cast<float>(segments);
            float a = u * 2.0f * Mathf::PI;
            float cx = std::cos(a), sz = std::sin(a);
            Vector3 pos{p.radius * cx, p.y, p.radius * sz};
            Vector3 n = Vector3{p.normal.x * cx, p.normal.y, p.normal.x * sz}.normalized();
            AddVertex(m, pos, n, {u, p.v});
        }
    }
    uint32_t row = static_cast<uint32_t>(segments + 1);
    for (size_t r = 0; r + 1 < profile.size(); ++r) {
        for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s) {
            // With 16 segments a row has 17 vertices, so for r = 1 and s = 2 from base 0 the
            // corners are 19, 20, 36 and 37.
            uint32_t i0 = base + static_cast<uint32_t>(r) * row + s, i1 = i0 + 1, i2 = i0 + row, i3 = i2 + 1;
            // Skip the degenerate triangles at the poles.
            if (profile[r].radius > 0.0f) m.indices.insert(m.indices.end(), {i0, i1, i3});
            if (profile[r + 1].radius > 0.0f) m.indices.insert(m.indices.end(), {i0, i3, i2});
        }
    }
}

// A fan around a centre vertex. The rim gets vertices of its own, because the side's vertices at
// the same places have outward normals and sharing them would shade the edge as if it were
// rounded.
void AddCap(MeshData& m, float y, float radius, int segments, bool up) {
    Vector3 n = up ? Vector3::up() : Vector3::down();
    uint32_t centre = static_cast<uint32_t>(m.positions.size());
    AddVertex(m, {0, y, 0}, n, {0.5f, 0.5f});
    for (int s = 0; s <= segments; ++s) {
        float a = static_cast<float>(s) / static_cast<float>(segments) * 2.0f * Mathf::PI;
        AddVertex(m, {radius * std::cos(a), y, radius * std::sin(a)}, n,
                  {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
    }
    for (uint32_t s = 0; s < static_cast<uint32_t>(segments); ++s)
        m.indices.insert(m.indices.end(), {centre, centre + 1 + s, centre + 2 + s});
}

}  // namespace

MeshData Primitives::Box() {
    MeshData m;
    const float h = 0.5f;
    for (int axis = 0; axis < 3; ++axis) {
        for (float sign : {-1.0f, 1.0f}) {
            Vector3 n, u, v;
            n[axis] = sign;
            u[(axis + 1) % 3] = h;
            v[(axis + 2) % 3] = h;
            // For axis 0 and sign 1, n is (1, 0, 0) and c is (0.5, 0, 0), with u along y and v
            // along z, so the corners are (0.5, ±0.5, ±0.5).
            Vector3 c = n * h;
            AddFace(m, c - u - v, c + u - v, c + u + v, c - u + v, n);
        }
    }
    m.OrientTrianglesToNormals();
    return m;
}

MeshData Primitives::Sphere(int segments, int rings) {
    MeshData m;
    std::vector<ProfilePoint> profile;
    for (int r = 0; r <= rings; ++r) {
        float t = static_cast<float>(r) / static_cast<float>(rings);
        // Latitude from -90 to 90 degrees: with 10 rings, row 5 has phi 0 and lies on the equator
        // with radius 0.5 and y 0.
        float phi = -Mathf::PI * 0.5f + t * Mathf::PI;
        float c = std::cos(phi), s = std::sin(phi);
        // The pole radius is set to exactly zero because a rounded cosine may come out slightly
        // above it, and AddRevolution would then keep the degenerate triangles.
        profile.push_back({r == 0 || r == rings ? 0.0f : 0.5f * c, 0.5f * s, {c, s}, t});
    }
    AddRevolution(m, profile, segments);
    m.OrientTrianglesToNormals();
    return m;
}

MeshData Primitives::Cylinder(int segments) {
    MeshData m;
    AddRevolution(m, {{0.5f, -1.0f, {1, 0}, 0.0f}, {0.5f, 1.0f, {1, 0}, 1.0f}}, segments);
    AddCap(m, 1.0f, 0.5f, segments, true);
    AddCap(m, -1.0f, 0.5f, segments, false);
    m.OrientTrianglesToNormals();
    return m;
}

MeshData Primitives::Capsule(int segments, int ringsPerCap) {
    MeshData m;
    std::vector<ProfilePoint> profile;
    const float r = 0.5f, half = 0.5f;  // body from -0.5 to 0.5, caps reach -1 and 1
    // This cap ends at y -0.5 and the next one starts at y 0.5, both with radius 0.5 and level
    // normals, so the band between those two rows forms the straight body.
    for (int i = 0; i <= ringsPerCap; ++i) {
        float phi = -Mathf::PI * 0.5f + Mathf::PI * 0.5f * static_cast<float>(i) / static_cast<float>(ringsPerCap);
        float c = std::cos(phi), s = std::sin(phi);
        profile.push_back({i == 0 ? 0.0f : r * c, -half + r * s, {c, s}, 0.0f});
    }
    for (int i = 0; i <= ringsPerCap; ++i) {
        float phi = Mathf::PI * 0.5f * static_cast<float>(i) / static_cast<float>(ringsPerCap);
        float c = std::cos(phi), s = std::sin(phi);
        profile.push_back({i == ringsPerCap ? 0.0f : r * c, half + r * s, {c, s}, 0.0f});
    }
    // v follows height rather than row number, so the texture is not squeezed into the caps: y
    // -0.5 gives 0.25 and y 0.5 gives 0.75.
    for (ProfilePoint& p : profile) p.v = (p.y + 1.0f) * 0.5f;
    AddRevolution(m, profile, segments);
    m.OrientTrianglesToNormals();
    return m;
}

MeshData Primitives::Plane(int cells) {
    MeshData m;
    const float size = 10.0f;
    const int n = cells < 1 ? 1 : cells;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            float u = static_cast<float>(x) / static_cast<float>(n), v = static_cast<float>(z) / static_cast<float>(n);
            AddVertex(m, {(u - 0.5f) * size, 0, (v - 0.5f) * size}, Vector3::up(), {u, v});
        }
    uint32_t row = static_cast<uint32_t>(n + 1);
    for (uint32_t z = 0; z < static_cast<uint32_t>(n); ++z)
        for (uint32_t x = 0; x < static_cast<uint32_t>(n); ++x) {
            uint32_t i0 = z * row + x, i1 = i0 + 1, i2 = i0 + row, i3 = i2 + 1;
            // In this order the triangles face down, since x cross z is -y; the call below turns
            // them to match the up normals.
            m.indices.insert(m.indices.end(), {i0, i1, i3, i0, i3, i2});
        }
    m.OrientTrianglesToNormals();
    return m;
}

MeshData Primitives::Quad() {
    MeshData m;
    AddFace(m, {-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}, Vector3::back());
    m.OrientTrianglesToNormals();
    return m;
}

MeshData Primitives::Create(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Box:
            return Box();
        case PrimitiveType::Sphere:
            return Sphere();
        case PrimitiveType::Cylinder:
            return Cylinder();
        case PrimitiveType::Capsule:
            return Capsule();
        case PrimitiveType::Plane:
            return Plane();
        case PrimitiveType::Quad:
            return Quad();
    }
    // Reached only by a value outside the enum, which gets a box rather than an empty mesh.
    return Box();
}

const char* Primitives::Name(PrimitiveType type) {
    switch (type) {
        case PrimitiveType::Box:
            return "Box";
        case PrimitiveType::Sphere:
            return "Sphere";
        case PrimitiveType::Cylinder:
            return "Cylinder";
        case PrimitiveType::Capsule:
            return "Capsule";
        case PrimitiveType::Plane:
            return "Plane";
        case PrimitiveType::Quad:
            return "Quad";
    }
    return "?";
}

}  // namespace kd
