// The character controller's own sweeps: an upright capsule against a flat face, and the whole
// sweep through gathered objects against Bullet's world sweep of the same capsule.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "platform/physics/ControllerSweep.h"
#include "platform/physics/QueryContext.h"

namespace kd::physics_detail {
namespace {

TEST(ControllerSweep, MeetsAFlatFace) {
    // A floor face at y = 0 over x, z in [-1, 1]; the capsule is 0.5 round with its axis 1 long.
    const btVector3 floor[4] = {{1, 0, 1}, {-1, 0, 1}, {-1, 0, -1}, {1, 0, -1}};
    // A wall face at x = 2 over y in [0, 1] (lower than the capsule's axis), z in [-1, 1].
    const btVector3 wall[4] = {{2, 0, -1}, {2, 1, -1}, {2, 1, 1}, {2, 0, 1}};
    struct Case {
        const char* name;
        const btVector3* face;
        btVector3 n;
        btScalar d;
        btVector3 from, delta;
        FaceMeet meet;
        btScalar fraction;
        btVector3 point;
    } cases[] = {
        {"landing", floor, {0, 1, 0}, 0, {0.2f, 2, 0}, {0, -2, 0}, FaceMeet::Touches, 1.0f / 2, {0.2f, 0, 0}},
        {"landing off the face", floor, {0, 1, 0}, 0, {1.4f, 2, 0}, {0, -2, 0}, FaceMeet::Beyond, 1.0f / 2, {}},
        {"too short to land", floor, {0, 1, 0}, 0, {0, 2, 0}, {0, -0.5f, 0}, FaceMeet::Never, 0, {}},
        {"walking along", floor, {0, 1, 0}, 0, {0, 1.0005f, 0}, {1, 0, 0}, FaceMeet::Never, 0, {}},
        {"lifting off", floor, {0, 1, 0}, 0, {0, 1.0005f, 0}, {0, 0.3f, 0}, FaceMeet::Never, 0, {}},
        {"touching and pressing",
         floor,
         {0, 1, 0},
         0,
         {0, 1.0005f, 0},
         {0.1f, -0.1f, 0},
         FaceMeet::Touches,
         0,
         {0, 0, 0}},
        {"sunk into the plane", floor, {0, 1, 0}, 0, {0, 0.9f, 0}, {0, -1, 0}, FaceMeet::Unknown, 0, {}},
        // Parallel to the wall the capsule meets it along its axis; the face covers the lower half.
        {"wall beside the axis",
         wall,
         {-1, 0, 0},
         -2,
         {0, 0.5f, 0},
         {3, 0, 0},
         FaceMeet::Touches,
         1.5f / 3,
         {2, 0.5f, 0}},
        {"wall above the axis", wall, {-1, 0, 0}, -2, {0, 2.5f, 0}, {3, 0, 0}, FaceMeet::Beyond, 1.5f / 3, {}},
    };
    for (const Case& c : cases) {
        UprightCapsule s;
        s.from = c.from;
        s.delta = c.delta;
        s.radius = 0.5f;
        s.half = 0.5f;
        btScalar fraction = -1;
        btVector3 point(0, 0, 0);
        FaceMeet meet = MeetFace(s, c.n, c.d, 0, c.face, 4, fraction, point);
        ASSERT_EQ(meet, c.meet) << c.name;
        if (meet == FaceMeet::Touches || meet == FaceMeet::Beyond) {
            EXPECT_NEAR(fraction, c.fraction, 1e-5f) << c.name;
        }
        if (meet == FaceMeet::Touches) {
            EXPECT_LT((point - c.point).length(), 1e-4f) << c.name;
        }
    }
}

// A small world of what a walker meets: ground, turned boxes of several sizes (small ones keep
// their margin inside), a mesh of a raised plate, a ramp and a kerb face, a sphere and another
// controller's capsule.
struct SweepWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    std::vector<btScalar> verts;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> mesh;

    void Add(std::unique_ptr<btCollisionShape> shape, const btTransform& at) {
        auto o = std::make_unique<btCollisionObject>();
        o->setCollisionShape(shape.get());
        o->setWorldTransform(at);
        world.addCollisionObject(o.get());
        shapes.push_back(std::move(shape));
        objects.push_back(std::move(o));
    }
    void Box(btVector3 half, btVector3 at, btQuaternion turn) {
        auto box = std::make_unique<btBoxShape>(half);
        btScalar m = std::min({btScalar(0.04f), half.x() * 0.5f, half.y() * 0.5f, half.z() * 0.5f});
        box->setMargin(m);
        box->setImplicitShapeDimensions(half - btVector3(m, m, m));
        Add(std::move(box), btTransform(turn, at));
    }
    void Quad(btVector3 a, btVector3 b, btVector3 c, btVector3 d) {
        const int base = static_cast<int>(verts.size() / 3);
        for (const btVector3& v : {a, b, c, d}) verts.insert(verts.end(), {v.x(), v.y(), v.z()});
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }

