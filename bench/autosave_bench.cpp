// The frames of the city's autosave: the whole "Kodrava" headless, and every 3 s (past the
// autosave's cooldown) the wallet changes, so the next frame saves. Reports those frames' time
// (median and maximum) and their heap allocations, and the allocations of the save writer
// beside the frames, per save, and the allocations of the frames between, for comparison. Budget: a frame with an
// autosave within the city's p99 of 3 ms and allocating nothing once the first save has sized the record.
#include <benchmark/benchmark.h>

#include "HeadlessCity.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "core/GameManager.h"
#include "platform/scene/Core.h"
#include "platform/scene/FrameTimings.h"
#include "platform/scene/Time.h"
#include "platform/storage/DataFolder.h"

namespace {
using namespace kd;

constexpr float kStep = 1.0f / 60.0f;
constexpr int kSaves = 20;
constexpr int kFramesBetween = 180;

void BM_KodravaAutosaveFrame(benchmark::State& state) {
    if (!bench::StartHeadlessCity(state, "kodrava-autosave-bench")) return;
    for (int i = 0; i < 600; ++i) Engine::Frame(kStep);
    GameManager* hub = GameManager::Instance();
    if (!hub) {
        state.SkipWithError("the city has no game state");
        return;
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> ms;
    ms.reserve(kSaves);
    std::uint64_t frameAllocs = 0, offFrameAllocs = 0, otherFrameAllocs = 0;
    int saves = 0;
    for (auto _ : state) {
        for (int s = 0; s < kSaves; ++s) {
            const auto b0 = AllocationCount();
            for (int i = 0; i < kFramesBetween; ++i) Engine::Frame(kStep);
            const auto b1 = AllocationCount();
            if (s > 0 && b0 && b1) otherFrameAllocs += *b1 - *b0;
            hub->FinishBackgroundSaves();
            hub->playerMoney += 1;
            const int before = hub->lastSavedMoney;
            const auto a0 = AllocationCount();
            const auto o0 = OffFrameAllocationCount();
            auto t0 = Clock::now();
            Engine::Frame(kStep);
            const double frameMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            const auto a1 = AllocationCount();
            hub->FinishBackgroundSaves();
            const auto o1 = OffFrameAllocationCount();
            if (hub->lastSavedMoney == before) continue;  // no save on that frame
            ++saves;
            ms.push_back(frameMs);
            // The first save sizes the record's storage; it is not the steady state.
            if (s > 0 && a0 && a1) frameAllocs += *a1 - *a0;
            if (s > 0 && o0 && o1) offFrameAllocs += *o1 - *o0;
        }
    }
    // The save's own share of its frame: the copy and hand-over alone.
    std::uint64_t handOver = 0;
    for (int i = 0; i < 10; ++i) {
        hub->FinishBackgroundSaves();
        const auto h0 = AllocationCount();
        hub->SaveInBackground();
        const auto h1 = AllocationCount();
        if (h0 && h1) handOver += *h1 - *h0;
    }
    hub->FinishBackgroundSaves();
    state.counters["hand_over_allocs"] = static_cast<double>(handOver) / 10.0;
    std::sort(ms.begin(), ms.end());
    const double steady = saves > 1 ? static_cast<double>(saves - 1) : 1.0;
    state.counters["saves"] = saves;
    state.counters["save_frame_median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
    state.counters["save_frame_max_ms"] = ms.empty() ? 0 : ms.back();
    state.counters["frame_allocs_per_save"] = static_cast<double>(frameAllocs) / steady;
    state.counters["writer_allocs_per_save"] = static_cast<double>(offFrameAllocs) / steady;
    // What the city's frames without a save allocate, for comparison (not the save's).
    state.counters["other_frame_allocs"] = static_cast<double>(otherFrameAllocs) / (steady * kFramesBetween);

    Engine::Reset();
    Time::SetRealClock(nullptr);
    DataFolder::SetOverride("");
}
BENCHMARK(BM_KodravaAutosaveFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
