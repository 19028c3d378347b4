// Frames of the whole "Kodrava" scene in a window (SDL's offscreen driver works without a
// display) for each of the four pipeline set-ups at render scale 1, 1280 x 720.
#include <benchmark/benchmark.h>

#include <cstdlib>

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
}  // namespace
