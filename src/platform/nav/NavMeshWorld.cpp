/*
 * Loads baked layers into Detour's tile cache and navigation mesh, answers position, path, edge
 * and ray queries, and carves obstacles out of the mesh at run time. Create builds the polygons of
 * the layers on worker threads and adds them to the mesh serially. The queries share one Detour
 * query object: they snap their starting point to a polygon with FindNearest and filter by area
 * mask. Changes to obstacles are noted in the world's own list and a dirty flag, and Update
 * carries them into the mesh before the path requests and the crowd run.
 */
#include "platform/nav/NavMeshWorld.h"

#include "platform/base/Log.h"
#include "platform/nav/NavCrowd.h"
#include "platform/nav/NavLayerCompressor.h"
#include "platform/nav/NavPathRequests.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace kd {

namespace {

// Caps both the polygons of a path and its corners; the buffers kept between calls are sized from
// it.
constexpr int kMaxPathPolys = 4096;
// Detour indexes search nodes with 16 bits and keeps one value for "none", so this is the largest
// pool its query accepts.
constexpr int kQueryNodes = 65535;

bool SetError(std::string* error, const std::string& message) {
    if (error) *error = "navigation world: " + message;
    return false;
}

// Copies the highest set bit into all lower bits, then adds one: 5 becomes 4, then 7, then 8. The
// decrement first keeps exact powers, so 8 stays 8. Zero would wrap round to 0, which is why the
// caller passes at least 1.
unsigned int NextPow2(unsigned int v) {
    v--;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

// Rounds down, so it is exact for the powers of two NextPow2 returns: 512 gives 9. Both 0 and 1
// give 0.
int Log2(unsigned int v) {
    int r = 0;
    while (v > 1) {
        v >>= 1;
        ++r;
    }
    return r;
}

// Relies on x, y and z lying next to each other as three floats. The pointer is good only as long
// as the vector it came from.
const float* F(const Vector3& v) { return &v.x; }

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Turns the layers' Recast areas (our area + 1) back into area indices and sets each polygon's
// flag to the bit of its area, which is what area masks test. Also lowers the tile by one cell:
// voxels stand on the surface they sample, so a floor at height h comes out at h plus one cell.
struct NavMeshWorld::MeshProcess final : public dtTileCacheMeshProcess {
    void process(dtNavMeshCreateParams* params, unsigned char* polyAreas, unsigned short* polyFlags) override {
        for (int i = 0; i < params->polyCount; ++i) {
            // A stored 5 becomes area 4 (Road) with flag 1 << 4 = 16. A stored 0 would become -1,
            // and the range check below turns that into Walkable, so the shift stays in range and
            // the flag matches the area.
            int area = polyAreas[i] == DT_TILECACHE_WALKABLE_AREA ? NavArea::Walkable : polyAreas[i] - 1;
            if (area < 0 || area >= NavArea::Count) area = NavArea::Walkable;
            polyAreas[i] = static_cast<unsigned char>(area);
            polyFlags[i] = static_cast<unsigned short>(1u << area);
        }
        // Detour stores vertices relative to bmin, so moving the bounds moves the whole tile. Both
        // ends move by the same amount to keep the tile's height.
        params->bmin[1] -= params->ch;
        params->bmax[1] -= params->ch;
    }
};

namespace {

// The layer's walk links are what the contour tracing follows, and the navigation library trusts
// them: a link off the layer reads outside it, and a one-way link sends the trace round a shape
// that is not there (down to a contour without corners, which it divides by). Every layer the
// baker makes links cells both ways and only inside the layer, so anything else is damage.
bool LayerLinksAreSound(const dtTileCacheLayer& layer) {
    const int w = layer.header->width;
    const int h = layer.header->height;
    static constexpr int kDx[4] = {-1, 0, 1, 0};
    static constexpr int kDy[4] = {0, 1, 0, -1};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The low four bits are the walk links, one per direction; the high bits mark portals
            // to neighbouring tiles and are not checked here.
            const unsigned char links = layer.cons[x + y * w] & 0xf;
            for (int dir = 0; dir < 4; ++dir) {
                if (!(links & (1 << dir))) continue;
                const int nx = x + kDx[dir];
                const int ny = y + kDy[dir];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) return false;
                // Directions run -x, +y, +x, -y, so the opposite one is two further on: for 3 (-y)
                // it is (3 + 2) & 3 = 1 (+y). The neighbour must have that bit set too.
                const int back = (dir + 2) & 3;
                if (!(layer.cons[nx + ny * w] & (1 << back))) return false;
            }
        }
    }
    return true;
}

