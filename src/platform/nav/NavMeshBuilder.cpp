/*
 * Turns a triangle soup into compressed tile cache layers. Build validates the input, derives the
 * grid and the agent's size in cells, gives each triangle a Recast area and sorts triangles and
 * volumes into one bucket per tile. Worker threads then draw tile numbers from an atomic counter
 * and run BuildTile, which writes into that tile's own slot, so results need no lock and the mutex
 * guards just the error text. After the join the slots are gathered in tile order, which keeps the
 * output independent of thread timing.
 */
#include "platform/nav/NavMeshBuilder.h"

#include "platform/nav/NavLayerCompressor.h"

#include <DetourTileCacheBuilder.h>
#include <Recast.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace kd {

// Vertices are handed to Recast as a flat float array and volume corners as a pointer to x, and
// both rely on this. Padding would also bring undefined bytes into Hash.
static_assert(sizeof(Vector3) == 3 * sizeof(float), "Vector3 must be three packed floats");

namespace {

// Recast area ids: 0 is "nothing walkable here"; our area i is stored as i + 1 until the
// polygons are made, where it becomes i again.
unsigned char RecastArea(int area) {
    // The shift keeps an area numbered 0 apart from RC_NULL_AREA, which is 0 too. Recast spans
    // hold the area in six bits, so a shifted id must not exceed 63.
    return area == NavArea::NotWalkable ? RC_NULL_AREA : static_cast<unsigned char>(area + 1);
}

// Returns false so that a caller can report and leave in one statement; error may be null.
bool SetError(std::string* error, std::string message) {
    if (error) *error = "navigation build: " + std::move(message);
    return false;
}

// Owns the Recast objects of one tile and frees them on every way out of BuildTile. Null members
// are fine to free. A copy would free the same objects twice, so it stays a local.
struct RecastGuard {
    rcHeightfield* hf = nullptr;
    rcCompactHeightfield* chf = nullptr;
    rcHeightfieldLayerSet* lset = nullptr;
    ~RecastGuard() {
        rcFreeHeightField(hf);
        rcFreeCompactHeightfield(chf);
        rcFreeHeightfieldLayerSet(lset);
    }
};

// What all tiles have in common. Workers share one instance and only read it. verts and s point
// into the caller's input, which has to outlive the workers. walkableHeight and walkableClimb
// count cells of cellHeight; border and walkableRadius count cells of cellSize.
struct TileJob {
    const float* verts = nullptr;
    int vertCount = 0;
    const NavMeshBuildSettings* s = nullptr;
    Vector3 origin;
    float maxY = 0;
    int border = 0;
    int walkableHeight = 0;
    int walkableClimb = 0;
    int walkableRadius = 0;
};

// Voxelises one tile and returns its compressed layers (possibly none).
bool BuildTile(const TileJob& job, int tx, int tz, const std::vector<int>& tris,
               const std::vector<unsigned char>& areas, const std::vector<const NavMeshBuildVolume*>& volumes,
               NavLayerCompressor& comp, std::vector<std::vector<std::uint8_t>>& outLayers, std::string& error) {
    const NavMeshBuildSettings& s = *job.s;
    const float tileWorld = static_cast<float>(s.tileSize) * s.cellSize;
    const float borderWorld = static_cast<float>(job.border) * s.cellSize;
    // The box is the tile grown by the border on its four sides. With 48 cells of 0.25, a border
    // of 5 and tx = 2, the tile is 12 wide and the box runs from origin.x + 22.75 to origin.x +
    // 37.25, which is 14.5 / 0.25 = 58 cells, the same as size below.
    float bmin[3] = {job.origin.x + tx * tileWorld - borderWorld, job.origin.y,
                     job.origin.z + tz * tileWorld - borderWorld};
    float bmax[3] = {job.origin.x + (tx + 1) * tileWorld + borderWorld, job.maxY,
                     job.origin.z + (tz + 1) * tileWorld + borderWorld};
    const int size = s.tileSize + job.border * 2;

    // False turns off Recast's logging and timers.
    rcContext ctx(false);
    RecastGuard g;
    g.hf = rcAllocHeightfield();
    if (!g.hf || !rcCreateHeightfield(&ctx, *g.hf, size, size, bmin, bmax, s.cellSize, s.cellHeight)) {
        error = "out of memory for a heightfield";
        return false;
    }
    // A tile with no triangles skips this call, since its lists have no data to point at, and goes
    // on with an empty heightfield to end up with no layers.
    if (!tris.empty() && !rcRasterizeTriangles(&ctx, job.verts, job.vertCount, tris.data(), areas.data(),
                                               static_cast<int>(tris.size() / 3), *g.hf, job.walkableClimb)) {
        error = "rasterisation failed";
        return false;
    }
    // The order matters. The first filter makes low steps such as kerbs walkable, and the two
    // after it can still take away spans that lie at a ledge or have too little room above. Run
    // later, it could bring back spans they had removed.
    rcFilterLowHangingWalkableObstacles(&ctx, job.walkableClimb, *g.hf);
    rcFilterLedgeSpans(&ctx, job.walkableHeight, job.walkableClimb, *g.hf);
    rcFilterWalkableLowHeightSpans(&ctx, job.walkableHeight, *g.hf);

    g.chf = rcAllocCompactHeightfield();
    if (!g.chf || !rcBuildCompactHeightfield(&ctx, job.walkableHeight, job.walkableClimb, *g.hf, *g.chf)) {
        error = "compact heightfield failed";
        return false;
    }
    // The spans are no longer needed once the compact form exists, so their memory goes early. The
    // null keeps the guard from freeing them again.
    rcFreeHeightField(g.hf);
    g.hf = nullptr;
    // Pulls the walkable area back from walls and edges by the agent's radius, so that a path for
    // the agent's centre leaves room for its body.
    if (!rcErodeWalkableArea(&ctx, job.walkableRadius, *g.chf)) {
        error = "erosion failed";
        return false;
    }
    // Marked after erosion, so a volume keeps its own edges and is not widened by the radius.
    // Where volumes overlap the later one wins, except that Recast leaves removed cells alone, so
    // a NotWalkable volume wins in either order.
    for (const NavMeshBuildVolume* v : volumes) rcMarkBoxArea(&ctx, &v->min.x, &v->max.x, RecastArea(v->area), *g.chf);
    g.lset = rcAllocHeightfieldLayerSet();
    // Recast cuts the border off here: the layers come back tileSize cells wide and high, with
    // bounds to match, which is why the casts to a byte below lose nothing.
    if (!g.lset || !rcBuildHeightfieldLayers(&ctx, *g.chf, job.border, job.walkableHeight, *g.lset)) {
        error = "layer build failed";
        return false;
    }
    for (int i = 0; i < g.lset->nlayers; ++i) {
        const rcHeightfieldLayer& layer = g.lset->layers[i];
        dtTileCacheLayerHeader header;
        // Clears the padding too. The header is copied whole into the layer data, so stray bytes
        // would make equal input give different blobs.
        std::memset(&header, 0, sizeof(header));
        header.magic = DT_TILECACHE_MAGIC;
        header.version = DT_TILECACHE_VERSION;
        header.tx = tx;
        // Detour calls the second grid axis y; here it is the world's z.
        header.ty = tz;
        header.tlayer = i;
        std::memcpy(header.bmin, layer.bmin, sizeof(header.bmin));
        std::memcpy(header.bmax, layer.bmax, sizeof(header.bmax));
        header.width = static_cast<unsigned char>(layer.width);
        header.height = static_cast<unsigned char>(layer.height);
        header.minx = static_cast<unsigned char>(layer.minx);
        header.maxx = static_cast<unsigned char>(layer.maxx);
        header.miny = static_cast<unsigned char>(layer.miny);
        header.maxy = static_cast<unsigned char>(layer.maxy);
        header.hmin = static_cast<unsigned short>(layer.hmin);
        header.hmax = static_cast<unsigned short>(layer.hmax);
        unsigned char* data = nullptr;
        int dataSize = 0;
        dtStatus st = dtBuildTileCacheLayer(&comp, &header, layer.heights, layer.areas, layer.cons, &data, &dataSize);
        if (dtStatusFailed(st)) {
            error = "layer compression failed";
            return false;
        }
        // The buffer comes from Detour's allocator, so it is copied into a vector and given back
        // with dtFree, not delete.
        outLayers.emplace_back(data, data + dataSize);
        dtFree(data);
    }
    return true;
}

// Continues the running hash h over the raw bytes of count elements, so a chain of calls acts like
// one call over the joined data. T must have no padding. With a count of 0 the pointer is never
// read, so an empty vector is fine.
template <typename T>
void HashBytes(std::uint64_t& h, const T* p, std::size_t count) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(p);
    for (std::size_t i = 0; i < count * sizeof(T); ++i) {
        h ^= b[i];
        h *= 1099511628211ull;
    }
}

}  // namespace

