// Cost of stepping animators: 500 characters with a two-layer controller (locomotion states with
// float and trigger transitions, an any-state death), against the engine frame of 500 plain
// Update components measured in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/anim/AnimationSystem.h"
#include "platform/anim/Animator.h"
#include "platform/scene/Core.h"

namespace {
using namespace kd;
using Mode = AnimatorConditionMode;

// Steps the same number of objects in two scenes, one with animators and one with a trivial
// component, and reports both per character so that the figures compare directly. Each benchmark
// resets the engine, builds its scene, runs one untimed frame and then times whole frames.
constexpr int kCharacters = 500;

// Builds the one controller that all the animators share. The references to earlier states are
// used after later AddState calls, so this relies on those calls leaving them valid.
AnimatorControllerPtr Controller() {
    auto c = std::make_shared<AnimatorController>("Walker");
    c->AddFloat("Speed");
    c->AddTrigger("Jump");
    c->AddBool("Die");
    auto& base = c->AddLayer("Base Layer");
    auto& idle = base.AddState("Idle", 2.0f, true);
    auto& walk = base.AddState("Walk", 1.0f, true);
    auto& run = base.AddState("Run", 0.7f, true);
    auto& jump = base.AddState("Jump", 0.6f, false);
    base.AddState("Death", 1.5f, false);
    // Idle has no direct way to Run, so a character speeding up passes through Walk. Driver's
    // targets 0, 0.5 and 1 fall on either side of the 0.1 and 0.6 thresholds, one for each state.
    idle.AddTransition("Walk").When(Mode::Greater, "Speed", 0.1f).Fixed(0.2f);
    walk.AddTransition("Idle").When(Mode::Less, "Speed", 0.1f).Fixed(0.2f);
    walk.AddTransition("Run").When(Mode::Greater, "Speed", 0.6f).Fixed(0.2f);
    run.AddTransition("Walk").When(Mode::Less, "Speed", 0.6f).Fixed(0.2f);
    idle.AddTransition("Jump").When(Mode::If, "Jump").Fixed(0.1f);
    jump.AddTransition("Idle").ExitTime(0.9f).Fixed(0.1f);
    // Driver never sets Die, so Death is not entered here. ToSelf(false) keeps a Die that stays
    // true from restarting Death.
    base.AddAnyStateTransition("Death").When(Mode::If, "Die").Fixed(0.2f).ToSelf(false);
    auto& upper = c->AddLayer("Upper", 0.5f);
    upper.AddState("Empty");
    upper.AddState("Wave", 1.0f, true);
    return c;
}

struct Ticker : Component {
    float acc = 0;
    void Update() override { acc += 1.0f; }
};

// Each frame every character's speed moves (damped) towards a target that changes now and then.
struct Driver : Component {
    // Must be set before the first frame, since Update uses it unchecked.
    Animator* animator = nullptr;
    int frame = 0, seed = 0;
    void Update() override {
        ++frame;
        // With seed 0 the target is 0 up to frame 89, 0.5 from 90, 1 from 180 and 0 again from
        // 270. Seed 91 is already at 0.5 on frame 1, as 92 / 90 is 1.
        float target = ((frame + seed) / 90) % 3 == 0 ? 0.0f : (((frame + seed) / 90) % 3 == 1 ? 0.5f : 1.0f);
        animator->SetFloat("Speed", target, 0.1f, 1.0f / 60.0f);
        // Seeds are multiples of 7, which shares no factor with 400, so one or two of the 500
        // characters trigger on any frame: on frame 393, numbers 1 and 401.
        if ((frame + seed) % 400 == 0) animator->SetTrigger("Jump");
    }
};

void BM_AnimatedFrame500(benchmark::State& state) {
    Engine::Reset();
    Engine::AddSystem(std::make_shared<AnimationSystem>());
    auto c = Controller();
    std::vector<Animator*> animators;
    for (int i = 0; i < kCharacters; ++i) {
        GameObject* g = GameObject::Create("walker");
        auto* a = g->AddComponent<Animator>();
        a->runtimeAnimatorController = c;
        auto* d = g->AddComponent<Driver>();
        d->animator = a;
        d->seed = i * 7;
        animators.push_back(a);
    }
    Engine::Frame(1.0f / 60.0f);
    for (auto _ : state) Engine::Frame(1.0f / 60.0f);
    benchmark::DoNotOptimize(animators[0]->GetCurrentAnimatorStateInfo(0).normalizedTime);
    // The flags give CPU time divided by iterations and by 500, in seconds: a frame of 1 ms yields
    // 2e-6.
    state.counters["ns_per_character"] =
        benchmark::Counter(kCharacters, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    // Has to follow the read of animators[0], which points into the scene.
    Engine::Reset();
}
BENCHMARK(BM_AnimatedFrame500);

// The baseline: a frame of the same number of objects, each with one Update component.
void BM_PlainFrame500(benchmark::State& state) {
    // No AnimationSystem is added after this reset, so the frame carries only the engine's own
    // work and the Ticker updates.
    Engine::Reset();
    std::vector<Ticker*> t;
    for (int i = 0; i < kCharacters; ++i) t.push_back(GameObject::Create("t")->AddComponent<Ticker>());
    Engine::Frame(1.0f / 60.0f);
    for (auto _ : state) Engine::Frame(1.0f / 60.0f);
    benchmark::DoNotOptimize(t[0]->acc);
    state.counters["ns_per_character"] =
        benchmark::Counter(kCharacters, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    Engine::Reset();
}
BENCHMARK(BM_PlainFrame500);
}  // namespace
