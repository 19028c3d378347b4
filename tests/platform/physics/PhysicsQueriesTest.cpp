// Ray, sweep and overlap queries: nearest hits, masks, trigger modes, buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "platform/physics/PhysicsWorld.h"

namespace kd {
namespace {

// Along +z from the origin: a box at z=5 (layer 0), a trigger at z=10, a box at z=15 on
// layer 9, and a sphere body at z=20.
struct QueryScene : ::testing::Test {
    PhysicsWorld w;
    ColliderId nearBox = 0, trigger = 0, farBox = 0, ball = 0;
    BodyId ballBody = 0;

    ColliderId Box(Vector3 p, bool isTrigger, int layer) {
        ColliderDesc d;
        d.shape = ShapeDesc::Box({2, 2, 1});
        d.position = p;
        d.isTrigger = isTrigger;
        d.layer = layer;
        return w.CreateCollider(d);
    }
    void SetUp() override {
        nearBox = Box({0, 0, 5}, false, 0);
        trigger = Box({0, 0, 10}, true, 0);
        farBox = Box({0, 0, 15}, false, 9);
        BodyDesc b;
        b.position = {0, 0, 20};
        b.useGravity = false;
        ballBody = w.CreateBody(b);
        ColliderDesc s;
        s.shape = ShapeDesc::Sphere(0.5f);
        ball = w.CreateCollider(s, ballBody);
    }
};

TEST_F(QueryScene, RaycastReturnsTheNearestHit) {
    RaycastHitInfo hit;
    ASSERT_TRUE(w.Raycast({0, 0, 0}, {0, 0, 1}, &hit));
    EXPECT_EQ(hit.collider, nearBox);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    EXPECT_EQ(hit.point, Vector3(0, 0, 4.5f));
    EXPECT_EQ(hit.normal, Vector3(0, 0, -1));
    EXPECT_EQ(hit.body, 0u);
    // Too short, and pointing away.
    EXPECT_FALSE(w.Raycast({0, 0, 0}, {0, 0, 1}, nullptr, 4.0f));
    EXPECT_FALSE(w.Raycast({0, 0, 0}, {0, 0, -1}));
    // Backwards from behind the ball: its body is reported.
    ASSERT_TRUE(w.Raycast({0, 0, 30}, {0, 0, -1}, &hit));
    EXPECT_EQ(hit.collider, ball);
    EXPECT_EQ(hit.body, ballBody);
    // A zero direction or NaN finds nothing rather than failing.
    EXPECT_FALSE(w.Raycast({0, 0, 0}, {0, 0, 0}));
    EXPECT_FALSE(w.Raycast({0, 0, 0}, {NAN, 0, 1}));
}

TEST_F(QueryScene, LayerMaskAndTriggerModes) {
    struct Case {
        int mask;
        QueryTriggerInteraction qti;
        bool globalHitsTriggers;
        ColliderId expected;
    } cases[] = {
        {~1, QueryTriggerInteraction::UseGlobal, true, trigger},  // default: triggers are hit
        {~1, QueryTriggerInteraction::UseGlobal, false, farBox},
        {~1, QueryTriggerInteraction::Ignore, true, farBox},
        {~1, QueryTriggerInteraction::Collide, false, trigger},
        {1 << 9, QueryTriggerInteraction::Collide, true, farBox},  // only layer 9
        {0, QueryTriggerInteraction::Collide, true, 0},
    };
    // The mask ~1 leaves out the near box (layer 0) but not the trigger (layer 1).
    w.SetColliderLayer(trigger, 1);
    for (const Case& c : cases) {
        w.queriesHitTriggers = c.globalHitsTriggers;
        RaycastHitInfo hit;
        bool any = w.Raycast({0, 0, 0}, {0, 0, 1}, &hit, 100.0f, c.mask, c.qti);
        EXPECT_EQ(any ? hit.collider : 0u, c.expected) << c.mask << " " << static_cast<int>(c.qti);
    }
}

TEST_F(QueryScene, RaycastAllSortedAndIntoABuffer) {
    auto hits =
        w.RaycastAll({0, 0, 0}, {0, 0, 1}, 100.0f, PhysicsWorld::kAllLayers, QueryTriggerInteraction::UseGlobal, true);
    ASSERT_EQ(hits.size(), 4u);
    std::vector<ColliderId> order;
    for (auto& h : hits) order.push_back(h.collider);
    EXPECT_EQ(order, (std::vector<ColliderId>{nearBox, trigger, farBox, ball}));
    for (size_t i = 1; i < hits.size(); ++i) EXPECT_LT(hits[i - 1].distance, hits[i].distance);

    std::array<RaycastHitInfo, 2> small;
    EXPECT_EQ(w.RaycastNonAlloc({0, 0, 0}, {0, 0, 1}, small, 100.0f, PhysicsWorld::kAllLayers), 2);
    std::array<RaycastHitInfo, 8> big;
    EXPECT_EQ(
        w.RaycastNonAlloc({0, 0, 0}, {0, 0, 1}, big, 12.0f, PhysicsWorld::kAllLayers, QueryTriggerInteraction::Ignore),
        1);
    EXPECT_EQ(big[0].collider, nearBox);
}

// Per-frame callers pass their own lists: each query clears what the list held, gives the same
// hits as the query that returns a vector, and reuses the list's storage once it has grown.
TEST_F(QueryScene, QueriesIntoTheCallersListReuseItsStorage) {
    const int all = PhysicsWorld::kAllLayers;
    const auto collide = QueryTriggerInteraction::Collide;
    using Hits = std::pmr::vector<RaycastHitInfo>;
    using Ids = std::pmr::vector<ColliderId>;
    struct HitCase {
        const char* name;
        std::function<void(Hits&)> into;
        std::function<std::vector<RaycastHitInfo>()> returned;
    } hitCases[] = {
        {"ray",
         [&](Hits& h) {
             w.RaycastAllInto(h, {0, 0, 0}, {0, 0, 1}, 100.0f, all, collide, true);
         },
         [&] {
             return w.RaycastAll({0, 0, 0}, {0, 0, 1}, 100.0f, all, collide, true);
         }},
        {"sphere",
         [&](Hits& h) {
             w.SphereCastAllInto(h, {0, 0, 0}, 0.2f, {0, 0, 1}, 100.0f, all, collide);
         },
         [&] {
             return w.SphereCastAll({0, 0, 0}, 0.2f, {0, 0, 1}, 100.0f, all, collide);
         }},
    };
    for (const HitCase& c : hitCases) {
        SCOPED_TRACE(c.name);
        Hits hits(7);  // stale contents are dropped
        c.into(hits);
        std::vector<RaycastHitInfo> expected = c.returned();
        ASSERT_EQ(hits.size(), 4u);
        ASSERT_EQ(hits.size(), expected.size());
        auto byCollider = [](const RaycastHitInfo& a, const RaycastHitInfo& b) { return a.collider < b.collider; };
        std::sort(hits.begin(), hits.end(), byCollider);
        std::sort(expected.begin(), expected.end(), byCollider);
        for (size_t i = 0; i < hits.size(); ++i) {
            EXPECT_EQ(hits[i].collider, expected[i].collider);
            EXPECT_FLOAT_EQ(hits[i].distance, expected[i].distance);
        }
        const RaycastHitInfo* storage = hits.data();
        const size_t capacity = hits.capacity();
        c.into(hits);
        EXPECT_EQ(hits.data(), storage);
        EXPECT_EQ(hits.capacity(), capacity);
    }

    struct IdCase {
        const char* name;
        std::function<void(Ids&)> into;
        std::vector<ColliderId> expected;
    } idCases[] = {
        {"sphere",
         [&](Ids& o) {
             w.OverlapSphereInto(o, {0, 0, 7.5f}, 3.0f, all, collide);
         },
         {nearBox, trigger}},
        {"box",
         [&](Ids& o) {
             w.OverlapBoxInto(o, {0, 0, 7.5f}, {0.1f, 0.1f, 3.0f}, {}, all, collide);
         },
         {nearBox, trigger}},
        {"capsule",
         [&](Ids& o) {
             w.OverlapCapsuleInto(o, {0, 0, 19}, {0, 0, 21}, 0.2f, all, collide);
         },
         {ball}},
        {"nothing there",
         [&](Ids& o) {
             w.OverlapSphereInto(o, {0, 0, 40}, 1.0f, all, collide);
         },
         {}},
        {"bad radius",
         [&](Ids& o) {
             w.OverlapSphereInto(o, {0, 0, 7.5f}, -1.0f, all, collide);
         },
         {}},
    };
    for (const IdCase& c : idCases) {
        SCOPED_TRACE(c.name);
        Ids ids{99, 98, 97};
        c.into(ids);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(std::vector<ColliderId>(ids.begin(), ids.end()), c.expected);
        const ColliderId* storage = ids.data();
        c.into(ids);
        EXPECT_EQ(ids.data(), storage);
    }
    // A list on the stack holds a street's worth of hits without the heap.
    QueryList<RaycastHitInfo, 8> local;
    const RaycastHitInfo* before = local.list.data();
    w.RaycastAllInto(local.list, {0, 0, 0}, {0, 0, 1}, 100.0f, all, collide);
    EXPECT_EQ(local.list.size(), 4u);
    EXPECT_EQ(local.list.data(), before);
    EXPECT_GE(reinterpret_cast<const std::byte*>(before), local.storage.data());
    EXPECT_LT(reinterpret_cast<const std::byte*>(before), local.storage.data() + local.storage.size());
}

TEST_F(QueryScene, SweepsIgnoreCollidersTheyStartInside) {
    RaycastHitInfo hit;
    // Starting inside the near box: the sweep passes it and meets the trigger.
    ASSERT_TRUE(w.SphereCast({0, 0, 5}, 0.3f, {0, 0, 1}, &hit));
    EXPECT_EQ(hit.collider, trigger);
    EXPECT_NEAR(hit.distance, 4.5f - 0.3f, 1e-3f);
    // From outside it stops at the near box's face, less the radius.
    ASSERT_TRUE(w.SphereCast({0, 0, 0}, 0.5f, {0, 0, 1}, &hit));
    EXPECT_EQ(hit.collider, nearBox);
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    EXPECT_NEAR(hit.point.z, 4.5f, 1e-3f);
    // A sphere that grazes the box's edge from the side hits; one that misses does not.
    EXPECT_TRUE(w.SphereCast({1.4f, 0, 0}, 0.5f, {0, 0, 1}, nullptr, 6.0f));
    EXPECT_FALSE(w.SphereCast({1.6f, 0, 0}, 0.5f, {0, 0, 1}, nullptr, 6.0f));
    ASSERT_TRUE(w.CapsuleCast({0, -0.5f, 0}, {0, 0.5f, 0}, 0.25f, {0, 0, 1}, &hit));
    EXPECT_NEAR(hit.distance, 4.25f, 1e-3f);
    ASSERT_TRUE(w.BoxCast({0, 0, 0}, {0.5f, 0.5f, 0.5f}, {0, 0, 1}, {}, &hit));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    auto all = w.SphereCastAll({0, 0, 0}, 0.2f, {0, 0, 1}, 100.0f, PhysicsWorld::kAllLayers);
    EXPECT_EQ(all.size(), 4u);
}

TEST_F(QueryScene, OverlapsAndChecks) {
    auto ids = w.OverlapSphere({0, 0, 7.5f}, 3.0f);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<ColliderId>{nearBox, trigger}));
    EXPECT_EQ(w.OverlapSphere({0, 0, 7.5f}, 3.0f, PhysicsWorld::kAllLayers, QueryTriggerInteraction::Ignore),
              std::vector<ColliderId>{nearBox});
    // A thin box between the two: only when turned does it reach both.
    Vector3 half(0.1f, 0.1f, 1.0f);
    EXPECT_TRUE(w.OverlapBox({0, 0, 7.5f}, half).empty());
    EXPECT_TRUE(w.OverlapBox({0, 0, 7.5f}, {0.1f, 0.1f, 3.0f}).size() == 2);
    EXPECT_TRUE(w.OverlapBox({0, 0, 7.5f}, {3.0f, 0.1f, 0.1f}).empty());
    EXPECT_EQ(w.OverlapBox({0, 0, 7.5f}, {3.0f, 0.1f, 0.1f}, Quaternion::Euler(0, 90, 0)).size(), 2u);
    EXPECT_EQ(w.OverlapCapsule({0, 0, 19}, {0, 0, 21}, 0.2f), std::vector<ColliderId>{ball});