// Later steps lean on these checks: Build indexes vertices without testing and casts counts to
// int. An empty areas list is accepted and means every triangle is walkable. Input without
// triangles passes here and is turned down by Build.
bool NavMeshBuilder::Validate(const NavMeshBuildInput& input, std::string* error) {
    const NavMeshBuildSettings& s = input.settings;
    // Written as negated comparisons so that NaN, for which every comparison is false, is rejected
    // too.
    if (!(s.agentRadius >= 0) || !(s.agentHeight > 0) || !(s.agentClimb >= 0) || !(s.agentSlope >= 0) ||
        !(s.agentSlope < 90) || !(s.cellSize > 0.01f) || !(s.cellHeight > 0.01f))
        return SetError(error, "agent or cell settings out of range");
    if (s.tileSize < 16 || s.tileSize > 240) return SetError(error, "tile size must lie in [16, 240] cells");
    if (s.maxObstacles < 0 || s.maxObstacles > 65535) return SetError(error, "obstacle limit out of range");
    if (input.indices.size() % 3 != 0) return SetError(error, "index count is not a multiple of 3");
    const std::size_t triCount = input.indices.size() / 3;
    if (!input.areas.empty() && input.areas.size() != triCount)
        return SetError(error, "area count " + std::to_string(input.areas.size()) + " differs from triangle count " +
                                   std::to_string(triCount));
    // Indices are ints, so the vertex count has to fit one before it is cast for the range check
    // below.
    if (input.vertices.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return SetError(error, "too many vertices");
    for (std::size_t i = 0; i < input.vertices.size(); ++i) {
        const Vector3& v = input.vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return SetError(error, "vertex " + std::to_string(i) + " is not finite");
    }
    const int vc = static_cast<int>(input.vertices.size());
    for (std::size_t i = 0; i < input.indices.size(); ++i)
        if (input.indices[i] < 0 || input.indices[i] >= vc)
            return SetError(error, "index " + std::to_string(i) + " is out of range");
    for (std::size_t i = 0; i < input.volumes.size(); ++i) {
        const NavMeshBuildVolume& v = input.volumes[i];
        // Equal min and max pass, so a flat volume is allowed.
        if (!std::isfinite(v.min.x) || !std::isfinite(v.min.y) || !std::isfinite(v.min.z) || !std::isfinite(v.max.x) ||
            !std::isfinite(v.max.y) || !std::isfinite(v.max.z) || v.min.x > v.max.x || v.min.y > v.max.y ||
            v.min.z > v.max.z)
            return SetError(error, "volume " + std::to_string(i) + " has bad bounds");
        if (v.area < 0 || v.area >= NavArea::Count)
            return SetError(error, "volume " + std::to_string(i) + " has unknown area " + std::to_string(v.area));
    }
    for (std::size_t i = 0; i < input.areas.size(); ++i)
        if (input.areas[i] >= NavArea::Count)
            return SetError(error,
                            "triangle " + std::to_string(i) + " has unknown area " + std::to_string(input.areas[i]));
    return true;
}

// settings.threads is left out on purpose: it changes how the work is shared out, not the result,
// so a cached build stays valid on a machine with another thread count. A new setting that shapes
// the mesh has to be added here, or stale data would be taken as current.
std::uint64_t NavMeshBuilder::Hash(const NavMeshBuildInput& input) {
    std::uint64_t h = 1469598103934665603ull;
    const NavMeshBuildSettings& s = input.settings;
    const float fs[] = {s.agentRadius, s.agentHeight,           s.agentClimb, s.agentSlope, s.cellSize,
                        s.cellHeight,  s.maxSimplificationError};
    HashBytes(h, fs, std::size(fs));
    const int is[] = {s.tileSize, s.maxObstacles};
    HashBytes(h, is, std::size(is));
    // Hashing the lengths before the contents keeps the arrays apart; otherwise bytes moved from
    // the end of one to the start of the next could give the same hash. The fixed 64-bit type
    // makes this independent of the width of size_t.
    const std::uint64_t counts[] = {input.vertices.size(), input.indices.size(), input.areas.size(),
                                    input.volumes.size()};
    HashBytes(h, counts, std::size(counts));
    for (const NavMeshBuildVolume& v : input.volumes) {
        // Taken field by field, so that other members or padding of the volume stay out of the
        // hash.
        const float b[] = {v.min.x, v.min.y, v.min.z, v.max.x, v.max.y, v.max.z};
        HashBytes(h, b, std::size(b));
        HashBytes(h, &v.area, 1);
    }
    HashBytes(h, input.vertices.data(), input.vertices.size());
    HashBytes(h, input.indices.data(), input.indices.size());
    HashBytes(h, input.areas.data(), input.areas.size());
    return h;
}

// Runs on the calling thread except for the voxel step, and returns after all workers have ended.
// out and stats are written only on success.
bool NavMeshBuilder::Build(const NavMeshBuildInput& input, NavMeshBakedData& out, std::string* error,
                           NavMeshBuildStats* stats) {
    const auto start = std::chrono::steady_clock::now();
    if (!Validate(input, error)) return false;
    const NavMeshBuildSettings& s = input.settings;
    const int triCount = static_cast<int>(input.indices.size() / 3);
    // Without triangles the bounds below would stay infinite and the tile counts would be
    // meaningless.
    if (triCount == 0) return SetError(error, "no triangles");

    // Bounds of the geometry.
    Vector3 bmin{Mathf::Infinity, Mathf::Infinity, Mathf::Infinity};
    Vector3 bmax{Mathf::NegativeInfinity, Mathf::NegativeInfinity, Mathf::NegativeInfinity};
    // Goes through the indices, not the vertices, so a stray vertex that no triangle uses does not
    // enlarge the grid.
    for (int idx : input.indices) {
        bmin = Vector3::Min(bmin, input.vertices[idx]);
        bmax = Vector3::Max(bmax, input.vertices[idx]);
    }
    const float tileWorld = static_cast<float>(s.tileSize) * s.cellSize;
    // An extent of 100 with tiles of 12 gives 8.33, so 9 tiles. The lower limit of 1 covers
    // geometry with no extent along an axis, such as a single upright wall.
    const int tilesX = Mathf::Max(1, Mathf::CeilToInt((bmax.x - bmin.x) / tileWorld));
    const int tilesZ = Mathf::Max(1, Mathf::CeilToInt((bmax.z - bmin.z) / tileWorld));
    // The product is widened because two large counts could overflow an int. 1 << 20 is 1048576
    // tiles, so 1024 by 1024 passes and 2048 by 1024 does not. The limit of 4096 per side is also
    // the one Deserialize enforces.
    if (static_cast<long long>(tilesX) * tilesZ > (1 << 20) || tilesX > 4096 || tilesZ > 4096)
        return SetError(error, "the geometry covers too many tiles; raise the tile or cell size");

    TileJob job;
    job.verts = reinterpret_cast<const float*>(input.vertices.data());
    job.vertCount = static_cast<int>(input.vertices.size());
    job.s = &s;
    job.origin = bmin;
    // Headroom above the highest surface so agents standing on it keep their clearance.
    job.maxY = bmax.y + s.agentHeight + s.cellHeight * 2;
    // Rounding goes against the agent: height and radius up, climb down. With cellHeight 0.3, a
    // height of 2 is 6.67 and becomes 7 cells, while a climb of 0.4 is 1.33 and becomes 1.
    // Rounding the other way would allow gaps too low or steps too high.
    job.walkableHeight = Mathf::CeilToInt(s.agentHeight / s.cellHeight);
    job.walkableClimb = Mathf::FloorToInt(s.agentClimb / s.cellHeight);
    job.walkableRadius = Mathf::CeilToInt(s.agentRadius / s.cellSize);
    // The border must be wider than the radius: erosion near a tile's edge has to see the walls
    // just beyond it, or neighbouring tiles would not agree where they meet. A radius of 5 cells
    // gives a border of 8, so a tile of 239 cells just fits the byte limit (239 + 16 = 255) and
    // 240 fails.
    job.border = job.walkableRadius + 3;
    if (job.walkableHeight < 3) return SetError(error, "agent height is under three cells");
    // Tile cache layers store their size in a byte.
    if (s.tileSize + job.border * 2 > 255)
        return SetError(error, "tile size plus the agent's border exceeds 255 cells; lower the tile size");

    // Per-triangle Recast area: our area shifted by one, or nothing when the slope is too steep.
    // Both windings count as facing up, so geometry from any source is walkable on its top.
    std::vector<unsigned char> triAreas(static_cast<std::size_t>(triCount));
    // Smallest upward part of a unit normal that still counts as walkable. For a slope of 45
    // degrees it is about 0.707; a face tilted by 60 degrees has 0.5 and is too steep.
    const float minUp = std::cos(s.agentSlope * Mathf::Deg2Rad);
    for (int t = 0; t < triCount; ++t) {
        const Vector3& a = input.vertices[input.indices[t * 3]];
        const Vector3& b = input.vertices[input.indices[t * 3 + 1]];
        const Vector3& c = input.vertices[input.indices[t * 3 + 2]];
        Vector3 n = Vector3::Cross(b - a, c - a);
        const float len = n.magnitude();
        const int area = input.areas.empty() ? NavArea::Walkable : input.areas[static_cast<std::size_t>(t)];
        // The length test comes first, so a triangle with almost no area never reaches the
        // division. Steep and degenerate triangles are marked, not dropped: they are still
        // rasterised, so walls go on blocking.
        triAreas[static_cast<std::size_t>(t)] =
            (len > 1e-12f && Mathf::Abs(n.y / len) >= minUp) ? RecastArea(area) : RC_NULL_AREA;
    }

    // Bucket triangles by the tiles (with their borders) they overlap.
    const int tileCount = tilesX * tilesZ;
    // Runs in parallel with tileAreas: entry k there belongs to indices 3k to 3k + 2 here. A
    // triangle is copied into each tile whose grown box its bounds touch.
    std::vector<std::vector<int>> tileTris(static_cast<std::size_t>(tileCount));
    std::vector<std::vector<unsigned char>> tileAreas(static_cast<std::size_t>(tileCount));
    const float borderWorld = static_cast<float>(job.border) * s.cellSize;
    for (int t = 0; t < triCount; ++t) {
        const Vector3& a = input.vertices[input.indices[t * 3]];
        const Vector3& b = input.vertices[input.indices[t * 3 + 1]];
        const Vector3& c = input.vertices[input.indices[t * 3 + 2]];
        // Growing the triangle's bounds by the border has the same effect as growing each tile.
        // With tiles of 12 and a border of 1.25, a triangle from x = 11 to 11.5 becomes 9.75 to
        // 12.75 and goes to tiles 0 and 1, since it lies in the border of tile 1.
        const float minX = Mathf::Min(a.x, Mathf::Min(b.x, c.x)) - bmin.x - borderWorld;
        const float maxX = Mathf::Max(a.x, Mathf::Max(b.x, c.x)) - bmin.x + borderWorld;
        const float minZ = Mathf::Min(a.z, Mathf::Min(b.z, c.z)) - bmin.z - borderWorld;
        const float maxZ = Mathf::Max(a.z, Mathf::Max(b.z, c.z)) - bmin.z + borderWorld;
        // At the rim the border reaches outside the grid: -1.25 / 12 floors to -1 and is brought
        // back to tile 0.
        const int x0 = Mathf::Clamp(Mathf::FloorToInt(minX / tileWorld), 0, tilesX - 1);
        const int x1 = Mathf::Clamp(Mathf::FloorToInt(maxX / tileWorld), 0, tilesX - 1);
        const int z0 = Mathf::Clamp(Mathf::FloorToInt(minZ / tileWorld), 0, tilesZ - 1);
        const int z1 = Mathf::Clamp(Mathf::FloorToInt(maxZ / tileWorld), 0, tilesZ - 1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) {
                // Tiles are numbered row by row along x. The worker undoes this with i % tilesX
                // and i / tilesX, so both must change together.
                auto& list = tileTris[static_cast<std::size_t>(z * tilesX + x)];
                list.push_back(input.indices[t * 3]);
                list.push_back(input.indices[t * 3 + 1]);
                list.push_back(input.indices[t * 3 + 2]);
                tileAreas[static_cast<std::size_t>(z * tilesX + x)].push_back(triAreas[static_cast<std::size_t>(t)]);
            }
    }

    std::vector<std::vector<const NavMeshBuildVolume*>> tileVolumes(static_cast<std::size_t>(tileCount));
    // Buckets hold pointers into input.volumes, in input order, so that overlaps resolve the same
    // way in each tile. A volume beyond the grid is clamped to the nearest edge tiles, where it
    // can touch at most border cells.
    for (const NavMeshBuildVolume& v : input.volumes) {
        const int x0 = Mathf::Clamp(Mathf::FloorToInt((v.min.x - bmin.x - borderWorld) / tileWorld), 0, tilesX - 1);
        const int x1 = Mathf::Clamp(Mathf::FloorToInt((v.max.x - bmin.x + borderWorld) / tileWorld), 0, tilesX - 1);
        const int z0 = Mathf::Clamp(Mathf::FloorToInt((v.min.z - bmin.z - borderWorld) / tileWorld), 0, tilesZ - 1);
        const int z1 = Mathf::Clamp(Mathf::FloorToInt((v.max.z - bmin.z + borderWorld) / tileWorld), 0, tilesZ - 1);
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x) tileVolumes[static_cast<std::size_t>(z * tilesX + x)].push_back(&v);
    }

    // Voxelise the tiles on worker threads.
    int threads = s.threads > 0 ? s.threads : static_cast<int>(std::thread::hardware_concurrency());
    threads = Mathf::Clamp(threads, 1, Mathf::Max(1, tileCount));
    // Sized before the threads start. Each worker changes only the slot of the tile it drew, and
    // the outer vector must not grow while they run.
    std::vector<std::vector<std::vector<std::uint8_t>>> tileLayers(static_cast<std::size_t>(tileCount));
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::string firstError;
    std::mutex errorMutex;
    // Run by each thread, with a compressor and error text of its own. Everything captured by
    // reference lives until the join below.
    auto worker = [&] {
        NavLayerCompressor comp;
        std::string err;
        for (;;) {
            // fetch_add gives each tile to exactly one worker. A failure stops the others when
            // they ask for their next tile, not in the middle of one.
            const int i = next.fetch_add(1);
            if (i >= tileCount || failed.load()) return;
            const auto ui = static_cast<std::size_t>(i);
            if (!BuildTile(job, i % tilesX, i / tilesX, tileTris[ui], tileAreas[ui], tileVolumes[ui], comp,
                           tileLayers[ui], err)) {
                std::lock_guard<std::mutex> lock(errorMutex);
                // exchange returns the old value, so only the first worker to fail stores its
                // message and later ones do not overwrite it.
                if (!failed.exchange(true)) firstError = err;
                return;
            }
            // Swapping with a temporary gives the memory back at once, where clear() would keep
            // the capacity. Nobody reads this bucket again.
            std::vector<int>().swap(tileTris[ui]);
            std::vector<unsigned char>().swap(tileAreas[ui]);
        }
    };
    const auto voxelStart = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    // Starts at 1 because the calling thread works too: with threads = 4, three are created.
    for (int i = 1; i < threads; ++i) pool.emplace_back(worker);
    worker();
    // Joining makes the workers' writes visible here, so firstError and tileLayers can be read
    // without the lock.
    for (auto& t : pool) t.join();
    if (failed) return SetError(error, firstError);

    NavMeshBakedData d;
    d.settings = s;
    d.origin = bmin;
    d.tilesX = tilesX;
    d.tilesZ = tilesZ;
    d.boundsMaxY = bmax.y;
    d.sourceHash = Hash(input);
    // Tiles follow in number order and the layers of a tile in the order BuildTile made them, so
    // the same input gives the same list with any thread count.
    for (auto& layers : tileLayers)
        for (auto& layer : layers) d.layers.push_back(std::move(layer));
    if (stats) {
        stats->tiles = tileCount;
        stats->layers = static_cast<int>(d.layers.size());
        stats->triangles = triCount;
        stats->threads = threads;
        stats->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        stats->voxelSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - voxelStart).count();
    }
    out = std::move(d);
    return true;
}

}  // namespace kd