// The polygons of one layer, made the way the tile cache remakes them after carving (there are no
// obstacles yet). Leaves *navData null for a layer without polygons.
bool BuildLayerPolygons(const dtTileCacheParams& p, dtTileCacheCompressor& comp, dtTileCacheAlloc& alloc,
                        dtTileCacheMeshProcess& process, const dtCompressedTile& tile, unsigned char** navData,
                        int* navDataSize) {
    *navData = nullptr;
    *navDataSize = 0;
    dtTileCacheLayer* layer = nullptr;
    dtTileCacheContourSet* cset = nullptr;
    dtTileCachePolyMesh* mesh = nullptr;
    // The guard holds references to the pointers, not copies, so it frees whatever has been
    // assigned by the time the function returns, on every path out.
    struct Free {
        dtTileCacheAlloc& a;
        dtTileCacheLayer*& l;
        dtTileCacheContourSet*& c;
        dtTileCachePolyMesh*& m;
        ~Free() {
            dtFreeTileCacheLayer(&a, l);
            dtFreeTileCacheContourSet(&a, c);
            dtFreeTileCachePolyMesh(&a, m);
        }
    } guard{alloc, layer, cset, mesh};
    // Whole cells, rounded down: with the default climb of 0.4 and cell height of 0.1 this is 4.
    // Detour derives it the same way when it rebuilds a tile.
    const int climb = static_cast<int>(p.walkableClimb / p.ch);
    if (dtStatusFailed(dtDecompressTileCacheLayer(&alloc, &comp, tile.data, tile.dataSize, &layer))) return false;
    // Must come after decompression, which fills the links, and before the regions and contours
    // that follow them.
    if (!LayerLinksAreSound(*layer)) return false;
    if (dtStatusFailed(dtBuildTileCacheRegions(&alloc, *layer, climb))) return false;
    cset = dtAllocTileCacheContourSet(&alloc);
    if (!cset || dtStatusFailed(dtBuildTileCacheContours(&alloc, *layer, climb, p.maxSimplificationError, *cset)))
        return false;
    mesh = dtAllocTileCachePolyMesh(&alloc);
    if (!mesh || dtStatusFailed(dtBuildTileCachePolyMesh(&alloc, *cset, *mesh))) return false;
    // An empty layer counts as success; the caller tells it from a failure by the null navData.
    if (mesh->npolys == 0) return true;

    dtNavMeshCreateParams params;
    std::memset(&params, 0, sizeof(params));
    params.verts = mesh->verts;
    params.vertCount = mesh->nverts;
    params.polys = mesh->polys;
    params.polyAreas = mesh->areas;
    params.polyFlags = mesh->flags;
    params.polyCount = mesh->npolys;
    params.nvp = DT_VERTS_PER_POLYGON;
    params.walkableHeight = p.walkableHeight;
    params.walkableRadius = p.walkableRadius;
    params.walkableClimb = p.walkableClimb;
    params.tileX = layer->header->tx;
    params.tileY = layer->header->ty;
    params.tileLayer = layer->header->tlayer;
    params.cs = p.cs;
    params.ch = p.ch;
    // Same as the tile cache's own rebuilds. Without the tree, Detour's box queries go through the
    // polygons of a tile one by one.
    params.buildBvTree = false;
    std::memcpy(params.bmin, layer->header->bmin, sizeof(params.bmin));
    std::memcpy(params.bmax, layer->header->bmax, sizeof(params.bmax));
    // Has to run after the bounds are copied, because it lowers them, and before the mesh data is
    // created, because that reads the areas and flags it rewrites.
    process.process(&params, mesh->areas, mesh->flags);
    // The data is allocated by Detour and belongs to the caller, who must release it with dtFree
    // or hand it to the mesh.
    return dtCreateNavMeshData(&params, navData, navDataSize);
}

}  // namespace

// Builds the world step by step and returns null at the first step that fails, with the reason in
// error when one was given. The partly built world is then released by its destructor. The tile
// cache comes first, then the mesh and its query, then the tiles, and last the crowd and path
// requests, which are constructed from the finished world.
std::unique_ptr<NavMeshWorld> NavMeshWorld::Create(const NavMeshBakedData& data, std::string* error) {
    std::unique_ptr<NavMeshWorld> w(new NavMeshWorld());
    const NavMeshBuildSettings& s = data.settings;
    w->settings_ = s;
    w->sourceHash_ = data.sourceHash;
    // FillFilter copies a cost for every area Detour knows, so the entries beyond our named areas
    // need a usable value too.
    w->areaCosts_.fill(1.0f);
    for (int i = 0; i < NavArea::Count; ++i) w->areaCosts_[static_cast<std::size_t>(i)] = NavArea::DefaultCost(i);
    // The tile cache keeps plain pointers to these three and uses them in later rebuilds, so they
    // must outlive it.
    w->compressor_ = std::make_unique<NavLayerCompressor>();
    w->alloc_ = std::make_unique<dtTileCacheAlloc>();
    w->meshProcess_ = std::make_unique<MeshProcess>();

    const unsigned int layerCount = static_cast<unsigned int>(data.layers.size());
    // A 32-bit polygon reference holds a tile number, a polygon number and a salt of at least 10
    // bits, leaving 22 bits for the first two. 300 layers round up to 512 tiles, which take 9 bits
    // and leave 13, or 8192 polygons per tile; 40 layers take 6 bits and leave the full 16.
    const unsigned int maxTiles = NextPow2(layerCount < 1 ? 1u : layerCount);
    const int tileBits = Log2(maxTiles);
    if (tileBits > 20) {
        SetError(error, "too many tile layers (" + std::to_string(layerCount) + ")");
        return nullptr;
    }
    const int polyBits = Mathf::Min(22 - tileBits, 16);

    dtTileCacheParams tcp;
    std::memset(&tcp, 0, sizeof(tcp));
    std::memcpy(tcp.orig, F(data.origin), sizeof(tcp.orig));
    tcp.cs = s.cellSize;
    tcp.ch = s.cellHeight;
    tcp.width = s.tileSize;
    tcp.height = s.tileSize;
    tcp.walkableHeight = s.agentHeight;
    tcp.walkableRadius = s.agentRadius;
    tcp.walkableClimb = s.agentClimb;
    tcp.maxSimplificationError = s.maxSimplificationError;
    tcp.maxTiles = static_cast<int>(maxTiles);
    // Keeps at least one slot, even when the settings ask for none.
    tcp.maxObstacles = Mathf::Max(1, s.maxObstacles);
    w->tileCache_ = dtAllocTileCache();
    if (!w->tileCache_ ||
        dtStatusFailed(w->tileCache_->init(&tcp, w->alloc_.get(), w->compressor_.get(), w->meshProcess_.get()))) {
        SetError(error, "tile cache init failed");
        return nullptr;
    }

    dtNavMeshParams nmp;
    std::memset(&nmp, 0, sizeof(nmp));
    // The mesh finds the tile under a point from this origin and the tile size, so both must match
    // the grid the layers were cut on.
    std::memcpy(nmp.orig, F(data.origin), sizeof(nmp.orig));
    nmp.tileWidth = data.tileWorldSize();
    nmp.tileHeight = data.tileWorldSize();
    nmp.maxTiles = static_cast<int>(maxTiles);
    nmp.maxPolys = 1 << polyBits;
    w->navMesh_ = dtAllocNavMesh();
    if (!w->navMesh_ || dtStatusFailed(w->navMesh_->init(&nmp))) {
        SetError(error, "navigation mesh init failed");
        return nullptr;
    }
    w->query_ = dtAllocNavMeshQuery();
    if (!w->query_ || dtStatusFailed(w->query_->init(w->navMesh_, kQueryNodes))) {
        SetError(error, "query init failed");
        return nullptr;
    }

    // Hand the layers to the tile cache, then make their polygons on worker threads; only
    // adding the finished tiles to the mesh is serial.
    std::vector<const dtCompressedTile*> tiles;
    tiles.reserve(data.layers.size());
    for (const auto& layer : data.layers) {
        // The header must be complete before the cache reads it, and the size must fit the int
        // that addTile takes.
        if (layer.size() < sizeof(dtTileCacheLayerHeader) || layer.size() > 0x7fffffff) {
            SetError(error, "layer too small");
            return nullptr;
        }
        // The cache frees its tiles with dtFree, so each needs its own block from dtAlloc.
        // Ownership passes only when addTile succeeds; a refused copy is still ours to free.
        auto* copy = static_cast<unsigned char*>(dtAlloc(layer.size(), DT_ALLOC_PERM));
        if (!copy) {
            SetError(error, "out of memory");
            return nullptr;
        }
        std::memcpy(copy, layer.data(), layer.size());
        dtCompressedTileRef ref = 0;
        const dtStatus st =
            w->tileCache_->addTile(copy, static_cast<int>(layer.size()), DT_COMPRESSEDTILE_FREE_DATA, &ref);
        if (dtStatusFailed(st)) {
            dtFree(copy);
            SetError(error, "tile cache refused a layer (a repeated or damaged layer)");
            return nullptr;
        }
        // The cache's tile array is sized once in init, so this pointer stays good while more
        // layers are added.
        tiles.push_back(w->tileCache_->getTileByRef(ref));
    }
    struct Built {
        unsigned char* data = nullptr;
        int size = 0;
        bool ok = true;
    };
    // One slot per tile, sized before the threads start: each worker writes only the slots whose
    // index it drew, so no lock is needed.
    std::vector<Built> built(tiles.size());
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        // Each thread has its own compressor, allocator and process object; what the threads share
        // is the cache's parameters and tiles, which they only read, and the counter.
        NavLayerCompressor comp;
        dtTileCacheAlloc alloc;
        MeshProcess process;
        for (;;) {
            // Each index goes to exactly one worker. The counter runs past the end once per
            // worker, which is how each of them learns to stop.
            const std::size_t i = next.fetch_add(1);
            if (i >= tiles.size()) return;
            built[i].ok = BuildLayerPolygons(*w->tileCache_->getParams(), comp, alloc, process, *tiles[i],
                                             &built[i].data, &built[i].size);
        }
    };
    // hardware_concurrency may return 0 when it cannot tell; the clamp turns that into 1. The
    // upper limit is one thread per 8 tiles, so 40 tiles use at most 5 threads and fewer than 16
    // tiles use just this one.
    int threads = s.threads > 0 ? s.threads : static_cast<int>(std::thread::hardware_concurrency());
    threads = Mathf::Clamp(threads, 1, Mathf::Max(1, static_cast<int>(tiles.size() / 8)));
    std::vector<std::thread> pool;
    // Counts from 1 because the calling thread works too. The results may be read only after all
    // joins.
    for (int i = 1; i < threads; ++i) pool.emplace_back(worker);
    worker();
    for (auto& t : pool) t.join();
    bool ok = true;
    std::string why = "a layer could not be turned into polygons (damaged data?)";
    // The loop goes on after a failure, since the remaining slots still own polygon data that has
    // to be freed. A slot that is ok but has no data is an empty layer and is skipped.
    for (Built& b : built) {
        if (!b.ok) ok = false;
        if (!ok || !b.data) {
            dtFree(b.data);
            continue;
        }
        // Polygon numbers share the reference bits with tile numbers; more would alias.
        if (reinterpret_cast<const dtMeshHeader*>(b.data)->polyCount > nmp.maxPolys) {
            dtFree(b.data);
            why = "a tile has more than " + std::to_string(nmp.maxPolys) + " polygons; build with a smaller tile size";
            ok = false;
            continue;
        }
        // On success the mesh owns the data and frees it with the tile; on failure it is still
        // ours.
        if (dtStatusFailed(w->navMesh_->addTile(b.data, b.size, DT_TILE_FREE_DATA, 0, nullptr))) {
            dtFree(b.data);
            ok = false;
        }
    }
    if (!ok) {
        SetError(error, why);
        return nullptr;
    }
    // Both take the world itself, so they are made once its mesh and query are ready.
    w->crowd_ = std::make_unique<NavCrowd>(*w);
    w->paths_ = std::make_unique<NavPathRequests>(*w);
    w->ReserveObstacles();
    // Sized now, so the first path does not have to allocate.
    w->pathPolys_.resize(kMaxPathPolys);
    w->pathStraight_.resize(kMaxPathPolys * 3);
    return w;
}

NavMeshWorld::~NavMeshWorld() {
    // The crowd and the requests were built on this world and go first. The query points into the
    // mesh, so it goes before the mesh.
    crowd_.reset();
    paths_.reset();
    dtFreeNavMeshQuery(query_);
    dtFreeTileCache(tileCache_);
    dtFreeNavMesh(navMesh_);
}

int NavMeshWorld::tileCount() const {
    int n = 0;
    // The pointer to const picks Detour's public getTile; the overload for a non-const mesh is
    // private. A slot without a header holds no tile.
    const dtNavMesh* nm = navMesh_;
    for (int i = 0; i < nm->getMaxTiles(); ++i) {
        const dtMeshTile* t = nm->getTile(i);
        if (t && t->header && t->header->polyCount > 0) ++n;
    }
    return n;
}

int NavMeshWorld::polygonCount() const {
    int n = 0;
    const dtNavMesh* nm = navMesh_;
    for (int i = 0; i < nm->getMaxTiles(); ++i) {
        const dtMeshTile* t = nm->getTile(i);
        if (t && t->header) n += t->header->polyCount;
    }
    return n;
}

int NavMeshWorld::triangleCount() const {
    int n = 0;
    const dtNavMesh* nm = navMesh_;
    for (int i = 0; i < nm->getMaxTiles(); ++i) {
        const dtMeshTile* t = nm->getTile(i);
        // No detail mesh is supplied when tiles are built, so Detour splits each polygon into a
        // fan: a six-sided one counts as 4 triangles.
        if (t && t->header) n += t->header->detailTriCount;
    }
    return n;
}

void NavMeshWorld::FillFilter(dtQueryFilter& filter, int areaMask) const {
    // Polygon flags are 16 bits wide, so only the low half of the mask matters. AllAreas (-1)
    // becomes 0xffff and lets every flagged polygon through; a mask of 0 lets none through.
    filter.setIncludeFlags(static_cast<unsigned short>(static_cast<unsigned int>(areaMask) & 0xffffu));
    filter.setExcludeFlags(0);
    // The costs are copied, so a filter filled earlier does not see later changes.
    for (int i = 0; i < DT_MAX_AREAS; ++i) filter.setAreaCost(i, areaCosts_[static_cast<std::size_t>(i)]);
}

std::uint32_t NavMeshWorld::FindNearest(Vector3 point, Vector3 halfExtents, int areaMask, Vector3* nearest) const {
    if (!Finite(point) || !Finite(halfExtents)) return 0;
    dtQueryFilter filter;
    FillFilter(filter, areaMask);
    dtPolyRef ref = 0;
    float pt[3] = {point.x, point.y, point.z};
    // Detour also reports success when the box holds no fitting polygon, and leaves ref at 0. The
    // caller therefore gets 0 in both cases, and nearest is left untouched.
    if (dtStatusFailed(query_->findNearestPoly(F(point), F(halfExtents), &filter, &ref, pt))) return 0;
    if (ref && nearest) *nearest = {pt[0], pt[1], pt[2]};
    return ref;
}

