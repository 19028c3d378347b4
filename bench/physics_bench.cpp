// Cost of one physics step in a city-sized scene: a static road-and-building mesh, 200 dynamic
// boxes, 60 four-wheel vehicles driving and 100 walking character controllers.
//
// BM_PhysicsStep_Kodrava runs our PhysicsWorld (our wheel model and our collide-and-slide).
// BM_PhysicsStep_BareBullet runs the same bodies in a plain btDiscreteDynamicsWorld, with
// Bullet's own btRaycastVehicle and btKinematicCharacterController doing the wheels and the
// walkers. BM_PhysicsStep_Ratio steps both in turn and reports their ratio; the goal is ours
// within 1.3 times bare Bullet.
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletDynamics/Character/btKinematicCharacterController.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/physics/PhysicsWorld.h"
#include "support/PhysicsScene.h"

namespace kd {
namespace {

// Builds one street scene twice from shared helpers, once in each physics world, and times how
// long a step takes. CityMesh, the spot functions and WalkVelocity give both scenes the same
// ground, start places and walking directions. Each scene's constructor fills its world and runs
// 50 steps ahead of the timed loop. A Step first sets the walkers' motion, then advances the world
// by kDt and raises the step counter, which turns the walkers' headings.
constexpr float kDt = PhysicsWorld::kFixedStep;
constexpr int kBoxes = 200;
constexpr int kVehicles = 60;
constexpr int kWalkers = 100;

// A 1 km square of road on a 4 m grid with gentle bumps, and 400 blocks of buildings.
std::shared_ptr<TriangleMesh> CityMesh() {
    auto m = std::make_shared<TriangleMesh>();
    // 250 cells a side need 251 vertices a side, and half is 500, so the ground runs from -500 to
    // 500 on both axes.
    const int n = 250;
    const float cell = 4.0f, half = n * cell * 0.5f;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            float h = 0.05f * std::sin(x * 0.7f) * std::cos(z * 0.9f);
            m->vertices.push_back({x * cell - half, h, z * cell - half});
        }
    // Vertices were pushed row by row along x, so at(1, 0) is 1 and at(0, 1) is 251. This must
    // keep to the order of the loops above.
    auto at = [&](int x, int z) { return z * (n + 1) + x; };
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            int a = at(x, z), b = at(x + 1, z), c = at(x + 1, z + 1), d = at(x, z + 1);
            // Both triangles are wound so that their normals point up. The building faces below
            // are wound outwards in the same way.
            m->indices.insert(m->indices.end(), {a, c, b, a, d, c});
        }
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            Vector3 c(-380.0f + i * 40.0f, 0, -380.0f + j * 40.0f);
            // Skips the 8 by 8 centres from -140 to 140, which leaves 336 blocks. The nearest
            // remaining walls stand 168 m from the middle (180 less the half width of 12), beyond
            // every start spot below.
            if (std::fabs(c.x) < 150 && std::fabs(c.z) < 150) continue;  // the open square where things move
            Vector3 h(12, 20, 12);
            int base = static_cast<int>(m->vertices.size());
            // The bits of k choose the corner: bit 0 is x, bit 1 height, bit 2 z. Corner 0 is
            // (-12, 0, -12) from the centre and corner 7 is (12, 20, 12). The face table relies on
            // this numbering.
            for (int k = 0; k < 8; ++k)
                m->vertices.push_back(c + Vector3((k & 1) ? h.x : -h.x, (k & 2) ? h.y : 0.0f, (k & 4) ? h.z : -h.z));
            const int faces[12][3] = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                      {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
            for (auto& f : faces) m->indices.insert(m->indices.end(), {base + f[0], base + f[1], base + f[2]});
        }
    return m;
}

// Rows of 20, 6 m apart: box 0 is at (-60, -60) in x and z, box 199 at (54, -6). The three spot
// functions use separate z bands, so nothing starts inside anything else: walkers -120 to -84,
// boxes -60 to -6, vehicles 20 to 70.
Vector3 BoxSpot(int i) { return {-60.0f + (i % 20) * 6.0f, 0.5f + (i / 20) * 0.0f, -60.0f + (i / 20) * 6.0f}; }
Vector3 VehicleSpot(int i) { return {-120.0f + (i % 10) * 24.0f, 0.8f, 80.0f + (i / 10) * 10.0f - 60.0f}; }
Vector3 WalkerSpot(int i) { return {-100.0f + (i % 10) * 20.0f, 0.02f, -120.0f + (i / 10) * 4.0f}; }
// A constant 1.5 m/s whose heading turns 0.013 rad a step, with neighbouring walkers 1.3 rad
// apart. It depends on i and step alone, so both scenes get the same walk at the same step count.
Vector3 WalkVelocity(int i, int step) {
    float a = (step * 0.01f + i) * 1.3f;
    return {1.5f * std::sin(a), 0, 1.5f * std::cos(a)};
}

struct OurScene {
    PhysicsWorld w;
    std::vector<ColliderId> walkers;
    std::vector<float> fall;
    int step = 0;

    OurScene() {
        ColliderDesc city;
        city.shape = ShapeDesc::Mesh(CityMesh());
        w.CreateCollider(city);
        for (int i = 0; i < kBoxes; ++i) test::AddCrate(w, BoxSpot(i));
        for (int i = 0; i < kVehicles; ++i) test::AddDrivingCar(w, VehicleSpot(i), 150, 8);
        for (int i = 0; i < kWalkers; ++i) {
            walkers.push_back(test::AddWalker(w, WalkerSpot(i)));
            fall.push_back(0);
        }
        for (int i = 0; i < 50; ++i) Step();
    }

    void Step() {
        for (size_t i = 0; i < walkers.size(); ++i) {
            // A grounded walker keeps a small downward speed that holds it against the bumpy
            // ground; in the air the speed grows by gravity each step.
            fall[i] = w.controllerGrounded(walkers[i]) ? -1.0f : fall[i] - 9.81f * kDt;
            Vector3 v = WalkVelocity(static_cast<int>(i), step) + Vector3(0, fall[i], 0);
            w.MoveController(walkers[i], v * kDt, kDt);
        }
        w.Step(kDt);
        ++step;
    }
};

// The world keeps raw pointers to what the other members own, so the collision set-up is declared
// ahead of it, and the destructor must empty it before the bodies, ghosts and controllers are
// freed.
struct BareScene {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btGhostPairCallback ghostCallback;
    std::shared_ptr<TriangleMesh> mesh = CityMesh();
    std::unique_ptr<btTriangleIndexVertexArray> meshArray;
    // The indexed mesh points straight into this array and into mesh->indices, so neither may be
    // resized while cityShape is in use.
    std::vector<btScalar> verts;
    std::unique_ptr<btBvhTriangleMeshShape> cityShape;
    btBoxShape crate{btVector3(0.5f, 0.5f, 0.5f)};
    btBoxShape chassis{btVector3(0.9f, 0.3f, 2.0f)};
    btCapsuleShape walker{0.3f, 1.2f};
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
    std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
    std::vector<std::unique_ptr<btPairCachingGhostObject>> ghosts;
    std::vector<std::unique_ptr<btKinematicCharacterController>> walkers;
    int step = 0;

    BareScene() {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.setForceUpdateAllAabbs(false);
        // Pair-caching ghosts learn their overlaps through this callback. Without it their lists
        // stay empty and the character controllers find no ground to stand on.
        broadphase.getOverlappingPairCache()->setInternalGhostPairCallback(&ghostCallback);
        for (Vector3 v : mesh->vertices) verts.insert(verts.end(), {v.x, v.y, v.z});
        btIndexedMesh im;
        im.m_numTriangles = static_cast<int>(mesh->indices.size() / 3);
        im.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices.data());
        im.m_triangleIndexStride = 3 * sizeof(int);
        im.m_numVertices = static_cast<int>(mesh->vertices.size());
        im.m_vertexBase = reinterpret_cast<const unsigned char*>(verts.data());
        im.m_vertexStride = 3 * sizeof(btScalar);
        meshArray = std::make_unique<btTriangleIndexVertexArray>();
        meshArray->addIndexedMesh(im, PHY_INTEGER);
        cityShape = std::make_unique<btBvhTriangleMeshShape>(meshArray.get(), true);
        // Mass 0 makes a static body, which needs no inertia. The returned pointer is borrowed;
        // objects owns the body.
        auto add = [&](btCollisionShape* shape, float mass, Vector3 p) {
            btVector3 inertia(0, 0, 0);
            if (mass > 0) shape->calculateLocalInertia(mass, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
            info.m_startWorldTransform.setOrigin(btVector3(p.x, p.y, p.z));
            auto body = std::make_unique<btRigidBody>(info);
            btRigidBody* raw = body.get();
            world.addRigidBody(raw);
            objects.push_back(std::move(body));
            return raw;
        };
        add(cityShape.get(), 0, {});
        for (int i = 0; i < kBoxes; ++i) add(&crate, 20, BoxSpot(i));
        raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
        btRaycastVehicle::btVehicleTuning tuning;
        for (int i = 0; i < kVehicles; ++i) {
            btRigidBody* body = add(&chassis, 1000, VehicleSpot(i));
            // Keeps the cars from falling asleep, so their wheels are worked out in every step
            // measured.
            body->setActivationState(DISABLE_DEACTIVATION);
            auto v = std::make_unique<btRaycastVehicle>(tuning, body, raycaster.get());
            v->setCoordinateSystem(0, 1, 2);
            int k = 0;
            for (float z : {1.25f, -1.25f})
                for (float x : {-0.8f, 0.8f}) {
                    v->addWheel(btVector3(x, -0.3f, z), btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.3f, 0.35f, tuning,
                                z > 0);
                    // Bullet takes a force at the wheel, so the torque of 150 is divided by the
                    // 0.35 m radius, about 429 N. The value stays set, so once is enough. All four
                    // wheels drive; only the front two, k 0 and 1, steer.
                    v->applyEngineForce(150 / 0.35f, k);
                    if (z > 0) v->setSteeringValue(8 * SIMD_RADS_PER_DEG, k);
                    ++k;
                }
            world.addVehicle(v.get());
            vehicles.push_back(std::move(v));
        }
        for (int i = 0; i < kWalkers; ++i) {
            auto g = std::make_unique<btPairCachingGhostObject>();
            // The capsule is 1.2 + 2 * 0.3 = 1.8 m tall and placed by its centre, so 0.9 puts its
            // foot at the spot's height.
            Vector3 p = WalkerSpot(i) + Vector3(0, 0.9f, 0);
            g->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            g->setCollisionShape(&walker);
            g->setCollisionFlags(btCollisionObject::CF_CHARACTER_OBJECT);
            auto cc = std::make_unique<btKinematicCharacterController>(g.get(), &walker, 0.3f, btVector3(0, 1, 0));
            // Walkers meet static and default bodies, that is the city, crates and cars, but not
            // one another, as the mask leaves out their own group.
            world.addCollisionObject(g.get(), btBroadphaseProxy::CharacterFilter,
                                     btBroadphaseProxy::StaticFilter | btBroadphaseProxy::DefaultFilter);
            world.addAction(cc.get());
            ghosts.push_back(std::move(g));
            walkers.push_back(std::move(cc));
        }
        for (int i = 0; i < 50; ++i) Step();
    }