    SweepWorld() {
        Box({20, 0.5f, 20}, {0, -0.5f, 0}, btQuaternion::getIdentity());
        Box({1, 1.5f, 3}, {4, 1.5f, 0}, btQuaternion(btVector3(0, 1, 0), 0.5f));
        Box({0.1f, 0.15f, 2}, {-3, 0.15f, 2}, btQuaternion(btVector3(0, 1, 0), -0.3f));
        Box({1, 0.2f, 1}, {0, 1.2f, -4}, btQuaternion(btVector3(1, 0, 0.3f).normalized(), 0.4f));
        // A plate 0.15 m up with a kerb face, and a ramp rising 1 m over 3 m.
        Quad({-6, 0.15f, -6}, {-6, 0.15f, -2}, {-2, 0.15f, -2}, {-2, 0.15f, -6});
        Quad({-2, 0, -6}, {-2, 0.15f, -6}, {-2, 0.15f, -2}, {-2, 0, -2});
        Quad({1, 0, 3}, {1, 1, 6}, {3, 1, 6}, {3, 0, 3});
        btIndexedMesh im;
        im.m_numTriangles = static_cast<int>(indices.size() / 3);
        im.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices.data());
        im.m_triangleIndexStride = 3 * sizeof(int);
        im.m_numVertices = static_cast<int>(verts.size() / 3);
        im.m_vertexBase = reinterpret_cast<const unsigned char*>(verts.data());
        im.m_vertexStride = 3 * sizeof(btScalar);
        mesh = std::make_unique<btTriangleIndexVertexArray>();
        mesh->addIndexedMesh(im, PHY_INTEGER);
        Add(std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true), btTransform::getIdentity());
        Add(std::make_unique<btSphereShape>(0.6f), btTransform(btQuaternion::getIdentity(), {2, 0.6f, -2}));
        Add(std::make_unique<btCapsuleShape>(0.4f, 1.0f), btTransform(btQuaternion::getIdentity(), {-2, 0.9f, 3}));
        world.updateAabbs();
    }
};

// The nearest hit, leaving out surfaces the sweep moves along or away from (as the controller
// does: Bullet reports a wall the capsule slides down beside as met at once).
struct Closest : btCollisionWorld::ClosestConvexResultCallback {
    explicit Closest(btVector3 d) : ClosestConvexResultCallback({0, 0, 0}, {0, 0, 0}), dir(d) {}
    btVector3 dir;
    int part = -2, index = -2;
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool world) override {
        if (r.m_hitNormalLocal.dot(dir) >= -1e-5f) return m_closestHitFraction;
        part = r.m_localShapeInfo ? r.m_localShapeInfo->m_shapePart : -2;
        index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -2;
        return ClosestConvexResultCallback::addSingleResult(r, world);
    }
};