Vector3 NavMeshWorld::PolyNormal(std::uint32_t ref) const {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(navMesh_->getTileAndPolyByRef(ref, &tile, &poly))) return Vector3::up();
    // Newell's method over the polygon outline.
    Vector3 n;
    // Sums over all edges, with the modulo closing the outline from the last vertex to the first,
    // so collinear corners do no harm. The sign depends on the winding; the result is flipped to
    // point up, and an outline without area gives straight up.
    for (int i = 0; i < poly->vertCount; ++i) {
        const float* a = &tile->verts[poly->verts[i] * 3];
        const float* b = &tile->verts[poly->verts[(i + 1) % poly->vertCount] * 3];
        n.x += (a[1] - b[1]) * (a[2] + b[2]);
        n.y += (a[2] - b[2]) * (a[0] + b[0]);
        n.z += (a[0] - b[0]) * (a[1] + b[1]);
    }
    n = n.normalized();
    if (n.y < 0) n = -n;
    return n.sqrMagnitude() > 0 ? n : Vector3::up();
}

// Returns an index usable in masks, because MeshProcess has already translated the stored area. A
// reference to a tile that has since been rebuilt is no longer valid and gives -1.
int NavMeshWorld::PolyArea(std::uint32_t ref) const {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(navMesh_->getTileAndPolyByRef(ref, &tile, &poly))) return -1;
    return poly->getArea();
}

bool NavMeshWorld::SamplePosition(Vector3 point, NavMeshHit& hit, float maxDistance, int areaMask) const {
    hit = NavMeshHit{};
    // Written as a negation so that NaN is refused too.
    if (!(maxDistance > 0) || !std::isfinite(maxDistance)) return false;
    Vector3 nearest;
    const dtPolyRef ref = FindNearest(point, {maxDistance, maxDistance, maxDistance}, areaMask, &nearest);
    if (!ref) return false;
    const float d = Vector3::Distance(point, nearest);
    // The search box is a cube whose corners lie beyond maxDistance: with 2, a point offset by (2,
    // 0, 2) is inside the box but 2.83 away, and is rejected here.
    if (d > maxDistance) return false;
    hit.position = nearest;
    hit.normal = PolyNormal(ref);
    hit.distance = d;
    hit.mask = 1 << PolyArea(ref);
    hit.hit = true;
    return true;
}

static_assert(sizeof(dtPolyRef) == sizeof(std::uint32_t), "the world's path lists hold 32-bit polygon refs");

bool NavMeshWorld::CalculatePath(Vector3 from, Vector3 to, int areaMask, NavMeshPath& path) const {
    path.ClearCorners();
    // How far from the mesh an end point may be. With the default agent this is 1 sideways and 1.8
    // + 0.4 = 2.2 up and down.
    const Vector3 ext{Mathf::Max(1.0f, settings_.agentRadius * 2), settings_.agentHeight + settings_.agentClimb,
                      Mathf::Max(1.0f, settings_.agentRadius * 2)};
    Vector3 start, end;
    const dtPolyRef startRef = FindNearest(from, ext, areaMask, &start);
    const dtPolyRef endRef = FindNearest(to, ext, areaMask, &end);
    if (!startRef || !endRef) return false;
    // Detour keeps a pointer to this filter and the search state inside the query, so the filter
    // must live until the search is finalized, and no other sliced search may run on query_
    // meanwhile.
    dtQueryFilter filter;
    FillFilter(filter, areaMask);
    // The search's lists are the world's, kept between calls (the game plans on the main thread).
    std::vector<dtPolyRef>& polys = pathPolys_;
    polys.resize(kMaxPathPolys);
    int npolys = 0;
    // The same search the sliced requests run, to the end at once, so that both give the same
    // corners (Detour's one-call search breaks some ties differently).
    dtStatus st = query_->initSlicedFindPath(startRef, endRef, F(start), F(end), &filter);
    while (dtStatusInProgress(st)) st = query_->updateSlicedFindPath(1 << 20, nullptr);
    if (dtStatusSucceed(st)) st = query_->finalizeSlicedFindPath(polys.data(), &npolys, kMaxPathPolys);
    // Each early return leaves the path as ClearCorners made it, empty and invalid.
    if (dtStatusFailed(st) || npolys == 0) return false;
    // The comparison with endRef also catches a polygon list cut short at kMaxPathPolys.
    const bool partial = dtStatusDetail(st, DT_PARTIAL_RESULT) || polys[static_cast<std::size_t>(npolys - 1)] != endRef;
    if (partial) {
        // The goal is out of reach, so the path ends at the point of the last polygon that lies
        // closest to it.
        float closest[3];
        if (dtStatusSucceed(
                query_->closestPointOnPoly(polys[static_cast<std::size_t>(npolys - 1)], F(end), closest, nullptr)))
            end = {closest[0], closest[1], closest[2]};
    }
    std::vector<float>& straight = pathStraight_;
    // Three floats per corner.
    straight.resize(kMaxPathPolys * 3);
    int nstraight = 0;
    if (dtStatusFailed(query_->findStraightPath(F(start), F(end), polys.data(), npolys, straight.data(), nullptr,
                                                nullptr, &nstraight, kMaxPathPolys)) ||
        nstraight == 0)
        return false;
    path.corners.reserve(static_cast<std::size_t>(nstraight));
    for (int i = 0; i < nstraight; ++i)
        path.corners.push_back({straight[static_cast<std::size_t>(i * 3)],
                                straight[static_cast<std::size_t>(i * 3 + 1)],
                                straight[static_cast<std::size_t>(i * 3 + 2)]});
    path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
    return true;
}

bool NavMeshWorld::FindClosestEdge(Vector3 point, NavMeshHit& hit, int areaMask) const {
    hit = NavMeshHit{};
    const Vector3 ext{Mathf::Max(1.0f, settings_.agentRadius * 2), settings_.agentHeight + settings_.agentClimb,
                      Mathf::Max(1.0f, settings_.agentRadius * 2)};
    Vector3 start;
    const dtPolyRef ref = FindNearest(point, ext, areaMask, &start);
    if (!ref) return false;
    dtQueryFilter filter;
    FillFilter(filter, areaMask);
    // Search near first; only open ground needs the wide search.
    for (float radius : {20.0f, 400.0f}) {
        float dist = 0;
        float pos[3] = {start.x, start.y, start.z};
        float normal[3] = {0, 0, 0};
        if (dtStatusFailed(query_->findDistanceToWall(ref, F(start), radius, &filter, &dist, pos, normal)))
            return false;
        // Detour reports the full radius when it meets no wall, so a distance just under it means
        // nothing was found; the margin absorbs rounding. The first pass accepts walls nearer than
        // 19.98, the second nearer than 399.6.
        if (dist < radius * 0.999f) {
            hit.position = {pos[0], pos[1], pos[2]};
            hit.normal = Vector3{normal[0], 0, normal[2]}.normalized();
            // Measured from the snapped start on the mesh, not from the point passed in.
            hit.distance = dist;
            hit.mask = 1 << PolyArea(ref);
            hit.hit = true;
            return true;
        }
    }
    return false;
}

bool NavMeshWorld::Raycast(Vector3 from, Vector3 to, NavMeshHit& hit, int areaMask) const {
    hit = NavMeshHit{};
    const Vector3 ext{Mathf::Max(1.0f, settings_.agentRadius * 2), settings_.agentHeight + settings_.agentClimb,
                      Mathf::Max(1.0f, settings_.agentRadius * 2)};
    Vector3 start;
    const dtPolyRef ref = FindNearest(from, ext, areaMask, &start);
    if (!ref || !Finite(to)) {
        // A ray that starts off the mesh stops where it starts.
        hit.position = from;
        hit.distance = 0;
        hit.hit = true;
        return true;
    }
    dtQueryFilter filter;
    FillFilter(filter, areaMask);
    float t = 0;
    float normal[3] = {0, 0, 0};
    std::vector<dtPolyRef> polys(256);
    int npolys = 0;
    if (dtStatusFailed(query_->raycast(ref, F(start), F(to), &filter, &t, normal, polys.data(), &npolys, 256)))
        return false;
    // Detour gives t from 0 to 1 where a wall stops the ray and a huge value when the ray reaches
    // its end. The end is therefore interpolated only when blocked; otherwise the huge t would
    // throw it far away.
    const bool blocked = t <= 1.0f;
    Vector3 end = blocked ? Vector3::LerpUnclamped(start, to, t) : to;
    if (npolys > 0) {
        // The ray is traced in the ground plane, so the interpolated height may float above or
        // sink below the surface. The polygon's own height replaces it; if that cannot be read,
        // the interpolated one stays.
        float h = end.y;
        if (dtStatusSucceed(query_->getPolyHeight(polys[static_cast<std::size_t>(npolys - 1)], F(end), &h))) end.y = h;
        hit.mask = 1 << PolyArea(polys[static_cast<std::size_t>(npolys - 1)]);
    }
    hit.position = end;
    hit.normal = Vector3{normal[0], normal[1], normal[2]};
    hit.distance = Vector3::Distance(start, end);
    hit.hit = blocked;
    return blocked;
}

