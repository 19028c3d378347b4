#pragma once
// Plain data shared by the navigation builder, the runtime world and the game-facing components.
#include "platform/base/Math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kd {

// Navigation areas by index. A mask picks areas by bit: bit i set means area i is allowed.
namespace NavArea {
inline constexpr int Walkable = 0;
inline constexpr int NotWalkable = 1;
inline constexpr int Jump = 2;
inline constexpr int Footpath = 3;
inline constexpr int Road = 4;
inline constexpr int Beach = 5;
inline constexpr int Count = 6;
inline constexpr int AllAreas = -1;
// Name of an area index, or an empty string when there is none.
const char* Name(int area);
// Index of an area by name, or -1 when no area has that name.
int FromName(const std::string& name);
// Travel cost per metre a new world starts with: 2 for "Jump", 1 for the others.
float DefaultCost(int area);
}  // namespace NavArea

struct NavMeshHit {
    Vector3 position;
    Vector3 normal;
    float distance = Mathf::Infinity;
    int mask = 0;  // bit of the area that was hit
    bool hit = false;
};

enum class NavMeshPathStatus { PathComplete, PathPartial, PathInvalid };

class NavMeshPath {
public:
    NavMeshPathStatus status = NavMeshPathStatus::PathInvalid;
    std::vector<Vector3> corners;

    void ClearCorners() {
        corners.clear();
        status = NavMeshPathStatus::PathInvalid;
    }
    // Length of the polyline through the corners.
    float Length() const;
};

enum class ObstacleAvoidanceType {
    NoObstacleAvoidance,
    LowQualityObstacleAvoidance,
    MedQualityObstacleAvoidance,
    GoodQualityObstacleAvoidance,
    HighQualityObstacleAvoidance,
};

// The agent the mesh is built for, and how finely it is sampled.
struct NavMeshBuildSettings {
    float agentRadius = 0.4f;
    float agentHeight = 1.8f;
    float agentClimb = 0.4f;
    float agentSlope = 45.0f;  // degrees
    float cellSize = 0.2f;     // horizontal voxel size, metres
    float cellHeight = 0.1f;   // vertical voxel size, metres
    int tileSize = 128;        // cells along a tile edge
    float maxSimplificationError = 1.3f;
    int maxObstacles = 2048;
    int threads = 0;  // 0: one per hardware thread
};

// An axis-aligned box that gives every walkable surface whose floor lies inside it an area;
// "Not Walkable" removes them. Closed meshes are hollow to the voxeliser, so the floor inside a
// building stays walkable unless a volume fills the building.
struct NavMeshBuildVolume {
    Vector3 min;
    Vector3 max;
    int area = NavArea::NotWalkable;
};

// A triangle soup: every three indices make a triangle, and each triangle has an area index.
// An empty area list makes every triangle "Walkable".
struct NavMeshBuildInput {
    std::vector<Vector3> vertices;
    std::vector<int> indices;
    std::vector<std::uint8_t> areas;
    std::vector<NavMeshBuildVolume> volumes;
    NavMeshBuildSettings settings;

    // Appends a triangle.
    void AddTriangle(Vector3 a, Vector3 b, Vector3 c, int area = NavArea::Walkable);
    // Appends an axis-aligned solid box: its top has the given area, its sides are walls, and a
    // volume clears the floor enclosed inside it.
    void AddBox(Vector3 center, Vector3 size, int area = NavArea::Walkable);
    // Appends an indexed mesh placed by a local-to-world matrix, every triangle with one area.
    // A mesh whose index count is not a multiple of 3 or whose indices leave its vertices is
    // refused whole (false).
    bool AddMesh(const std::vector<Vector3>& meshVertices, const std::vector<int>& meshIndices,
                 const Matrix4x4& localToWorld, int area = NavArea::Walkable);
    // Appends a flat rectangle at height y covering [min.x, max.x] x [min.y, max.y] (x, z).
    void AddQuad(Vector2 min, Vector2 max, float y, int area = NavArea::Walkable);
};

}  // namespace kd