    std::array<ColliderId, 1> one;
    EXPECT_EQ(w.OverlapSphereNonAlloc({0, 0, 7.5f}, 3.0f, one), 1);
    EXPECT_EQ(w.OverlapBoxNonAlloc({0, 0, 30}, {1, 1, 1}, one), 0);

    EXPECT_TRUE(w.CheckSphere({0, 0, 4}, 0.6f));
    EXPECT_FALSE(w.CheckSphere({0, 0, 4}, 0.4f));
    EXPECT_TRUE(w.CheckBox({0, 1.5f, 5}, {0.5f, 0.6f, 0.5f}));
    EXPECT_FALSE(w.CheckBox({0, 1.5f, 5}, {0.5f, 0.4f, 0.5f}));
    EXPECT_TRUE(w.CheckCapsule({0, 0, 14}, {0, 0, 16}, 0.1f, 1 << 9));
    EXPECT_FALSE(w.CheckCapsule({0, 0, 14}, {0, 0, 16}, 0.1f, 1));
    // The default mask of checks skips "Ignore Raycast".
    w.SetColliderLayer(nearBox, 2);
    EXPECT_FALSE(w.CheckSphere({0, 0, 4}, 0.6f));
    EXPECT_FALSE(w.Raycast({0, 0, 0}, {0, 0, 1}, nullptr, 6.0f));
}