void NavMeshWorld::SetAreaCost(int area, float cost) {
    // Detour's search estimates the remaining way at about 1 per metre. An area cheaper than that
    // would make the estimate too high, and the path found might not be the cheapest. The negated
    // comparison refuses NaN as well.
    if (area < 0 || area >= NavArea::Count || !(cost >= 1.0f) || !std::isfinite(cost)) {
        Log::Warning("NavMesh: area cost {} for area {} ignored (costs are finite and at least 1)", cost, area);
        return;
    }
    areaCosts_[static_cast<std::size_t>(area)] = cost;
    crowd_->RefreshFilters();
}

float NavMeshWorld::GetAreaCost(int area) const {
    // SetAreaCost accepts nothing below 1, so 0 can only mean that there is no such area.
    return area >= 0 && area < NavArea::Count ? areaCosts_[static_cast<std::size_t>(area)] : 0.0f;
}

// Only records the obstacle; it is carved by the next Update. The position is the centre of the
// base, unlike a box, which is placed by its middle. Returns 0 for a refused shape, otherwise the
// id for the later calls.
int NavMeshWorld::AddCylinderObstacle(Vector3 bottomCenter, float radius, float height, bool active) {
    if (!Finite(bottomCenter) || !(radius > 0) || !(height > 0) || !std::isfinite(radius) || !std::isfinite(height)) {
        Log::Warning("NavMesh: cylinder obstacle with radius {} and height {} ignored", radius, height);
        return 0;
    }
    Obstacle o;
    o.position = bottomCenter;
    o.radius = radius;
    o.height = height;
    o.active = active;
    const int id = nextObstacleId_++;
    KeepObstacle(id, o);
    obstaclesDirty_ = true;
    return id;
}

int NavMeshWorld::AddBoxObstacle(Vector3 center, Vector3 halfExtents, float yawDegrees, bool active) {
    if (!Finite(center) || !Finite(halfExtents) || !(halfExtents.x > 0) || !(halfExtents.y > 0) ||
        !(halfExtents.z > 0) || !std::isfinite(yawDegrees)) {
        Log::Warning("NavMesh: box obstacle with half size ({}, {}, {}) ignored", halfExtents.x, halfExtents.y,
                     halfExtents.z);
        return 0;
    }
    Obstacle o;
    o.box = true;
    o.position = center;
    o.halfExtents = halfExtents;
    o.yaw = yawDegrees;
    o.active = active;
    const int id = nextObstacleId_++;
    KeepObstacle(id, o);
    obstaclesDirty_ = true;
    return id;
}

bool NavMeshWorld::SetObstacleActive(int id, bool active) {
    auto it = obstacles_.find(id);
    if (it == obstacles_.end()) return false;
    if (it->second.active != active) {
        it->second.active = active;
        // Switching the obstacle gives it another try after the pool was full.
        it->second.refused = false;
        obstaclesDirty_ = true;
    }
    return true;
}

bool NavMeshWorld::RemoveObstacle(int id) {
    auto it = obstacles_.find(id);
    if (it == obstacles_.end()) return false;
    if (it->second.ref) {
        // The tile cache queues the removal; if its queue is full, keep the entry inactive and
        // let the next update retry.
        if (dtStatusFailed(tileCache_->removeObstacle(it->second.ref))) {
            it->second.active = false;
            obstaclesDirty_ = true;
            pendingRemoval_.push_back(id);
            return true;
        }
    }
    // Either the cache never held this obstacle or it has accepted the removal, so our entry is no
    // longer needed.
    ForgetObstacle(it);
    obstaclesDirty_ = true;
    return true;
}

void NavMeshWorld::ReserveObstacles() {
    // Entries for as many obstacles as the tile cache holds, made now and kept: an obstacle's
    // entry goes back to the spares when it is removed, so carving as cars stop and go makes none.
    const std::size_t n = static_cast<std::size_t>(std::clamp(settings_.maxObstacles, 0, 256));
    spareObstacles_.reserve(n);
    // Map nodes can only be made inside a map, so a temporary one creates them and extract takes
    // them out whole.
    std::map<int, Obstacle> made;
    for (std::size_t i = 0; i < n; ++i) made.emplace(static_cast<int>(i), Obstacle{});
    while (!made.empty()) spareObstacles_.push_back(made.extract(made.begin()));
    pendingRemoval_.reserve(n);
}

void NavMeshWorld::KeepObstacle(int id, const Obstacle& o) {
    if (spareObstacles_.empty()) {
        obstacles_.emplace(id, o);
        return;
    }
    auto node = std::move(spareObstacles_.back());
    spareObstacles_.pop_back();
    // The key may be changed only while the node is outside a map. The id is fresh from the
    // counter, so the insert finds no entry in its way.
    node.key() = id;
    node.mapped() = o;
    obstacles_.insert(std::move(node));
}

// After this the iterator no longer belongs to obstacles_, so callers must not advance it.
void NavMeshWorld::ForgetObstacle(std::map<int, Obstacle>::iterator it) {
    spareObstacles_.push_back(obstacles_.extract(it));
}

