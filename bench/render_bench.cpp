// Frames per second of a city-sized scene through the whole engine frame and the GL renderer at
// 1280 x 720, for the four pipeline set-ups, against a frame with a single box in the same run. Runs on the machine's
// OpenGL; without a display it uses SDL's offscreen driver.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/RenderPipeline.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Window.h"
#include "platform/scene/Core.h"

namespace {
using namespace kd;

// Leaves the engine holding only a GL render system. On false the run is already marked as skipped
// and no render system was added, so the caller must return before it builds a scene or asks for
// RenderSystem::Current().
bool StartEngine(benchmark::State& state) {
    // The final 0 keeps an SDL_VIDEODRIVER that is already set. This has to come before the
    // backend is made, since SDL reads the variable when its video starts.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    Engine::Reset();
    // Real time is answered from the engine's own unscaled time, so whatever asks for it follows
    // the frames and not the wall clock.
    Time::SetRealClock([] { return Time::unscaledTimeAsDouble(); });
    WindowOptions o;
    o.hidden = true;
    // With vertical sync on, the frame rate would be held to the display's refresh and the figures
    // would measure the screen.
    o.vSyncCount = 0;
    std::string error;
    auto backend = MakeGlRenderBackend(o, &error);
    if (!backend) {
        state.SkipWithError(("no GL: " + error).c_str());
        return false;
    }
    Engine::AddSystem(std::make_shared<RenderSystem>(std::move(backend)));
    return true;
}

// Blocks of buildings along a street grid, cars, lamp posts and trees: about 2,700 renderers.
void BuildCity() {
    GameObject* cam = GameObject::Create("Main Camera");
    cam->SetTag("MainCamera");
    // x = 12.5 is midway between the building columns at 0 and 25. Buildings are 16 wide, so their
    // walls stand at 8 and 17 and the view runs down a street 9 wide.
    cam->transform()->SetPositionAndRotation({12.5f, 6, -70}, Quaternion::Euler(8, 10, 0));  // down a street
    // The fog below ends at 500, short of this plane at 600.
    cam->AddComponent<Camera>()->farClipPlane = 600;
    GameObject* sun = GameObject::Create("Sun");
    sun->transform()->SetRotation(Quaternion::Euler(50, 30, 0));
    sun->AddComponent<Light>();
    RenderSettings::fog = true;
    RenderSettings::fogColor = {0.75f, 0.78f, 0.8f, 1};
    RenderSettings::fogStartDistance = 80;
    RenderSettings::fogEndDistance = 500;

    CreatePrimitive(PrimitiveType::Plane, "Ground", {0.35f, 0.36f, 0.34f})->transform()->SetLocalScale({60, 1, 60});
    MaterialPtr walls[4] = {
        Material::Create("ochre", {0.8f, 0.62f, 0.35f}), Material::Create("white", {0.9f, 0.9f, 0.86f}),
        Material::Create("pink", {0.85f, 0.55f, 0.55f}), Material::Create("grey", {0.55f, 0.57f, 0.6f})};
    MaterialPtr car = Material::Create("car", {0.8f, 0.1f, 0.1f});
    MaterialPtr pole = Material::Create("pole", {0.2f, 0.2f, 0.2f});
    MaterialPtr tree = Material::Create("tree", {0.2f, 0.5f, 0.2f});
    // The fixed seed gives every benchmark and set-up the same city. Adding, removing or moving a
    // Random call below shifts all later draws, so figures from before and after such a change no
    // longer compare.
    Random::InitState(3);
    for (int bx = -20; bx < 20; ++bx)
        for (int bz = -20; bz < 20; ++bz) {
            GameObject* b = CreatePrimitive(PrimitiveType::Box, "Building");
            // The remainder is negative for negative sums, so 4 is added and the remainder taken
            // again to stay within 0 to 3: bx = -1, bz = 0 gives -7 % 4 = -3, then 1, the white
            // wall.
            b->GetComponent<MeshRenderer>()->SetSharedMaterial(walls[((bx * 7 + bz * 3) % 4 + 4) % 4]);
            float h = Random::Range(6.0f, 40.0f);
            // Half the height as the centre stands the building on y = 0, whatever height was
            // drawn.
            b->transform()->SetPosition({bx * 25.0f, h * 0.5f, bz * 25.0f});
            b->transform()->SetLocalScale({16, h, 16});
        }
    for (int i = 0; i < 400; ++i) {
        GameObject* c = CreatePrimitive(PrimitiveType::Box, "Car");
        c->GetComponent<MeshRenderer>()->SetSharedMaterial(car);
        // The whole-number draw picks a street and 12.5 centres the car between two building rows:
        // 3 gives z = 87.5, between the rows at 75 and 100. Braces evaluate left to right, so x is
        // drawn before z with any compiler.
        c->transform()->SetPosition({Random::Range(-500.0f, 500.0f), 0.75f, Random::Range(-20, 20) * 25.0f + 12.5f});
        c->transform()->SetLocalScale({4, 1.5f, 1.8f});
    }
    for (int i = 0; i < 300; ++i) {
        GameObject* p = CreatePrimitive(PrimitiveType::Cylinder, "Lamp");
        p->GetComponent<MeshRenderer>()->SetSharedMaterial(pole);
        // Ten from a column's centre is 2 clear of the wall at 8. Lamps take the +x side and the
        // trees below the -x side, so the two don't share a line.
        p->transform()->SetPosition({Random::Range(-20, 20) * 25.0f + 10.0f, 3, Random::Range(-500.0f, 500.0f)});
        p->transform()->SetLocalScale({0.2f, 3, 0.2f});
        GameObject* t = CreatePrimitive(PrimitiveType::Sphere, "Tree");
        t->GetComponent<MeshRenderer>()->SetSharedMaterial(tree);
        t->transform()->SetPosition({Random::Range(-20, 20) * 25.0f - 10.0f, 3, Random::Range(-500.0f, 500.0f)});
        t->transform()->SetLocalScale({3, 3, 3});
    }
}

// Needs the render system still in place, so it is called before Engine::Reset(). The stats are
// one snapshot after the loop, not averages over the run.
void ReportFigures(benchmark::State& state) {
    RenderSystem* r = RenderSystem::Current();
    RenderStats s = r->stats();
    // kIsRate divides the iteration count by the elapsed time, which is wall time because the
    // callers register with UseRealTime.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["drawCalls"] = s.drawCalls;
    state.counters["triangles"] = static_cast<double>(s.triangles);
    state.counters["visible"] = s.visibleItems;
}

void BM_OneBoxFrame(benchmark::State& state) {
    if (!StartEngine(state)) return;
    GameObject::Create("Main Camera")->AddComponent<Camera>();
    CreatePrimitive(PrimitiveType::Box)->transform()->SetPosition({0, 0, 5});
    // One untimed frame keeps first-frame work, such as starting the components, out of the
    // measurement.
    Engine::Frame(1.0f / 60.0f);
    for (auto _ : state) Engine::Frame(1.0f / 60.0f);
    ReportFigures(state);
    Engine::Reset();
}
BENCHMARK(BM_OneBoxFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CityFrame(benchmark::State& state) {
    if (!StartEngine(state)) return;
    BuildCity();
    // The first argument indexes the set-ups and the second is the render scale in percent, so 50
    // becomes 0.5. Both are applied before the untimed frame, so that frame already warms up the
    // pipeline being measured.
    RenderPipeline::SetCurrent(RenderPipeline::setups()[static_cast<size_t>(state.range(0))]);
    RenderPipeline::SetRenderScale(static_cast<float>(state.range(1)) / 100.0f);
    state.SetLabel(RenderPipeline::current()->name + " at scale " + std::to_string(state.range(1)) + "%");
    // KODRAVA_BENCH_SHOT=folder saves each set-up's first frame there, to look at.
    if (const char* dir = std::getenv("KODRAVA_BENCH_SHOT"))
        RenderSystem::Current()->RequestScreenshot(std::string(dir) + "/city-" + std::to_string(state.range(0)) + "-" +
                                                       std::to_string(state.range(1)) + ".png",
                                                   1);
    Engine::Frame(1.0f / 60.0f);
    for (auto _ : state) Engine::Frame(1.0f / 60.0f);
    ReportFigures(state);
    Engine::Reset();
}
// Four set-ups times two scales make eight runs. The indices are used unchecked, so setups() must
// hold at least four entries.
BENCHMARK(BM_CityFrame)->ArgsProduct({{0, 1, 2, 3}, {100, 50}})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {
// Gathering the same city into a frame description without drawing it (the null backend).
void BM_CityGather(benchmark::State& state) {
    Engine::Reset();
    auto system = std::make_shared<RenderSystem>(MakeNullRenderBackend());
    Engine::AddSystem(system);
    BuildCity();
    // Kept outside the loop so that storage grown in one round can serve the next.
    RenderFrame frame;
    for (auto _ : state) {
        // Called directly: Engine::Frame never runs here, so component updates are not part of the
        // time.
        RenderSystem::BuildFrame(frame, system->backend());
        benchmark::DoNotOptimize(frame.items.data());
    }
    state.counters["items"] = static_cast<double>(frame.items.size());
    Engine::Reset();
}
BENCHMARK(BM_CityGather)->Unit(benchmark::kMicrosecond);
}  // namespace

namespace {
// The game's own "Kodrava" scene, through the engine frame and the GL renderer, per set-up.
void BM_KodravaScene(benchmark::State& state) {
    if (!StartEngine(state)) return;
    if (!SceneManager::LoadSceneNow("Kodrava")) {
        state.SkipWithError("no Kodrava scene");
        // StartEngine has already added the render system by now, so this early way out must clear
        // the engine too.
        Engine::Reset();
        return;
    }
    RenderPipeline::SetCurrent(RenderPipeline::setups()[static_cast<size_t>(state.range(0))]);
    state.SetLabel(RenderPipeline::current()->name);
    for (int i = 0; i < 5; ++i) Engine::Frame(1.0f / 60.0f);
    for (auto _ : state) Engine::Frame(1.0f / 60.0f);
    ReportFigures(state);
    Engine::Reset();
}
// DenseRange includes both ends, giving one run for each of the set-ups 0 to 3.
BENCHMARK(BM_KodravaScene)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