// Both sweeps of one capsule; false when either found nothing.
bool SweepBoth(SweepWorld& sw, QueryContext& q, const btCapsuleShape& capsule, const UprightCapsule& s, int i) {
    const btTransform from(btQuaternion::getIdentity(), s.from);
    const btTransform to(btQuaternion::getIdentity(), s.from + s.delta);
    Closest bullet(s.delta.normalized()), ours(s.delta.normalized());
    SweepTest(q, sw.world, &capsule, from, to, bullet);
    q.controller->gathered = false;
    SweepNearby(q, sw.world, &capsule, s, ours);
    const auto at = [&] {
        std::ostringstream o;
        auto v = [&](const btVector3& p) { o << p.x() << " " << p.y() << " " << p.z() << " "; };
        o << "bullet ";
        v(bullet.m_hitNormalWorld);
        v(bullet.m_hitPointWorld);
        o << bullet.m_hitCollisionObject << " ours ";
        v(ours.m_hitNormalWorld);
        v(ours.m_hitPointWorld);
        o << ours.m_hitCollisionObject << " ";
        o << "sweep " << i << " from " << s.from.x() << " " << s.from.y() << " " << s.from.z() << " by " << s.delta.x()
          << " " << s.delta.y() << " " << s.delta.z();
        return o.str();
    };
    if (ours.hasHit() != bullet.hasHit()) {
        // Only a graze: Bullet's cast takes a pass within a millimetre for a touch.
        UprightCapsule graze = s;
        graze.radius += bullet.hasHit() ? 0.0012f : -0.0012f;
        Closest again(s.delta.normalized());
        q.controller->gathered = false;
        SweepNearby(q, sw.world, &capsule, graze, again);
        EXPECT_EQ(again.hasHit(), bullet.hasHit()) << at();
        return false;
    }
    if (!bullet.hasHit()) return false;
    // The two stops compared across the surface that the later one passes by: Bullet's casts stop
    // within a millimetre of a surface, and report one touched at the start of a move along it
    // as met at once when its normal is off by rounding.
    const btScalar later = ours.m_closestHitFraction - bullet.m_closestHitFraction;
    const btVector3& across = later > 0 ? bullet.m_hitNormalWorld : ours.m_hitNormalWorld;
    if (std::fabs(later * s.delta.dot(across)) >= 2e-3f) {
        // Only a graze of what the other met first.
        UprightCapsule graze = s;
        graze.radius += later > 0 ? 0.0012f : -0.0012f;
        Closest again(s.delta.normalized());
        q.controller->gathered = false;
        SweepNearby(q, sw.world, &capsule, graze, again);
        const btScalar still = again.m_closestHitFraction - bullet.m_closestHitFraction;
        EXPECT_LT(std::fabs(still * s.delta.dot(across)), 2e-3f) << at();
        return true;
    }
    // Where two surfaces are met at the same time either may be reported.
    if (ours.m_hitCollisionObject != bullet.m_hitCollisionObject || ours.index != bullet.index) return true;
    EXPECT_GT(ours.m_hitNormalWorld.dot(bullet.m_hitNormalWorld), 0.99f) << at();
    // Along an upright wall or edge any point of the axis's reach may be given.
    // (Points compared where the capsule stood at Bullet's stop, as on a grazing approach the
    // two stops lie apart along the way.)
    const btVector3 apart = ours.m_hitPointWorld - s.delta * later - bullet.m_hitPointWorld;
    EXPECT_LT(btVector3(apart.x(), 0, apart.z()).length(), 0.02f) << at();
    EXPECT_LT(std::fabs(apart.y()), 2 * capsule.getHalfHeight() + 0.01f) << at();
    EXPECT_EQ(ours.part, bullet.part) << at();
    return true;
}

TEST(ControllerSweep, AgreesWithBulletsWorldSweep) {
    SweepWorld sw;
    QueryContext q;
    btCapsuleShape capsule(0.42f, 1.0f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> x(-7, 7), y(0.9f, 3.5f), unit(-1, 1), length(0.005f, 3);
    auto direction = [&](int i) {
        btVector3 d(unit(rng), unit(rng), unit(rng));
        if (i % 3 == 0) d.setY(0);       // walking
        if (i % 3 == 1) d = {0, -1, 0};  // falling or snapping down
        return d.length2() < 1e-4f ? btVector3(1, 0, 0) : d.normalized();
    };
    int hits = 0, onwards = 0;
    for (int i = 0; i < 3000; ++i) {
        UprightCapsule s;
        s.from = {x(rng), y(rng), x(rng)};
        s.delta = direction(i) * length(rng);
        s.radius = capsule.getRadius();
        s.half = capsule.getHalfHeight();
        if (!SweepBoth(sw, q, capsule, s, i)) continue;
        ++hits;
        // On from where it stopped, a millimetre short, as the controller's next pass goes.
        Closest first(s.delta.normalized());
        SweepTest(q, sw.world, &capsule, btTransform(btQuaternion::getIdentity(), s.from),
                  btTransform(btQuaternion::getIdentity(), s.from + s.delta), first);
        const float len = s.delta.length();
        s.from +=
            s.delta * first.m_closestHitFraction - s.delta / len * std::min(0.001f, first.m_closestHitFraction * len);
        s.delta = direction(i + 1 + i / 3) * length(rng);
        onwards += SweepBoth(sw, q, capsule, s, i) ? 1 : 0;
    }
    // The random sweeps do meet things, and from touching starts too.
    EXPECT_GT(hits, 800);
    EXPECT_GT(onwards, 300);
}

}  // namespace
}  // namespace kd::physics_detail