// Returns false only when the request queue is full and the call should be repeated. True means
// settled: either placed, with ref set, or refused for lack of room.
bool NavMeshWorld::PlaceObstacle(Obstacle& o) {
    // Carve out the obstacle widened by the agent radius, reaching down by a step so the floor
    // it stands on is always inside it.
    const float r = settings_.agentRadius;
    const float climb = settings_.agentClimb;
    dtObstacleRef ref = 0;
    dtStatus st;
    if (o.box) {
        // Lowering the centre by half a step and growing the half height by the same amount moves
        // only the bottom. With a climb of 0.4, a box from 0 to 2 becomes centre 0.8 and half
        // height 1.2, reaching from -0.4 to 2.
        const Vector3 c{o.position.x, o.position.y - climb * 0.5f, o.position.z};
        const Vector3 h{o.halfExtents.x + r, o.halfExtents.y + climb * 0.5f, o.halfExtents.z + r};
        // Detour turns the box the way our yaw does: +z towards +x.
        st = tileCache_->addBoxObstacle(F(c), F(h), o.yaw * Mathf::Deg2Rad, &ref);
    } else {
        // The base drops by a step and the height grows by as much, so the top stays where it was.
        const Vector3 p{o.position.x, o.position.y - climb, o.position.z};
        st = tileCache_->addObstacle(F(p), o.radius + r, o.height + climb, &ref);
    }
    if (dtStatusFailed(st)) {
        if (!dtStatusDetail(st, DT_BUFFER_TOO_SMALL)) {
            // Not a full request queue (that clears with the next update) but a full obstacle pool.
            o.refused = true;
            Log::Warning("NavMesh: no room for another obstacle ({} at most)", settings_.maxObstacles);
            return true;
        }
        return false;
    }
    o.ref = ref;
    return true;
}

// Brings the tile cache in line with our list: the removals left over from earlier come first,
// then active obstacles without a ref are placed and inactive ones with a ref are taken out.
// Whatever finds the queue full keeps the dirty flag set for another round.
void NavMeshWorld::SyncObstacles() {
    for (auto it = pendingRemoval_.begin(); it != pendingRemoval_.end();) {
        auto ob = obstacles_.find(*it);
        // The entry is already gone, for example because the same id was queued twice.
        if (ob == obstacles_.end()) {
            it = pendingRemoval_.erase(it);
            continue;
        }
        // The queue is still full. The dirty flag is left set, so the next round starts here
        // again.
        if (ob->second.ref && dtStatusFailed(tileCache_->removeObstacle(ob->second.ref))) return;
        ForgetObstacle(ob);
        it = pendingRemoval_.erase(it);
    }
    bool pending = false;
    for (auto& [id, o] : obstacles_) {
        // A refused obstacle is skipped, otherwise it would fail and log a warning at every sync.
        if (o.active && !o.ref && !o.refused) {
            if (!PlaceObstacle(o)) pending = true;
        } else if (!o.active && o.ref) {
            // The entry stays with ref 0, so the obstacle can be switched on again.
            if (dtStatusSucceed(tileCache_->removeObstacle(o.ref)))
                o.ref = 0;
            else
                pending = true;
        }
    }
    obstaclesDirty_ = pending || !pendingRemoval_.empty();
}

void NavMeshWorld::ProcessTileCache() {
    // The tile cache rebuilds one tile per call; finish all the work queued this frame. When its
    // request queue was full, place the rest of the obstacles and go round again.
    for (int round = 0; round < 64; ++round) {
        if (obstaclesDirty_) SyncObstacles();
        bool upToDate = false;
        for (int i = 0; i < 100000 && !upToDate; ++i)
            if (dtStatusFailed(tileCache_->update(0.0f, navMesh_, &upToDate))) break;
        if (!obstaclesDirty_) return;
    }
}

bool NavMeshWorld::obstaclesUpToDate() const {
    if (obstaclesDirty_) return false;
    for (int i = 0; i < tileCache_->getObstacleCount(); ++i) {
        const dtTileCacheObstacle* ob = tileCache_->getObstacle(i);
        // In these two states, tiles touched by the obstacle are still waiting to be rebuilt.
        if (ob->state == DT_OBSTACLE_PROCESSING || ob->state == DT_OBSTACLE_REMOVING) return false;
    }
    return true;
}

// The crowd's busiest frame leaves the requests at least the quarter they always keep, so
// together they stay within the frame's budget.
static_assert(NavPathRequests::kIterationsPerFrame - NavCrowd::kMostPlanningIterations >=
              NavPathRequests::kIterationsPerFrame / 4);

void NavMeshWorld::Update(float dt) {
    // Runs before the time check, so obstacles are carved even while time stands still, and before
    // planning, so that paths are sought on the mesh as it is now.
    ProcessTileCache();
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;
    // One budget for all planning of the frame: the crowd's own slices first, the requests the rest.
    paths_->Update(crowd_->PlanningReserve());
    // The crowd moves last; the requests have already been told how much of the budget to leave
    // for it.
    crowd_->Update(dt);
}

}  // namespace kd
