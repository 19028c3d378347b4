/*
 * Keeps the one current navigation world in a process-wide state and answers the static queries
 * from it. Both build paths clear the old world first, then create the new one and hand it to
 * Install, which records its owner scene and load figures. The generation number changes whenever
 * a world is installed or dropped, and that is how holders of ids notice that theirs are stale.
 * Area costs live beside the world, so they outlast it.
 */
#include "platform/nav/NavMesh.h"

#include "platform/base/Log.h"
#include "platform/nav/NavMeshWorld.h"
#include "platform/nav/NavSystem.h"
#include "platform/scene/World.h"
#include "platform/storage/Files.h"

#include <array>
#include <chrono>
#include <cmath>
#include <memory>

namespace kd {

namespace {

struct State {
    std::unique_ptr<NavMeshWorld> world;
    int generation = 0;
    Scene* owner = nullptr;
    // Describes the last installed world. Clear leaves it as it is, so it can still be read after
    // that world is gone.
    NavMeshLoadInfo info;
    std::array<float, NavArea::Count> costs{};
    bool costsSet = false;
};

// Created on first use, so it does not depend on the order in which static objects of other files
// are initialised.
State& S() {
    static State s;
    return s;
}

double Since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

void Install(std::unique_ptr<NavMeshWorld> world, bool fromCache, double seconds) {
    State& s = S();
    s.world = std::move(world);
    ++s.generation;
    s.owner = &World::Get().CreationScene();
    s.info = NavMeshLoadInfo{};
    s.info.fromCache = fromCache;
    s.info.seconds = seconds;
    s.info.triangles = s.world->triangleCount();
    s.info.tiles = s.world->tileCount();
    // Costs chosen earlier, even before there was a world, are carried over to the new one.
    // Without a SetAreaCost call the world keeps the costs it was created with.
    if (s.costsSet)
        for (int i = 0; i < NavArea::Count; ++i) s.world->SetAreaCost(i, s.costs[static_cast<std::size_t>(i)]);
    // The system steps the crowd and the carving, and clears the world with its scene.
    NavSystem::Ensure();
}

}  // namespace

bool NavMesh::Build(const NavMeshBuildInput& input, std::string* error) {
    const auto start = std::chrono::steady_clock::now();
    Clear();
    NavMeshBakedData data;
    if (!NavMeshBuilder::Build(input, data, error)) return false;
    auto world = NavMeshWorld::Create(data, error);
    if (!world) return false;
    Install(std::move(world), false, Since(start));
    return true;
}

bool NavMesh::BuildCached(const NavMeshBuildInput& input, const std::filesystem::path& cacheFile, std::string* error) {
    const auto start = std::chrono::steady_clock::now();
    Clear();
    const std::uint64_t hash = NavMeshBuilder::Hash(input);
    // Each way the cache can fail, be it reading, decoding, a different hash or creating the
    // world, falls through to the full build below and costs only a log line.
    if (Files::Exists(cacheFile)) {
        std::string bytes;
        NavMeshBakedData data;
        std::string why;
        if (Files::ReadAllText(cacheFile, bytes) &&
            NavMeshBakedData::Deserialize(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), data,
                                          &why)) {
            // The hash of the present input must equal the one stored with the data, so changed
            // geometry is never served from an old file.
            if (data.sourceHash == hash) {
                if (auto world = NavMeshWorld::Create(data, &why)) {
                    Install(std::move(world), true, Since(start));
                    return true;
                }
            } else {
                why = "built from other geometry";
            }
        }
        Log::Info("NavMesh: cache {} not used ({}); building", cacheFile.string(), why.empty() ? "unreadable" : why);
    }
    // Starts from empty data, so nothing half-read from a rejected cache gets into the build.
    NavMeshBakedData data;
    if (!NavMeshBuilder::Build(input, data, error)) return false;
    auto world = NavMeshWorld::Create(data, error);
    if (!world) return false;
    // Saved only once a world could be created from it, so data that fails there does not replace
    // the file.
    const std::vector<std::uint8_t> blob = data.Serialize();
    // A bare file name has an empty parent path, and then there is no directory to create.
    const std::filesystem::path parent = cacheFile.parent_path();
    const bool written =
        (parent.empty() || Files::CreateDirectory(parent)) &&
        Files::WriteAllText(cacheFile, std::string_view(reinterpret_cast<const char*>(blob.data()), blob.size()));
    // A failed write is not a failed build: the mesh is installed all the same, and the next start
    // finds no matching cache and builds again.
    if (!written) Log::Warning("NavMesh: could not write the cache {}", cacheFile.string());
    Install(std::move(world), false, Since(start));
    return true;
}