TEST(PhysicsQueries, CompoundBodyNamesTheChildThatWasHit) {
    PhysicsWorld w;
    BodyDesc bd;
    bd.useGravity = false;
    BodyId car = w.CreateBody(bd);
    ColliderDesc a, b;
    a.shape = ShapeDesc::Box({1, 1, 1});
    a.position = {-2, 0, 0};
    b.shape = ShapeDesc::Sphere(0.5f);
    b.position = {2, 0, 0};
    b.layer = 14;
    ColliderId ca = w.CreateCollider(a, car);
    ColliderId cb = w.CreateCollider(b, car);
    RaycastHitInfo hit;
    ASSERT_TRUE(w.Raycast({2, 5, 0}, Vector3::down(), &hit));
    EXPECT_EQ(hit.collider, cb);
    EXPECT_EQ(hit.body, car);
    ASSERT_TRUE(w.Raycast({-2, 5, 0}, Vector3::down(), &hit));
    EXPECT_EQ(hit.collider, ca);
    // Masking the sphere's layer lets the ray pass it without hiding the box.
    EXPECT_FALSE(w.Raycast({2, 5, 0}, Vector3::down(), &hit, 10, ~(1 << 14)));
    EXPECT_EQ(w.OverlapSphere({2, 0, 0}, 0.1f), std::vector<ColliderId>{cb});
    EXPECT_EQ(w.OverlapSphere({-2, 0, 0}, 0.1f), std::vector<ColliderId>{ca});
    // A box query meets the box child through the pair test that asks about both objects' layers.
    EXPECT_EQ(w.OverlapBox({-2, 0, 0}, {0.2f, 0.2f, 0.2f}), std::vector<ColliderId>{ca});
}

// A probe cast from inside a car: masks pass over objects with no collider on their layers, yet
// a body is kept when any child is on one; the caster's own body can be left out altogether.
TEST(PhysicsQueries, SweepsSkipOtherLayersWholeAndCanLeaveOutTheCastersBody) {
    PhysicsWorld w;
    BodyDesc bd;
    bd.useGravity = false;
    bd.layer = 0;
    BodyId car = w.CreateBody(bd);
    ColliderDesc hull, bumper;
    hull.shape = ShapeDesc::Box({1, 1, 2});
    bumper.shape = ShapeDesc::Box({1, 0.2f, 0.2f});
    bumper.position = {0, 0, 3};
    bumper.layer = 9;  // on another layer than the body itself
    w.CreateCollider(hull, car);
    ColliderId ownBumper = w.CreateCollider(bumper, car);
    ColliderDesc wall, ground;
    wall.shape = ShapeDesc::Box({2, 2, 0.5f});
    wall.position = {0, 0, 10};
    wall.layer = 9;
    ColliderId wallId = w.CreateCollider(wall);
    ground.shape = ShapeDesc::Box({20, 0.5f, 20});
    ground.position = {0, -0.9f, 0};
    ground.layer = 5;
    ColliderId groundId = w.CreateCollider(ground);

    auto ids = [&](int mask, BodyId ignore) {
        QueryList<RaycastHitInfo, 8> hits;
        w.SphereCastAllInto(hits.list, {0, 0, 1}, 0.5f, {0, 0, 1}, 20, mask, QueryTriggerInteraction::Ignore, ignore);
        std::vector<std::pair<ColliderId, float>> out;
        for (const RaycastHitInfo& h : hits.list) out.emplace_back(h.collider, h.distance);
        std::sort(out.begin(), out.end());
        return out;
    };
    const auto onNine = ids(1 << 9, 0);
    ASSERT_EQ(onNine.size(), 2u);  // the bumper ahead (a child on layer 9 of a layer-0 body) and the wall
    EXPECT_EQ(onNine[0].first, ownBumper);
    EXPECT_EQ(onNine[1].first, wallId);
    EXPECT_NEAR(onNine[0].second, 1.4f, 0.02f) << "the bumper's face, 2.9 m, less the radius";
    EXPECT_NEAR(onNine[1].second, 8.25f, 0.02f) << "the wall's face, 9.75 m, less the radius";
    // Left out, the own body gives nothing and changes nothing else.
    const auto ignoring = ids(1 << 9, car);
    ASSERT_EQ(ignoring.size(), 1u);
    EXPECT_EQ(ignoring[0], onNine[1]);
    // The ground the sphere starts inside is never hit; on its layer alone nothing is.
    EXPECT_TRUE(ids(1 << 5, 0).empty());
    const auto everything = ids(PhysicsWorld::kAllLayers, car);
    ASSERT_EQ(everything.size(), 1u);
    EXPECT_EQ(everything[0].first, wallId);
    EXPECT_NE(everything[0].first, groundId);
}

}  // namespace
}  // namespace kd