    // Controllers and vehicles leave first, since they refer to the ghosts and chassis removed
    // after them.
    ~BareScene() {
        for (auto& cc : walkers) world.removeAction(cc.get());
        for (auto& g : ghosts) world.removeCollisionObject(g.get());
        for (auto& v : vehicles) world.removeVehicle(v.get());
        for (auto& o : objects) world.removeCollisionObject(o.get());
    }

    void Step() {
        for (size_t i = 0; i < walkers.size(); ++i) {
            Vector3 v = WalkVelocity(static_cast<int>(i), step) * kDt;
            // Bullet expects the displacement for one step here, not a velocity, hence the factor
            // kDt. The controller does its own falling.
            walkers[i]->setWalkDirection(btVector3(v.x, v.y, v.z));
        }
        // With 0 substeps Bullet takes exactly one step of kDt, without splitting or interpolating
        // it.
        world.stepSimulation(kDt, 0);
        ++step;
    }
};

void BM_PhysicsStep_Kodrava(benchmark::State& state) {
    // Built outside the loop, so the mesh and the settling steps are not timed; the scene then
    // moves on from one iteration to the next.
    OurScene scene;
    for (auto _ : state) scene.Step();
}
BENCHMARK(BM_PhysicsStep_Kodrava)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_PhysicsStep_BareBullet(benchmark::State& state) {
    BareScene scene;
    for (auto _ : state) scene.Step();
}
BENCHMARK(BM_PhysicsStep_BareBullet)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Both scenes stepped in turn within each iteration, so that a busy machine slows both alike;
// the counters give each one's mean step and their ratio.
void BM_PhysicsStep_Ratio(benchmark::State& state) {
    OurScene ours;
    BareScene bare;
    double oursSeconds = 0, bareSeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        ours.Step();
        // t1 ends one measurement and starts the other, so each step is timed alone, while the
        // benchmark's own time covers both.
        auto t1 = std::chrono::steady_clock::now();
        bare.Step();
        auto t2 = std::chrono::steady_clock::now();
        oursSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    double n = static_cast<double>(state.iterations());
    // Total seconds become mean microseconds: 1.2 s over 1000 iterations gives 1200, and against
    // 1.0 s for Bullet the ratio is 1.2.
    state.counters["kodrava_us"] = oursSeconds / n * 1e6;
    state.counters["bullet_us"] = bareSeconds / n * 1e6;
    state.counters["ratio"] = bareSeconds > 0 ? oursSeconds / bareSeconds : 0;
}
BENCHMARK(BM_PhysicsStep_Ratio)->Unit(benchmark::kMicrosecond)->MinTime(4.0);

}  // namespace
}  // namespace kd
