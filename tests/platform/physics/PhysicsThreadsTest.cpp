// The worker threads of the physics world: the wheel sweeps of a step and the moves of a
// controller batch run across them, and the world comes out the same whatever their number.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "platform/physics/JobPool.h"
#include "platform/physics/PhysicsWorld.h"
#include "support/PhysicsScene.h"

namespace kd {
namespace {

// Used both to scale controller speeds into per-step motions and as the length passed to Step, so
// the two advance by the same time.
constexpr float kDt = PhysicsWorld::kFixedStep;

TEST(PhysicsThreads, PoolRunsEveryIndexOnce) {
    // The pairs cover no work at all, fewer indices than threads (3 and 1, 3 and 2), and counts
    // that do not divide evenly among the threads (8 and 37).
    struct Case {
        int threads, count;
    } cases[] = {{1, 0}, {1, 5}, {3, 0}, {3, 1}, {3, 2}, {4, 1000}, {8, 37}};
    for (const Case& k : cases) {
        physics_detail::JobPool pool(k.threads);
        EXPECT_EQ(pool.threads(), k.threads);
        // The counters are atomic so that an index run by two workers at once shows up as too high
        // a count, not as a lost increment.
        std::vector<std::atomic<int>> runs(static_cast<size_t>(k.count));
        std::atomic<bool> badWorker{false};
        // Twice, to run the workers again after they went back to waiting.
        for (int round = 0; round < 2; ++round) {
            auto job = [&](int i, int worker) {
                runs[static_cast<size_t>(i)].fetch_add(1);
                // The job only raises a flag here; the expectation is checked on the test's own
                // thread once both rounds are over.
                if (worker < 0 || worker >= k.threads) badWorker = true;
            };
            pool.For(k.count, job);
        }
        // Each round adds one per index, so 2 is the only right total. Reading the counters here
        // relies on For returning only after every job has finished.
        for (int i = 0; i < k.count; ++i)
            EXPECT_EQ(runs[static_cast<size_t>(i)].load(), 2) << k.threads << " threads, index " << i;
        EXPECT_FALSE(badWorker);
    }
}

// Cars driving in circles across a stack of boxes, walkers crowding into each other and a wall.
struct ThreadScene {
    PhysicsWorld w;
    std::vector<BodyId> bodies;
    std::vector<ControllerMove> moves;
    std::vector<std::vector<ControllerHitInfo>> hits;
    int step = 0;

    explicit ThreadScene(int threads) {
        w.SetWorkerThreads(threads);
        test::AddGround(w, 200);
        ColliderDesc wall;
        wall.shape = ShapeDesc::Box({20, 3, 1});
        wall.position = {0, 1.5f, -8};
        w.CreateCollider(wall);
        // Six crates stacked with centres from y = 0.5 to 5.5.
        for (int k = 0; k < 6; ++k) bodies.push_back(test::AddCrate(w, {12, 0.5f + k, 10}));
        for (int i = 0; i < 8; ++i)
            bodies.push_back(
                test::AddDrivingCar(w, {-20.0f + i * 6.0f, 0.8f, 14.0f}, 120.0f + 20.0f * i, i % 2 ? 12.0f : -12.0f));
        // Sized before the loop because each move keeps a pointer to its element; resizing this
        // list later would leave those pointers dangling. A copied scene would still point into
        // the lists of the original.
        hits.resize(24);
        // Four rows of six, 0.9 apart: x runs from -3 to 1.5 and z from -4 to -1.3, all in front
        // of the wall's face at z = -7.5.
        for (int i = 0; i < 24; ++i) {
            ControllerMove m;
            m.id = test::AddWalker(w, {-3.0f + (i % 6) * 0.9f, 0.05f, -4.0f + (i / 6) * 0.9f});
            m.hits = &hits[static_cast<size_t>(i)];
            moves.push_back(m);
        }
    }

    void Step() {
        for (size_t i = 0; i < moves.size(); ++i) {
            // Everyone heads for the wall, and into each other, at walking pace.
            float a = step * 0.05f + static_cast<float>(i);
            // The sideways sway depends only on the step counter and the walker's index, so two
            // scenes stepped equally often get identical input. The index shifts the phase, which
            // makes neighbours drift against each other.
            moves[i].motion = Vector3(0.8f * std::sin(a), -0.5f, -1.4f) * kDt;
            moves[i].dt = kDt;
        }
        w.MoveControllers(moves);
        w.Step(kDt);
        ++step;
    }
};

TEST(PhysicsThreads, TheWorldComesOutTheSameOnOneThreadAndOnMany) {
    ThreadScene one(1), many(4);
    ASSERT_EQ(many.w.workerThreads(), 4);
    size_t touches = 0;
    for (int s = 0; s < 200; ++s) {
        one.Step();
        many.Step();
        for (size_t i = 0; i < one.moves.size(); ++i) {
            // Flags and hit counts are compared after each step and stop the test at the first
            // difference, since everything after a divergence would differ too. Positions are
            // compared only at the end.
            ASSERT_EQ(one.moves[i].flags, many.moves[i].flags) << "step " << s << " walker " << i;
            ASSERT_EQ(one.hits[i].size(), many.hits[i].size()) << "step " << s << " walker " << i;
            touches += one.hits[i].size();
        }
    }
    for (size_t i = 0; i < one.bodies.size(); ++i) {
        EXPECT_EQ(one.w.bodyPosition(one.bodies[i]), many.w.bodyPosition(many.bodies[i])) << "body " << i;
        EXPECT_EQ(one.w.bodyRotation(one.bodies[i]), many.w.bodyRotation(many.bodies[i])) << "body " << i;
    }
    for (size_t i = 0; i < one.moves.size(); ++i)
        EXPECT_EQ(one.w.controllerPosition(one.moves[i].id), many.w.controllerPosition(many.moves[i].id))
            << "walker " << i;
    // The scene did what it is for: walkers touched things and the cars drove.
    EXPECT_GT(touches, 100u);
    EXPECT_GT(one.w.bodyVelocity(one.bodies.back()).magnitude(), 2.0f);
    EXPECT_LT(one.w.controllerPosition(one.moves[0].id).z, -6.5f);  // stopped by the wall
}

// The same scene with jointed dolls (hips, spine, legs) standing among the cars and walkers.
TEST(PhysicsThreads, TheWorldWithJointsInItComesOutTheSameOnOneThreadAndOnMany) {
    ThreadScene one(1), many(4);
    std::vector<BodyId> dolls[2];
    ThreadScene* scenes[2] = {&one, &many};
    for (int k = 0; k < 2; ++k) {
        PhysicsWorld& w = scenes[k]->w;
        for (int d = 0; d < 10; ++d) {
            Vector3 at{-22.0f + d * 5.0f, 0, 8.0f + (d % 3) * 4.0f};
            // The parts meet at the hips' faces. The hips span y = 0.85 to 1.05; the spine's
            // anchor lies at 1.25 - 0.2 = 1.05 and the leg's at 0.45 + 0.4 = 0.85.
            BodyId hips = test::AddBoxBody(w, at + Vector3{0, 0.95f, 0}, 8, {0.35f, 0.2f, 0.2f});
            BodyId spine = test::AddBoxBody(w, at + Vector3{0, 1.25f, 0}, 8, {0.38f, 0.4f, 0.22f});
            BodyId leg = test::AddBoxBody(w, at + Vector3{0, 0.45f, 0}, 8, {0.15f, 0.8f, 0.15f});
            for (auto [body, anchor] : {std::pair{spine, Vector3{0, -0.2f, 0}}, std::pair{leg, Vector3{0, 0.4f, 0}}}) {
                JointDesc j;
                j.body = body;
                j.connectedBody = hips;
                j.anchor = anchor;
                j.axis = {0, 1, 0};
                // Takes the poses both bodies were created with, so it has to run before the first
                // step moves them.
                PhysicsWorld::AutoConnect(j, w.bodyPosition(body), w.bodyRotation(body), w.bodyPosition(hips),
                                          w.bodyRotation(hips));
                ASSERT_NE(w.CreateJoint(j), 0u);
            }
            // The order matters: hips come first in each group of three, and the check at the end
            // strides by three to find them.
            for (BodyId b : {hips, spine, leg}) dolls[k].push_back(b);
        }
    }
    // Ten dolls with two joints each.
    ASSERT_EQ(one.w.activeJointCount(), 20u);
    for (int s = 0; s < 200; ++s) {
        one.Step();
        many.Step();
    }
    for (size_t i = 0; i < dolls[0].size(); ++i) {
        EXPECT_EQ(one.w.bodyPosition(dolls[0][i]), many.w.bodyPosition(dolls[1][i])) << "doll part " << i;
        EXPECT_EQ(one.w.bodyRotation(dolls[0][i]), many.w.bodyRotation(dolls[1][i])) << "doll part " << i;
    }
    for (size_t i = 0; i < one.bodies.size(); ++i)
        EXPECT_EQ(one.w.bodyPosition(one.bodies[i]), many.w.bodyPosition(many.bodies[i])) << "body " << i;
    // Some doll was knocked about: it is not the scene without them.
    bool knocked = false;
    // Looks at the hips only. Speed catches a doll still being pushed, and a tilt of more than 30
    // degrees catches one that has fallen and come to rest.
    for (size_t i = 0; i < dolls[0].size(); i += 3)
        knocked = knocked || one.w.bodyVelocity(dolls[0][i]).magnitude() > 0.5f ||
                  Vector3::Angle(one.w.bodyRotation(dolls[0][i]) * Vector3::up(), Vector3::up()) > 30;
    EXPECT_TRUE(knocked);
}

// The controllers stand 6 apart and share one motion, so they keep their spacing and never meet.
// That makes the order of moves irrelevant, and a batch can be compared with one call per
// controller.
TEST(PhysicsThreads, ABatchOfApartControllersMovesAsSingleMovesDo) {
    PhysicsWorld batch, single;
    std::vector<ControllerMove> moves;
    std::vector<ColliderId> alone;
    for (PhysicsWorld* w : {&batch, &single}) {
        w->SetWorkerThreads(3);
        test::AddGround(*w, 100);
        ColliderDesc kerb;
        kerb.shape = ShapeDesc::Box({100, 0.2f, 10});
        // The top is at y = 0.2 and the near edge at z = 2, so walkers starting at z = 0 must step
        // up onto it. The final height check of 0.15 lies between ground and kerb top.
        kerb.position = {0, 0.1f, 7};
        w->CreateCollider(kerb);
        for (int i = 0; i < 6; ++i) {
            ControllerDesc d;
            d.position = {-15.0f + i * 6.0f, 0.0f, 0};
            d.center = {0, 1, 0};
            ColliderId id = w->CreateController(d);
            // Both worlds are filled in the same order, so index i means the same walker in moves
            // and in alone, whatever the ids are.
            if (w == &batch) {
                ControllerMove m;
                m.id = id;
                moves.push_back(m);
            } else {
                alone.push_back(id);
            }
        }
    }
    for (int s = 0; s < 60; ++s) {
        Vector3 motion = Vector3(0.2f, -1, 3.0f) * kDt;
        // The comma joins both assignments into the one statement the loop repeats.
        for (ControllerMove& m : moves) m.motion = motion, m.dt = kDt;
        batch.MoveControllers(moves);
        for (size_t i = 0; i < alone.size(); ++i) {
            uint32_t flags = single.MoveController(alone[i], motion, kDt);
            ASSERT_EQ(moves[i].flags, flags) << "step " << s;
        }
    }
    for (size_t i = 0; i < alone.size(); ++i) {
        EXPECT_EQ(batch.controllerPosition(moves[i].id), single.controllerPosition(alone[i]));
        EXPECT_GT(batch.controllerPosition(moves[i].id).y, 0.15f);  // up on the kerb
    }
}

// The first entry for a controller wins: x ends at 1, where applying the repeated entry as well
// would give 6.
TEST(PhysicsThreads, AControllerMovesOnceInABatchAndUnknownOnesAreSkipped) {
    PhysicsWorld w;
    w.SetWorkerThreads(2);
    ControllerDesc d;
    d.center = {0, 1, 0};
    ColliderId id = w.CreateController(d);
    std::vector<ControllerMove> moves(3);
    moves[0].id = id;
    moves[0].motion = {1, 0, 0};
    moves[1].id = id;
    moves[1].motion = {5, 0, 0};
    moves[2].id = 9999;
    moves[2].motion = {1, 0, 0};
    // A leftover value, to show that the batch resets the flags even of an entry whose id it does
    // not know.
    moves[2].flags = 77;
    w.MoveControllers(moves);
    EXPECT_NEAR(w.controllerPosition(id).x, 1.0f, 1e-4f);
    EXPECT_EQ(moves[2].flags, kCollisionNone);
    // The next batch moves it again.
    moves.resize(1);
    // The remaining entry still holds its motion of 1, so x goes from 1 to 2.
    w.MoveControllers(moves);
    EXPECT_NEAR(w.controllerPosition(id).x, 2.0f, 1e-4f);
}

}  // namespace
}  // namespace kd
