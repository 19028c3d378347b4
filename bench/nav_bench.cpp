// Navigation build and query costs over a city-sized block plan.
#include "platform/nav/NavCrowd.h"
#include "platform/nav/NavMeshBuilder.h"
#include "platform/nav/NavMeshWorld.h"
#include "platform/nav/NavPathRequests.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include <memory>

namespace {

using namespace kd;

// Flat ground with 20 m building blocks on a 30 m pitch and a walkable 1 m plinth in front of
// each, the shape of the 1.5 km city.
NavMeshBuildInput BlockCity(float size) {
    NavMeshBuildInput in;
    in.AddQuad({0, 0}, {size, size}, 0);
    for (float x = 10; x + 20 <= size; x += 30)
        for (float z = 10; z + 20 <= size; z += 30) {
            in.AddBox({x + 10, 8, z + 10}, {20, 16, 20}, NavArea::NotWalkable);
            in.AddQuad({x - 1.5f, z}, {x, z + 20}, 0.15f, NavArea::Footpath);
        }
    return in;
}

// Arguments: city size in metres, worker threads (0: all). The one-thread run is the baseline
// the parallel build is compared with.
void BM_BuildCity(benchmark::State& state) {
    NavMeshBuildInput in = BlockCity(static_cast<float>(state.range(0)));
    in.settings.threads = static_cast<int>(state.range(1));
    NavMeshBuildStats stats;
    for (auto _ : state) {
        NavMeshBakedData data;
        if (!NavMeshBuilder::Build(in, data, nullptr, &stats)) state.SkipWithError("build failed");
        auto world = NavMeshWorld::Create(data);
        if (!world) state.SkipWithError("world failed");
        benchmark::DoNotOptimize(world);
    }
    state.counters["tiles"] = stats.tiles;
    state.counters["layers"] = stats.layers;
    state.counters["threads"] = stats.threads;
    state.counters["voxelSeconds"] = stats.voxelSeconds;
    state.counters["buildSeconds"] = stats.seconds;
}
BENCHMARK(BM_BuildCity)
    ->Args({300, 1})
    ->Args({300, 0})
    ->Args({1500, 8})
    ->Args({1500, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Only the voxelisation (parallel), to compare against the polygon building of the world.
void BM_VoxeliseCity(benchmark::State& state) {
    const NavMeshBuildInput in = BlockCity(static_cast<float>(state.range(0)));
    for (auto _ : state) {
        NavMeshBakedData data;
        if (!NavMeshBuilder::Build(in, data)) state.SkipWithError("build failed");
        benchmark::DoNotOptimize(data);
    }
}
BENCHMARK(BM_VoxeliseCity)->Arg(1500)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_WorldFromBlob(benchmark::State& state) {
    NavMeshBakedData data;
    NavMeshBuilder::Build(BlockCity(1500), data);
    const std::vector<std::uint8_t> blob = data.Serialize();
    state.counters["blobMB"] = static_cast<double>(blob.size()) / 1e6;
    for (auto _ : state) {
        NavMeshBakedData back;
        NavMeshBakedData::Deserialize(blob.data(), blob.size(), back, nullptr);
        auto world = NavMeshWorld::Create(back);
        benchmark::DoNotOptimize(world);
    }
}
BENCHMARK(BM_WorldFromBlob)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

struct CityWorld {
    std::unique_ptr<NavMeshWorld> world;
    CityWorld() {
        NavMeshBakedData data;
        NavMeshBuilder::Build(BlockCity(1500), data);
        world = NavMeshWorld::Create(data);
    }
};
CityWorld& City() {
    static CityWorld city;
    return city;
}

void BM_PathAcrossCity(benchmark::State& state) {
    NavMeshWorld& w = *City().world;
    NavMeshPath path;
    for (auto _ : state) {
        w.CalculatePath({5, 0, 5}, {1475, 0, 1475}, NavArea::AllAreas, path);
        benchmark::DoNotOptimize(path);
    }
    state.counters["corners"] = static_cast<double>(path.corners.size());
    state.counters["complete"] = path.status == NavMeshPathStatus::PathComplete;
}
BENCHMARK(BM_PathAcrossCity)->Unit(benchmark::kMillisecond);

// Five police cars re-planning across the city in the same frame: the frame's share of the
// planning, with the path requests' iteration budget. The counters give the frames the five
// paths take and the iterations of the across-city search.
void BM_PlanningPerFrame(benchmark::State& state) {
    NavMeshWorld& w = *City().world;
    NavPathRequests& paths = w.paths();
    std::vector<int> tickets;
    int frames = 0, bursts = 0, iterations = 0;
    for (auto _ : state) {
        if (paths.pendingCount() == 0) {
            state.PauseTiming();
            for (int t : tickets) paths.Cancel(t);
            tickets.clear();
            for (int i = 0; i < 5; ++i)
                tickets.push_back(paths.Request({5.0f + i, 0, 5}, {1475, 0, 1475.0f - 30.0f * i}));
            ++bursts;
            state.ResumeTiming();
        }
        w.Update(1.0f / 60.0f);
        iterations += paths.lastFrameIterations();
        ++frames;
    }
    for (int t : tickets) paths.Cancel(t);
    state.counters["framesPerBurst"] = bursts ? static_cast<double>(frames) / bursts : 0;
    state.counters["itersPerPath"] = bursts ? static_cast<double>(iterations) / (bursts * 5.0) : 0;
    state.counters["budget"] = paths.iterationsPerFrame();
}
BENCHMARK(BM_PlanningPerFrame)->Unit(benchmark::kMillisecond);

// The same five requests while twenty crowd agents are sent across the city in the same frame:
// the crowd's own planning shares the frame's budget. p99_frame_ms and max_frame_ms are of the
// navigation update's frames; most_iterations_per_frame what the path requests spent plus the
// crowd's share. Argument: the requests' budget (0: the game's; 1: about none, the crowd's
// update alone).
void BM_PlanningWithCrowd(benchmark::State& state) {
    NavMeshWorld& w = *City().world;
    NavPathRequests& paths = w.paths();
    NavCrowd& crowd = w.crowd();
    std::vector<int> ids;
    for (int i = 0; i < 20; ++i) ids.push_back(crowd.AddAgent({5.0f + 10.0f * i, 0, 5}, NavAgentParams{}));
    std::vector<int> tickets;
    double maxMs = 0;
    int frames = 0, mostIterations = 0;
    const int budgetBefore = paths.iterationsPerFrame();
    if (state.range(0) > 0) paths.SetIterationsPerFrame(static_cast<int>(state.range(0)));
    std::vector<double> times;
    times.reserve(1 << 16);
    for (auto _ : state) {
        if (paths.pendingCount() == 0) {
            state.PauseTiming();
            for (int t : tickets) paths.Cancel(t);
            tickets.clear();
            for (int i = 0; i < 5; ++i)
                tickets.push_back(paths.Request({5.0f + i, 0, 5}, {1475, 0, 1475.0f - 30.0f * i}));
            const float flip = (frames / 7) % 2 ? 1.0f : -1.0f;
            for (size_t i = 0; i < ids.size(); ++i)
                crowd.SetDestination(ids[i], {740.0f + flip * 700.0f, 0, 5.0f + 70.0f * static_cast<float>(i)});
            state.ResumeTiming();
        }
        const auto t0 = std::chrono::steady_clock::now();
        w.Update(1.0f / 60.0f);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        maxMs = std::max(maxMs, ms);
        if (times.size() < times.capacity()) times.push_back(ms);
        mostIterations = std::max(mostIterations, paths.lastFrameIterations() + paths.lastFrameReserved());
        ++frames;
    }
    for (int t : tickets) paths.Cancel(t);
    for (int id : ids) crowd.RemoveAgent(id);
    paths.SetIterationsPerFrame(budgetBefore);
    std::sort(times.begin(), times.end());
    state.counters["p99_frame_ms"] = times.empty() ? 0 : times[times.size() * 99 / 100];
    state.counters["max_frame_ms"] = maxMs;
    state.counters["most_iterations_per_frame"] = mostIterations;
}
BENCHMARK(BM_PlanningWithCrowd)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CrowdStep(benchmark::State& state) {
    NavMeshWorld& w = *City().world;
    NavCrowd& crowd = w.crowd();
    std::vector<int> ids;
    for (int i = 0; i < state.range(0); ++i) {
        const float x = 5.0f + static_cast<float>(i % 40) * 30.0f, z = 5.0f + static_cast<float>(i / 40) * 30.0f;
        const int id = crowd.AddAgent({x, 0, z}, {});
        if (id) {
            crowd.SetDestination(id, {x + 60, 0, z + 30});
            ids.push_back(id);
        }
    }
    for (auto _ : state) w.Update(1.0f / 60.0f);
    for (int id : ids) crowd.RemoveAgent(id);
    state.counters["agents"] = static_cast<double>(ids.size());
}
BENCHMARK(BM_CrowdStep)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace
