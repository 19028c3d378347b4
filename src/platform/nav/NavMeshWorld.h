#pragma once
// The runtime navigation of one scene: the tiled mesh, its queries, the carved obstacles and the
// crowd of agents. Created from baked data; everything runs on the main thread.
#include "platform/nav/NavMeshBakedData.h"
#include "platform/nav/NavMeshTypes.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class dtNavMesh;
class dtNavMeshQuery;
class dtTileCache;
class dtQueryFilter;
struct dtTileCacheAlloc;

namespace kd {

class NavCrowd;
class NavLayerCompressor;
class NavPathRequests;

class NavMeshWorld {
public:
    // Builds the polygons of every layer. Fails with a message on data the tile cache refuses.
    static std::unique_ptr<NavMeshWorld> Create(const NavMeshBakedData& data, std::string* error = nullptr);
    ~NavMeshWorld();
    NavMeshWorld(const NavMeshWorld&) = delete;
    NavMeshWorld& operator=(const NavMeshWorld&) = delete;

    const NavMeshBuildSettings& settings() const { return settings_; }
    std::uint64_t sourceHash() const { return sourceHash_; }
    int tileCount() const;  // tiles that hold polygons
    int polygonCount() const;
    int triangleCount() const;  // triangles of the detail meshes

    // --- queries (area masks pick areas by bit; NavArea::AllAreas is every area) ---
    // Nearest point of the mesh within maxDistance of point.
    bool SamplePosition(Vector3 point, NavMeshHit& hit, float maxDistance, int areaMask) const;
    // Path between two points near the mesh, planned at once (for one-off callers; long or
    // repeated requests go to paths(), which plans them within a budget per frame): complete, partial (ends at the
    // point nearest the target that can be reached) or invalid (a point is off the mesh); corners from start to end.
    bool CalculatePath(Vector3 from, Vector3 to, int areaMask, NavMeshPath& path) const;
    // The nearest wall edge to a point on the mesh: its position, the horizontal direction from
    // the edge to the point, and the distance.
    bool FindClosestEdge(Vector3 point, NavMeshHit& hit, int areaMask) const;
    // Walks a straight line along the mesh surface; true (with the stop point) when a wall or an
    // excluded area cuts it short, or when it starts off the mesh (stopping where it starts).
    bool Raycast(Vector3 from, Vector3 to, NavMeshHit& hit, int areaMask) const;

    // Travel cost per metre of an area (default 1; cheaper areas are preferred by paths).
    void SetAreaCost(int area, float cost);
    float GetAreaCost(int area) const;

    // --- obstacles: carved into the mesh on the next Update, widened by the agent radius ---
    // An upright cylinder standing on bottomCenter.
    int AddCylinderObstacle(Vector3 bottomCenter, float radius, float height, bool active = true);
    // A box turned by yawDegrees about the vertical axis.
    int AddBoxObstacle(Vector3 center, Vector3 halfExtents, float yawDegrees, bool active = true);
    // Switches carving on or off without forgetting the obstacle.
    bool SetObstacleActive(int id, bool active);
    bool RemoveObstacle(int id);
    bool HasObstacle(int id) const { return obstacles_.count(id) != 0; }
    // True when every obstacle change has been carved into the mesh.
    bool obstaclesUpToDate() const;

    // Path requests planned a slice per frame.
    NavPathRequests& paths() { return *paths_; }
    const NavPathRequests& paths() const { return *paths_; }

    // Carves pending obstacle changes, plans a slice of the path requests, then steps the crowd
    // (only for a positive, finite dt).
    void Update(float dt);

    NavCrowd& crowd() { return *crowd_; }
    const NavCrowd& crowd() const { return *crowd_; }

    // For the crowd and the builders of this folder.
    dtNavMesh* navMesh() const { return navMesh_; }
    dtNavMeshQuery* query() const { return query_; }
    void FillFilter(dtQueryFilter& filter, int areaMask) const;
    // Nearest polygon within the given half extents; 0 when there is none.
    std::uint32_t FindNearest(Vector3 point, Vector3 halfExtents, int areaMask, Vector3* nearest) const;
    Vector3 PolyNormal(std::uint32_t ref) const;
    int PolyArea(std::uint32_t ref) const;

private:
    NavMeshWorld() = default;

    struct Obstacle {
        bool box = false;
        Vector3 position;  // cylinder: bottom centre; box: centre
        Vector3 halfExtents;
        float radius = 0, height = 0, yaw = 0;
        bool active = true;
        bool refused = false;  // the tile cache is full; retried when switched off and on
        unsigned int ref = 0;  // carved obstacle in the tile cache, 0 when not placed
    };
    void SyncObstacles();
    void ReserveObstacles();
    void KeepObstacle(int id, const Obstacle& o);
    void ForgetObstacle(std::map<int, Obstacle>::iterator it);
    bool PlaceObstacle(Obstacle& o);
    void ProcessTileCache();

    NavMeshBuildSettings settings_;
    std::uint64_t sourceHash_ = 0;
    dtNavMesh* navMesh_ = nullptr;
    dtNavMeshQuery* query_ = nullptr;
    dtTileCache* tileCache_ = nullptr;
    std::unique_ptr<NavLayerCompressor> compressor_;
    std::unique_ptr<dtTileCacheAlloc> alloc_;
    struct MeshProcess;
    std::unique_ptr<MeshProcess> meshProcess_;
    std::unique_ptr<NavCrowd> crowd_;
    std::unique_ptr<NavPathRequests> paths_;
    std::array<float, 64> areaCosts_{};
    std::map<int, Obstacle> obstacles_;                               // by id: placed in the order they were added
    std::vector<int> pendingRemoval_;                                 // removed while the tile cache queue was full
    std::vector<std::map<int, Obstacle>::node_type> spareObstacles_;  // entries kept for reuse
    mutable std::vector<std::uint32_t> pathPolys_;                    // CalculatePath's search lists, kept
    mutable std::vector<float> pathStraight_;
    int nextObstacleId_ = 1;
    bool obstaclesDirty_ = false;
};

}  // namespace kd