void NavMesh::Clear() {
    State& s = S();
    // Clearing twice counts once: without a world the generation stays put. A rebuild over an
    // existing world therefore raises it by 2, a first build by 1.
    if (!s.world) return;
    s.world.reset();
    s.owner = nullptr;
    ++s.generation;
}

const NavMeshLoadInfo& NavMesh::lastLoad() { return S().info; }
NavMeshWorld* NavMesh::world() { return S().world.get(); }
int NavMesh::generation() { return S().generation; }
Scene* NavMesh::ownerScene() { return S().owner; }

bool NavMesh::SamplePosition(Vector3 sourcePosition, NavMeshHit& hit, float maxDistance, int areaMask) {
    hit = NavMeshHit{};
    return world() && world()->SamplePosition(sourcePosition, hit, maxDistance, areaMask);
}

bool NavMesh::CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, int areaMask, NavMeshPath& path) {
    path.ClearCorners();
    return world() && world()->CalculatePath(sourcePosition, targetPosition, areaMask, path);
}

bool NavMesh::FindClosestEdge(Vector3 sourcePosition, NavMeshHit& hit, int areaMask) {
    hit = NavMeshHit{};
    return world() && world()->FindClosestEdge(sourcePosition, hit, areaMask);
}

bool NavMesh::Raycast(Vector3 sourcePosition, Vector3 targetPosition, NavMeshHit& hit, int areaMask) {
    hit = NavMeshHit{};
    // Without a world the ray counts as blocked at its start, so a caller testing for a clear way
    // gets "no" instead of a free line.
    if (!world()) {
        hit.position = sourcePosition;
        hit.distance = 0;
        hit.hit = true;
        return true;
    }
    return world()->Raycast(sourcePosition, targetPosition, hit, areaMask);
}

void NavMesh::SetAreaCost(int areaIndex, float cost) {
    State& s = S();
    // Written as !(cost >= 1) so that NaN is refused too; infinity passes that test and is caught
    // by isfinite.
    if (areaIndex < 0 || areaIndex >= NavArea::Count || !(cost >= 1.0f) || !std::isfinite(cost)) {
        Log::Warning("NavMesh: area cost {} for area {} ignored (costs are finite and at least 1)", cost, areaIndex);
        return;
    }
    // The first change fills in the defaults for all areas, because Install later pushes the whole
    // array; otherwise the areas nobody set would get a cost of 0.
    if (!s.costsSet)
        for (int i = 0; i < NavArea::Count; ++i) s.costs[static_cast<std::size_t>(i)] = NavArea::DefaultCost(i);
    s.costsSet = true;
    s.costs[static_cast<std::size_t>(areaIndex)] = cost;
    if (s.world) s.world->SetAreaCost(areaIndex, cost);
}

float NavMesh::GetAreaCost(int areaIndex) {
    if (areaIndex < 0 || areaIndex >= NavArea::Count) return 0.0f;
    const State& s = S();
    // The live world's value comes first; the stored costs and the defaults answer only while
    // there is none.
    if (s.world) return s.world->GetAreaCost(areaIndex);
    return s.costsSet ? s.costs[static_cast<std::size_t>(areaIndex)] : NavArea::DefaultCost(areaIndex);
}

}  // namespace kd
