// The city's load cost: generating the layout, making its objects, and building or reading its
// navigation mesh. The small city is the baseline the full 1.5 km city is compared with; the
// cached run is what a player's second start costs.
#include "content/city/CityScene.h"
#include "platform/nav/NavMesh.h"
#include "platform/scene/Engine.h"
#include "platform/storage/DataFolder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>

namespace {

using namespace kd;
using namespace kd::content;

void BM_GenerateLayout(benchmark::State& state) {
    const float size = static_cast<float>(state.range(0));
    size_t waypoints = 0;
    for (auto _ : state) {
        CityLayout c = CityGenerator::Generate(CityGenerator::kDefaultSeed, size);
        waypoints = c.waypoints.size();
        benchmark::DoNotOptimize(c);
    }
    state.counters["waypoints"] = static_cast<double>(waypoints);
}
BENCHMARK(BM_GenerateLayout)->Arg(600)->Arg(1500)->Unit(benchmark::kMillisecond);

// Arguments: city size, 1 to read the navigation mesh from a warm cache (0 builds it every time).
void BM_BuildCityScene(benchmark::State& state) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kodrava-bench-XXXXXX").string();
    const char* dir = mkdtemp(tmpl.data());
    if (!dir) {
        state.SkipWithError("no temporary folder");
        return;
    }
    DataFolder::SetOverride(dir);
    CityBuildOptions o;
    o.size = static_cast<float>(state.range(0));
    o.navCacheFile = state.range(1) ? "navmesh/bench.nav" : "";
    o.mapPixels = 0;
    if (state.range(1)) {  // warm the cache
        Engine::Reset();
        KodravaContext ctx;
        CityScene::Build(ctx, o);
    }
    for (auto _ : state) {
        Engine::Reset();
        KodravaContext ctx;
        CityScene::Build(ctx, o);
        benchmark::DoNotOptimize(ctx.city);
    }
    const CityStats& s = CityScene::stats();
    state.counters["navTriangles"] = s.navTriangles;
    state.counters["buildings"] = s.buildings;
    state.counters["navSeconds"] = s.navSeconds;
    state.counters["loadSeconds"] = s.loadSeconds;
    Engine::Reset();
    DataFolder::Reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_BuildCityScene)
    ->Args({600, 0})
    ->Args({1500, 0})
    ->Args({1500, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
