// Cost of the per-frame phase: 10,000 objects with one Update component each, against a plain
// loop making the same virtual calls on the same components.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/scene/Core.h"

namespace {
using namespace kd;

struct Ticker : Component {
    float acc = 0;
    void Update() override { acc += 1.0f; }
};

constexpr int kObjects = 10000;

void BuildObjects(std::vector<Ticker*>& out) {
    Engine::Reset();
    for (int i = 0; i < kObjects; ++i) out.push_back(GameObject::Create("t")->AddComponent<Ticker>());
}

// The whole engine frame with nothing but the Update components (no physics, no systems).
void BM_EngineFrame10k(benchmark::State& state) {
    std::vector<Ticker*> t;
    BuildObjects(t);
    Engine::Frame(1.0f / 60.0f);
    for (auto _ : state) Engine::Frame(1.0f / 60.0f);
    benchmark::DoNotOptimize(t[0]->acc);
    state.counters["ns_per_component"] = benchmark::Counter(
        static_cast<double>(kObjects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    Engine::Reset();
}
BENCHMARK(BM_EngineFrame10k);

// The baseline: the same virtual calls in a plain loop.
void BM_PlainVirtualLoop10k(benchmark::State& state) {
    std::vector<Ticker*> t;
    BuildObjects(t);
    std::vector<Component*> comps(t.begin(), t.end());
    for (auto _ : state)
        for (Component* c : comps) c->Update();
    benchmark::DoNotOptimize(t[0]->acc);
    state.counters["ns_per_component"] = benchmark::Counter(
        static_cast<double>(kObjects), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    Engine::Reset();
}
BENCHMARK(BM_PlainVirtualLoop10k);
}  // namespace
