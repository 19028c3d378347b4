#pragma once
// The navigation of the active scene, as the game sees it: area names, queries and the build
// that the scene's content code runs over its static geometry. The world belongs to the scene
// that was being built (or was active) when it was built, and is cleared when that scene unloads.
//
// Building, from a scene builder:
//     NavMeshBuildInput in;
//     in.AddMesh(groundVerts, groundTris, ground->localToWorldMatrix(), NavArea::Walkable);
//     in.AddBox(center, size, NavArea::NotWalkable);          // a building: walls, roof, solid inside
//     in.AddQuad(min, max, 0.15f, NavArea::Footpath);         // a raised footpath
//     in.volumes.push_back({min, max, NavArea::Beach});       // relabel the floor inside a box
//     NavMesh::BuildCached(in, "navmesh/kodrava.nav", &error);
// Enclosed hollow meshes need a "Not Walkable" volume (AddBox adds one), or their inside floor
// becomes a walkable island.
#include "platform/nav/NavMeshBuilder.h"
#include "platform/nav/NavMeshTypes.h"

#include <filesystem>
#include <string>

namespace kd {

class NavMeshWorld;
class Scene;

struct NavMeshLoadInfo {
    bool fromCache = false;
    double seconds = 0;  // building or reading, up to a usable world
    int triangles = 0;
    int tiles = 0;
};

class NavMesh {
public:
    static constexpr int AllAreas = NavArea::AllAreas;

    // Area index of a name ("Walkable", "Not Walkable", "Jump", "Footpath", "Road", "Beach"), or -1.
    static int GetAreaFromName(const std::string& name) { return NavArea::FromName(name); }

    // Replaces the navigation with one built from input. On failure the old one is cleared and
    // error says why.
    static bool Build(const NavMeshBuildInput& input, std::string* error = nullptr);
    // Same, keeping the built data in a file of the data folder: when the file holds data built
    // from the same geometry and settings it is used instead of building; otherwise the mesh is
    // built and the file rewritten. A damaged file is rebuilt over.
    static bool BuildCached(const NavMeshBuildInput& input, const std::filesystem::path& cacheFile,
                            std::string* error = nullptr);
    static void Clear();
    static const NavMeshLoadInfo& lastLoad();

    // The current world, or null before a build. Its address changes with every build.
    static NavMeshWorld* world();
    // Counts builds and clears, so that holders of agent and obstacle ids know when to re-place.
    static int generation();
    // The scene the current world belongs to.
    static Scene* ownerScene();

    // Queries of the current world; without one they find nothing.
    static bool SamplePosition(Vector3 sourcePosition, NavMeshHit& hit, float maxDistance, int areaMask);
    static bool CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, int areaMask, NavMeshPath& path);
    static bool FindClosestEdge(Vector3 sourcePosition, NavMeshHit& hit, int areaMask);
    static bool Raycast(Vector3 sourcePosition, Vector3 targetPosition, NavMeshHit& hit, int areaMask);
    static void SetAreaCost(int areaIndex, float cost);
    static float GetAreaCost(int areaIndex);
};

}  // namespace kd
