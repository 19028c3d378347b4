// Frames of the whole "Kodrava" scene in a window (SDL's offscreen driver works without a
// display) for each of the four pipeline set-ups at render scale 1, 1280 x 720.
//
// BM_KodravaRickshawJobs: the passenger jobs' share of a headless city frame: every parked
// rickshaw's idle job and three passengers waiting at their pickups (walking:0), or one waiting
// and two walking along the road (walking:1), their frame steps timed on their own, 3,000 frames.
// Target: <= 0.02 ms a frame for the waiting ones, no allocation in either.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "HeadlessCity.h"
#include "JobsInCity.h"
#include "jobs/RickshawNPCAudio.h"
#include "platform/scene/FrameTimings.h"
#include "platform/scene/Time.h"
#include "platform/storage/DataFolder.h"

#include "platform/app/Application.h"
#include "platform/render/RenderPipeline.h"
#include "platform/render/RenderSystem.h"
#include "platform/scene/Core.h"

namespace {
using namespace kd;

bool Boot() {
    static bool booted = false, ok = false;
    if (booted) return ok;
    booted = true;
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("ALSOFT_DRIVERS", "null", 0);
    Engine::Reset();
    Options o;
    Application::SetUpServices(o, false);
    RenderSystem* r = RenderSystem::Current();
    ok = r && r->backend().window() && SceneManager::LoadSceneNow("Kodrava");
    for (int i = 0; ok && i < 30; ++i) Engine::Frame(1.0f / 60.0f);
    return ok;
}

void BM_KodravaFrame(benchmark::State& state) {
    if (!Boot()) {
        state.SkipWithError("no window could be opened");
        return;
    }
    RenderPipeline::SetCurrent(
        RenderPipeline::Find(state.range(0) ? RenderQuality::High : RenderQuality::Low, state.range(1) != 0));
    RenderPipeline::SetRenderScale(1.0f);
    for (int i = 0; i < 5; ++i) Engine::Frame(1.0f / 60.0f);
    for (auto _ : state) Engine::Frame(1.0f / 60.0f);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KodravaFrame)
    ->ArgNames({"high", "shadows"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

void BM_KodravaRickshawJobs(benchmark::State& state) {
    constexpr float kStep = 1.0f / 60.0f;
    if (!bench::StartHeadlessCity(state, "kodrava-jobs-bench")) return;
    Engine::Frame(kStep);
    std::vector<RickshawNPC*> passengers = bench::PlacePassengers(3, state.range(0) != 0);
    for (int i = 0; i < 60 * 5; ++i) Engine::Frame(kStep);
    // Their steps run here, timed, instead of in the frame.
    // Every parked rickshaw, also those the distance culling has switched off for now.
    std::vector<Component*> steps;
    for (RickshawJobController* j : FindObjectsOfType<RickshawJobController>(true)) steps.push_back(j);
    const size_t rickshaws = steps.size();
    for (RickshawNPC* p : passengers) {
        steps.push_back(p);
        if (auto* v = p->GetComponent<RickshawNPCAudio>()) steps.push_back(v);
    }
    for (Component* c : steps) c->SetEnabled(false);
    using Clock = std::chrono::steady_clock;
    double totalMs = 0, rickshawMs = 0;
    std::uint64_t allocs = 0;
    int frames = 0;
    for (auto _ : state) {
        for (int i = 0; i < 3000; ++i) {
            const auto a0 = AllocationCount();
            auto t0 = Clock::now();
            for (size_t k = 0; k < rickshaws; ++k) steps[k]->Update();
            auto t1 = Clock::now();
            for (size_t k = rickshaws; k < steps.size(); ++k) steps[k]->Update();
            totalMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            rickshawMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
            const auto a1 = AllocationCount();
            if (a0 && a1) allocs += *a1 - *a0;
            ++frames;
            Engine::Frame(kStep);
        }
    }
    state.counters["jobs_ms_per_frame"] = frames ? totalMs / frames : 0;
    state.counters["rickshaws_ms_per_frame"] = frames ? rickshawMs / frames : 0;
    state.counters["allocsPerFrame"] = frames ? static_cast<double>(allocs) / frames : 0;
    state.counters["rickshaws"] = static_cast<double>(rickshaws);
    state.counters["passengers"] = static_cast<double>(passengers.size());
    Engine::Reset();
    Time::SetRealClock(nullptr);
    DataFolder::SetOverride("");
}
BENCHMARK(BM_KodravaRickshawJobs)
    ->ArgName("walking")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
