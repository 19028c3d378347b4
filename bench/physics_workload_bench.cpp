// The physics workload we compare against other engines: a ground, 400 static boxes, 200 dynamic
// boxes in stacks of 10, 60 cars driving on their wheels and 100 character controllers walking.
// Time per physics step, after a warm-up long enough for resting stacks to fall asleep.
//
// BM_PhysicsWorkload/<threads>: 1 runs every query on the stepping thread; more spreads the
// wheel and character sweeps of a step over that many threads. The counter gives how many of the
// 200 boxes sleep at the end.
//
// BM_WalkersAlone/<ground>: the 100 walkers' moves alone, one thread, no step: on the flat ground
// box (0) or on a town of meshes (1): streets of footpath strips 0.15 m up with kerb faces, as the
// city's footpaths are, over the ground box. Time per batch of 100 moves, and the allocations
// per batch (0 once the world's and the moves' lists are sized).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/physics/PhysicsWorld.h"
#include "platform/scene/FrameTimings.h"
#include "support/PhysicsScene.h"

namespace kd {
namespace {

constexpr float kDt = PhysicsWorld::kFixedStep;
constexpr int kStaticBoxes = 400;
constexpr int kStacks = 20;
constexpr int kStackHeight = 10;
constexpr int kCars = 60;
constexpr int kWalkers = 100;
constexpr int kWarmupSteps = 300;

struct Workload {
    PhysicsWorld w;
    std::vector<BodyId> boxes;
    std::vector<ControllerMove> moves;
    std::vector<float> fall;
    int step = 0;

    explicit Workload(int threads) {
        w.SetWorkerThreads(threads);
        test::AddGround(w, 800);
        // A district of static blocks west of where things move.
        for (int i = 0; i < kStaticBoxes; ++i) {
            ColliderDesc c;
            c.shape = ShapeDesc::Box({2, 2, 2});
            c.position = {-320.0f + (i % 20) * 8.0f, 1.0f, -80.0f + (i / 20) * 8.0f};
            w.CreateCollider(c);
        }
        for (int s = 0; s < kStacks; ++s)
            for (int k = 0; k < kStackHeight; ++k)
                boxes.push_back(test::AddCrate(w, {-57.0f + s * 6.0f, 0.5f + k * 1.0f, -30.0f}));
        for (int i = 0; i < kCars; ++i)
            test::AddDrivingCar(w, {-180.0f + (i % 10) * 40.0f, 0.8f, 120.0f + (i / 10) * 40.0f}, 150, 8);
        for (int i = 0; i < kWalkers; ++i) {
            ControllerMove m;
            m.id = test::AddWalker(w, {-100.0f + (i % 10) * 20.0f, 0.02f, -120.0f + (i / 10) * 4.0f});
            moves.push_back(m);
            fall.push_back(0);
        }
        for (int i = 0; i < kWarmupSteps; ++i) Step();
    }

    void Step() {
        for (size_t i = 0; i < moves.size(); ++i) {
            fall[i] = w.controllerGrounded(moves[i].id) ? -1.0f : fall[i] - 9.81f * kDt;
            float a = (step * 0.01f + static_cast<float>(i)) * 1.3f;
            Vector3 v(1.5f * std::sin(a), fall[i], 1.5f * std::cos(a));
            moves[i].motion = v * kDt;
            moves[i].dt = kDt;
        }
        w.MoveControllers(moves);
        w.Step(kDt);
        ++step;
    }

    int SleepingBoxes() const {
        int n = 0;
        for (BodyId b : boxes) n += w.IsSleeping(b) ? 1 : 0;
        return n;
    }
};

void BM_PhysicsWorkload(benchmark::State& state) {
    Workload scene(static_cast<int>(state.range(0)));
    for (auto _ : state) scene.Step();
    state.counters["sleeping_boxes"] = scene.SleepingBoxes();
}
BENCHMARK(BM_PhysicsWorkload)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

// A footpath strip along z at x0..x1, 0.15 m up, with its kerb faces, cut into 2 m pieces.
void AddFootpath(std::vector<Vector3>& v, std::vector<int>& idx, float x0, float x1, float z0, float z1) {
    auto quad = [&](Vector3 a, Vector3 b, Vector3 c, Vector3 d) {
        const int base = static_cast<int>(v.size());
        v.insert(v.end(), {a, b, c, d});
        idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    };
    constexpr float kUp = 0.15f;
    for (float z = z0; z < z1; z += 2.0f) {
        quad({x0, kUp, z}, {x0, kUp, z + 2}, {x1, kUp, z + 2}, {x1, kUp, z});
        quad({x0, 0, z}, {x0, kUp, z}, {x0, kUp, z + 2}, {x0, 0, z + 2});
        quad({x1, 0, z}, {x1, 0, z + 2}, {x1, kUp, z + 2}, {x1, kUp, z});
    }
}

struct Walkers {
    PhysicsWorld w;
    std::vector<ControllerMove> moves;
    std::vector<float> fall;
    int step = 0;

    explicit Walkers(bool town) {
        w.SetWorkerThreads(1);
        test::AddGround(w, 800);
        if (town) {
            // One mesh per street, each 3 m wide footpath beside a 6 m road, every 12 m.
            for (int street = 0; street < 20; ++street) {
                auto mesh = std::make_shared<TriangleMesh>();
                const float x = -120.0f + street * 12.0f;
                AddFootpath(mesh->vertices, mesh->indices, x, x + 3, -160, 160);
                ColliderDesc c;
                c.shape = ShapeDesc::Mesh(mesh);
                w.CreateCollider(c);
            }
        }
        for (int i = 0; i < kWalkers; ++i) {
            ControllerMove m;
            // Half of them on the footpaths, half on the roads between them, crossing kerbs.
            const float x = -118.5f + (i % 20) * 12.0f + (i % 2 ? 5.0f : 0.0f);
            m.id = test::AddWalker(w, {x, 0.3f, -100.0f + (i / 20) * 30.0f});
            moves.push_back(m);
            fall.push_back(0);
        }
        for (int i = 0; i < kWarmupSteps; ++i) Step();
    }

    void Step() {
        for (size_t i = 0; i < moves.size(); ++i) {
            fall[i] = w.controllerGrounded(moves[i].id) ? -1.0f : fall[i] - 9.81f * kDt;
            float a = (step * 0.01f + static_cast<float>(i)) * 1.3f;
            Vector3 v(1.5f * std::sin(a), fall[i], 1.5f * std::cos(a));
            moves[i].motion = v * kDt;
            moves[i].dt = kDt;
        }
        w.MoveControllers(moves);
        ++step;
    }
};

void BM_WalkersAlone(benchmark::State& state) {
    Walkers scene(state.range(0) != 0);
    const auto before = AllocationCount();
    int64_t batches = 0;
    for (auto _ : state) {
        scene.Step();
        ++batches;
    }
    const auto after = AllocationCount();
    if (before && after && batches)
        state.counters["allocs_per_batch"] = static_cast<double>(*after - *before) / static_cast<double>(batches);
    int grounded = 0;
    for (const ControllerMove& m : scene.moves) grounded += scene.w.controllerGrounded(m.id) ? 1 : 0;
    state.counters["grounded"] = grounded;
}
BENCHMARK(BM_WalkersAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

}  // namespace
}  // namespace kd
