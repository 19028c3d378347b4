/*
 * Turns shapes into one triangle soup for the navigation builder and answers small questions about
 * areas and path lengths. Boxes and rectangles are split into triangles that go through
 * AddTriangle, while AddMesh appends a whole mesh in one go; both keep vertices, indices and the
 * optional area list in step. The area list stays empty as long as only walkable triangles arrive,
 * and once started it covers every triangle added through these methods.
 */
#include "platform/nav/NavMeshTypes.h"

namespace kd {

namespace {
const char* const kAreaNames[NavArea::Count] = {"Walkable", "Not Walkable", "Jump", "Footpath", "Road", "Beach"};
}

const char* NavArea::Name(int area) { return area >= 0 && area < Count ? kAreaNames[area] : ""; }

int NavArea::FromName(const std::string& name) {
    for (int i = 0; i < Count; ++i)
        if (name == kAreaNames[i]) return i;
    return -1;
}

float NavArea::DefaultCost(int area) { return area == Jump ? 2.0f : 1.0f; }

float NavMeshPath::Length() const {
    float length = 0;
    // Starts at the second corner, so a path with no corners or just one has length 0.
    for (std::size_t i = 1; i < corners.size(); ++i) length += Vector3::Distance(corners[i - 1], corners[i]);
    return length;
}

void NavMeshBuildInput::AddTriangle(Vector3 a, Vector3 b, Vector3 c, int area) {
    const int base = static_cast<int>(vertices.size());
    vertices.push_back(a);
    vertices.push_back(b);
    vertices.push_back(c);
    indices.insert(indices.end(), {base, base + 1, base + 2});
    // Keep the area list in step with the triangles once any triangle has a non-default area.
    const std::size_t tris = indices.size() / 3;
    if (area != NavArea::Walkable || !areas.empty()) {
        // The first special area also fills in the triangles before it: after two walkable ones, a
        // Road triangle makes tris 3, pads the list to two zeros and appends 4, giving {0, 0, 4}.
        areas.resize(tris - 1, static_cast<std::uint8_t>(NavArea::Walkable));
        areas.push_back(static_cast<std::uint8_t>(area));
    }
}

bool NavMeshBuildInput::AddMesh(const std::vector<Vector3>& meshVertices, const std::vector<int>& meshIndices,
                                const Matrix4x4& localToWorld, int area) {
    if (meshIndices.size() % 3 != 0) return false;
    // All indices are checked before the first append, so a refused mesh leaves the input as it
    // was.
    for (int idx : meshIndices)
        if (idx < 0 || static_cast<std::size_t>(idx) >= meshVertices.size()) return false;
    const std::size_t trisBefore = indices.size() / 3;
    const int base = static_cast<int>(vertices.size());
    for (const Vector3& v : meshVertices) vertices.push_back(localToWorld.MultiplyPoint3x4(v));
    for (int idx : meshIndices) indices.push_back(base + idx);
    if (area != NavArea::Walkable || !areas.empty()) {
        areas.resize(trisBefore, static_cast<std::uint8_t>(NavArea::Walkable));
        areas.resize(indices.size() / 3, static_cast<std::uint8_t>(area));
    }
    return true;
}

void NavMeshBuildInput::AddQuad(Vector2 min, Vector2 max, float y, int area) {
    const Vector3 a{min.x, y, min.y}, b{min.x, y, max.y}, c{max.x, y, max.y}, d{max.x, y, min.y};
    AddTriangle(a, b, c, area);
    AddTriangle(a, c, d, area);
}

void NavMeshBuildInput::AddBox(Vector3 center, Vector3 size, int area) {
    const Vector3 h = size * 0.5f;
    const Vector3 p[8] = {
        center + Vector3{-h.x, -h.y, -h.z}, center + Vector3{h.x, -h.y, -h.z}, center + Vector3{h.x, -h.y, h.z},
        center + Vector3{-h.x, -h.y, h.z},  center + Vector3{-h.x, h.y, -h.z}, center + Vector3{h.x, h.y, -h.z},
        center + Vector3{h.x, h.y, h.z},    center + Vector3{-h.x, h.y, h.z},
    };
    // Top (walkable with the given area), then the four sides and the bottom.
    AddTriangle(p[4], p[7], p[6], area);
    AddTriangle(p[4], p[6], p[5], area);
    const int faces[5][4] = {{0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}, {0, 3, 2, 1}};
    for (const auto& f : faces) {
        AddTriangle(p[f[0]], p[f[1]], p[f[2]], area);
        AddTriangle(p[f[0]], p[f[2]], p[f[3]], area);
    }
    // The solid inside, up to just under the top so that the top itself keeps its area.
    constexpr float kTopSkin = 0.25f;
    // A box up to 0.5 high gets no volume; one 2 high centred at y = 1 gets a volume from y = 0 to
    // 1.75.
    if (size.y > kTopSkin * 2)
        volumes.push_back({center - h, center + Vector3{h.x, h.y - kTopSkin, h.z}, NavArea::NotWalkable});
}

}  // namespace kd
