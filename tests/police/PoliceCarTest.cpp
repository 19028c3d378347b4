// The police car: the stop range, the approach, the stop and the conversion with its timings,
// braking for what stands in its way, staying on the deck it drives on, the siren, and the path
// planning's corner cutting, resampling and look-ups.
#include <gtest/gtest.h>

#include <vector>

#include "PoliceFixture.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"

namespace kd {
namespace {

using test::TestWorld;

struct CarScene {
    TestWorld& world;
    GameObject* player = nullptr;
    GameObject* carObj = nullptr;
    PoliceCar* car = nullptr;

    CarScene(TestWorld& w, Vector3 playerAt, Vector3 carAt = {}, bool nav = true) : world(w) {
        test::MakeGround(world, 60, nav);
        player = test::MakePlayer(world, playerAt);
        carObj = test::MakePoliceCar();
        carObj->transform()->SetPosition(carAt);
        car = carObj->GetComponent<PoliceCar>();
        car->player = player->transform();
        world.Step(2);  // placed on the ground one frame after it was switched on
        EXPECT_TRUE(car->placed);
        car->initiateTravel = true;
    }
};

// The car's pivot stands 0.1 m above the ground: the player is put at that height, so the
// distance is exactly the one asked for.
TEST(PoliceCar, ThePlayerAtTheStopRangeStopsTheCarJustBeyondItTravels) {
    struct Case {
        float distance;
        PoliceCar::CarState state;
    } cases[] = {{10, PoliceCar::CarState::Stopping}, {10.01f, PoliceCar::CarState::Travelling}};
    for (const Case& c : cases) {
        TestWorld world;
        CarScene s(world, {0, 0.1f, c.distance});
        ASSERT_NEAR(s.carObj->transform()->position().y, 0.1f, 0.01f);
        world.Step();
        EXPECT_EQ(s.car->currentState, c.state) << c.distance;
    }
}

// A player standing still is approached to within 10 m; the car stands once its speed falls to
// 0.2 m/s, converts 0.45 s later into a dynamic car under its controller, and hands over its
// officer's pose 2 s after that; then the behaviour is gone. Walking away once it stood does not
// restart the pursuit.
TEST(PoliceCar, ApproachesStopsAndConvertsOnTime) {
    TestWorld world;
    CarScene s(world, {0, 0.1f, 40}, {0, 0, -30});
    PoliceOfficer::PendingSpawn::Clear();
    float lockedAt = -1, convertedAt = -1, readyAt = -1;
    float nearestWhileMoving = 1e9f;
    s.car->onStopAndReady.Subscribe([&](PoliceCar*) { readyAt = Time::time(); });
    Rigidbody* rb = s.carObj->GetComponent<Rigidbody>();
    for (int i = 0; i < 60 * 20 && readyAt < 0; ++i) {
        world.Step();
        PoliceCar* car = s.carObj->GetComponent<PoliceCar>();
        if (!car) break;
        if (lockedAt < 0 && car->stopLocked) {
            lockedAt = Time::time();
            nearestWhileMoving = (s.player->transform()->position() - rb->position()).magnitude();
            // Walking off now changes nothing: the car converts where it stands.
            s.player->transform()->SetPosition({0, 0.1f, 59});
        }
        if (convertedAt < 0 && car->currentState == PoliceCar::CarState::ConvertingToNormal) {
            convertedAt = Time::time();
            EXPECT_FALSE(rb->isKinematic());
            EXPECT_FALSE(car->initiateTravel);
        }
    }
    ASSERT_GT(lockedAt, 0) << "the car never stood";
    EXPECT_LE(nearestWhileMoving, 10.0f);
    ASSERT_GT(convertedAt, 0);
    EXPECT_NEAR(convertedAt - lockedAt, 0.45f, 0.04f);
    ASSERT_GT(readyAt, 0);
    EXPECT_NEAR(readyAt - convertedAt, 2.0f, 0.04f);
    EXPECT_TRUE(PoliceOfficer::PendingSpawn::hasPending);
    // The officer gets out at the exit point, 1.6 m to the car's left, on the ground.
    const Vector3 exit = s.carObj->transform()->position() - s.carObj->transform()->right() * 1.6f;
    EXPECT_LT((Vector3{exit.x, 0, exit.z} - PoliceOfficer::PendingSpawn::position).magnitude(), 0.2f);
    world.Step();
    EXPECT_EQ(s.carObj->GetComponent<PoliceCar>(), nullptr);
    EXPECT_TRUE(s.carObj->activeSelf());
    PoliceOfficer::PendingSpawn::Clear();
}

// A dynamic 1000 kg car on the car layer, standing across the road or along it.
GameObject* MakeStandingCar(TestWorld& world, Vector3 at, float yaw) {
    GameObject* g = world.Make("StandingCar");
    g->SetLayer(LayerMask::Car);
    g->transform()->SetPositionAndRotation(at, Quaternion::Euler(0, yaw, 0));
    auto* box = g->AddComponent<BoxCollider>();
    box->SetSize({1.8f, 1.2f, 4.0f});
    box->SetCenter({0, 0.6f, 0});
    g->AddComponent<Rigidbody>()->SetMass(1000);
    return g;
}

// The pursuer comes down a straight road at the player 90 m off. Across its way, 40 m before
// the player, stands a converted car; or the player's own car stands just before him; or nothing.
// It brakes in time for what stands there: the car is not touched, let alone shoved, and where
// the player stands beyond it the pursuer stops by him and converts. With nothing in the way it
// runs at its top speed.
TEST(PoliceCar, BrakesForACarInItsWayWithoutTouchingIt) {
    struct Case {
        const char* what;
        bool car;
        Vector3 carAt;
        float yaw;
        bool converts;
    } cases[] = {{"a converted car across the road", true, {0, 0, 20}, 90, false},
                 {"the player's car ahead of him", true, {0, 0, 54}, 0, true},
                 {"nothing", false, {}, 0, true}};
    for (const Case& c : cases) {
        TestWorld world;
        CarScene s(world, {0, 0.1f, 60}, {0, 0, -30});
        s.car->obstacleMask = (1 << LayerMask::Car) | (1 << LayerMask::NPC);
        GameObject* standing = c.car ? MakeStandingCar(world, c.carAt, c.yaw) : nullptr;
        world.Step(3);
        const Vector3 before = standing ? standing->transform()->position() : Vector3{};
        float top = 0;
        bool converted = false;
        for (int i = 0; i < 60 * 12 && !converted; ++i) {
            world.Step();
            PoliceCar* car = s.carObj->GetComponent<PoliceCar>();
            if (!car) break;
            top = std::max(top, car->currentSpeed);
            converted = car->currentState == PoliceCar::CarState::ConvertingToNormal;
        }
        EXPECT_EQ(converted, c.converts) << c.what;
        if (standing) {
            EXPECT_LT((standing->transform()->position() - before).magnitude(), 0.05f) << c.what;
            EXPECT_LT(standing->GetComponent<Rigidbody>()->velocity().magnitude(), 0.1f) << c.what;
            // It stands short of the car: the gap between them is open.
            const Vector3 p = s.carObj->transform()->position();
            EXPECT_GT(Mathf::Abs(p.z - before.z), 2.0f + (c.yaw == 0 ? 2.0f : 0.9f)) << c.what;
        } else {
            EXPECT_GT(top, 24.0f) << c.what;
        }
    }
}

// Held up by a car in its way within 25 m of the player, it stops there after a second and its
// officer goes on on foot; farther off it waits.
TEST(PoliceCar, HeldUpNearThePlayerItStopsAndConvertsWhereItStands) {
    struct Case {
        float playerBeyond;  // metres from the standing car to the player
        bool converts;
    } cases[] = {{15, true}, {45, false}};
    for (const Case& c : cases) {
        TestWorld world;
        CarScene s(world, {0, 0.1f, 10 + c.playerBeyond}, {0, 0, -30});
        s.car->obstacleMask = 1 << LayerMask::Car;
        MakeStandingCar(world, {0, 0, 10}, 90);
        bool converted = false;
        for (int i = 0; i < 60 * 12 && !converted; ++i) {
            world.Step();
            const PoliceCar* car = s.carObj->GetComponent<PoliceCar>();
            converted = !car || car->currentState == PoliceCar::CarState::ConvertingToNormal;
        }
        EXPECT_EQ(converted, c.converts) << c.playerBeyond;
        EXPECT_LT(s.carObj->transform()->position().z, 10 - 0.9f - 2) << c.playerBeyond;
    }
}

// A car put on a 5 m high deck whose path leads off its side stops at the side and turns there:
// it never drives off and drops to the ground.
TEST(PoliceCar, ItNeverDrivesOffTheSideOfADeck) {
    TestWorld world;
    GameObject* deck = world.Make("Deck");
    deck->SetLayer(LayerMask::Ground);
    deck->transform()->SetPosition({0, 4.5f, 0});
    deck->AddComponent<BoxCollider>()->SetSize({6, 1, 60});
    CarScene s(world, {40, 0.1f, 0}, {0, 5, -20});
    ASSERT_NEAR(s.carObj->transform()->position().y, 5.1f, 0.05f);
    float lowest = Mathf::Infinity;
    for (int i = 0; i < 60 * 6; ++i) {
        world.Step();
        lowest = std::min(lowest, s.carObj->transform()->position().y);
    }
    EXPECT_GT(lowest, 4.9f);
    EXPECT_LT(Mathf::Abs(s.carObj->transform()->position().x), 3.5f);
}

TEST(PoliceCar, WithNoNavigationMeshNearTheCarStandsStill) {
    TestWorld world;
    CarScene s(world, {0, 0.1f, 40}, {0, 0, -30}, false);
    world.StepSeconds(2);
    EXPECT_TRUE(s.car->smoothPath.empty());
    EXPECT_TRUE(s.car->rawCorners.empty());
    EXPECT_LT((s.carObj->transform()->position() - Vector3{0, 0.1f, -30}).magnitude(), 0.05f);
}

TEST(PoliceCar, OnlyThePrimaryCarSoundsItsSirenAndItFadesAtLevelZero) {
    TestWorld world;
    test::MakeGround(world, 60);
    GameObject* player = test::MakePlayer(world, {0, 0.1f, 50});
    test::PoliceDesk desk = test::MakeDesk(world, player);
    auto clip = AudioClip::Silent("siren", 4);
    PoliceCar* cars[2];
    for (int i = 0; i < 2; ++i) {
        GameObject* g = test::MakePoliceCar();
        g->transform()->SetPosition({i * 6.0f, 0, -40});
        cars[i] = g->GetComponent<PoliceCar>();
        cars[i]->sirenClip = clip;
        cars[i]->manager = desk.manager;
        cars[i]->player = player->transform();
    }
    world.Step(2);
    desk.wanted->SetWantedLevel(2);
    for (PoliceCar* c : cars) c->initiateTravel = true;
    desk.manager->SetPrimarySirenCar(cars[1]);
    world.StepSeconds(0.5f);
    EXPECT_FALSE(cars[0]->SirenPlaying());
    ASSERT_TRUE(cars[1]->SirenPlaying());
    EXPECT_FLOAT_EQ(cars[1]->sirenSource->volume, 1);
    desk.wanted->ResetWantedLevel();
    world.StepSeconds(0.4f);
    EXPECT_TRUE(cars[1]->SirenPlaying());
    EXPECT_GT(cars[1]->sirenSource->volume, 0.3f);
    EXPECT_LT(cars[1]->sirenSource->volume, 0.7f);
    world.StepSeconds(0.45f);
    EXPECT_FALSE(cars[1]->SirenPlaying());
    EXPECT_FLOAT_EQ(cars[1]->sirenSource->volume, 0);
}

TEST(PoliceCarPath, SmoothnessRoundsToTheNearestWholePassesClampedToThree) {
    struct Case {
        float smoothness;
        int passes;
    } cases[] = {{2.5f, 2}, {3.5f, 3}, {-1, 0}, {1.4f, 1}, {0.5f, 0}};
    for (const Case& c : cases) EXPECT_EQ(PoliceCar::SmoothPasses(c.smoothness), c.passes) << c.smoothness;
}

TEST(PoliceCarPath, CornerCuttingKeepsTheEndsAndLeavesTwoPointPathsAlone) {
    std::vector<Vector3> out;
    PoliceCar::Chaikin({{0, 0, 0}, {4, 0, 0}}, out);
    EXPECT_EQ(out.size(), 2u);
    PoliceCar::Chaikin({{0, 0, 0}, {4, 0, 0}, {4, 0, 4}}, out);
    const std::vector<Vector3> want = {{0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {4, 0, 1}, {4, 0, 3}, {4, 0, 4}};
    ASSERT_EQ(out.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) EXPECT_LT((out[i] - want[i]).magnitude(), 1e-5f) << i;
}

TEST(PoliceCarPath, ResamplingSpacesPointsEvenlyAndKeepsTheLastPoint) {
    std::vector<Vector3> out;
    PoliceCar::Resample({{0, 0, 0}, {0, 0, 3.5f}}, out, 1);
    const float want[] = {0, 1, 2, 3, 3.5f};
    ASSERT_EQ(out.size(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(out[i].z, want[i], 1e-5f);
    // Across a corner the spacing runs on from the last point made; a repeated point is skipped.
    PoliceCar::Resample({{0, 0, 0}, {0, 0, 1.5f}, {0, 0, 1.5f}, {2, 0, 1.5f}}, out, 1);
    for (size_t i = 1; i + 1 < out.size(); ++i) EXPECT_NEAR((out[i] - out[i - 1]).magnitude(), 1, 1e-4f) << i;
    EXPECT_LT((out.back() - Vector3{2, 0, 1.5f}).magnitude(), 1e-5f);
}

TEST(PoliceCarPath, PointsAlongThePathStartFromTheNearestPointAndEndAtTheLast) {
    TestWorld world;
    GameObject* g = test::MakePoliceCar();
    g->transform()->SetPosition({1, 0, 2});
    PoliceCar* car = g->GetComponent<PoliceCar>();
    world.Step(3);
    // Without a path: straight ahead.
    EXPECT_LT((car->GetPointAlongPath(5) - Vector3{1, 0, 7}).magnitude(), 1e-4f);
    car->smoothPath = {{0, 0, 0}, {0, 0, 10}, {10, 0, 10}};
    EXPECT_LT((car->GetPointAlongPath(3) - Vector3{0, 0, 5}).magnitude(), 1e-4f);
    EXPECT_LT((car->GetPointAlongPath(12) - Vector3{4, 0, 10}).magnitude(), 1e-4f);
    EXPECT_LT((car->GetPointAlongPath(100) - Vector3{10, 0, 10}).magnitude(), 1e-4f);
    float t = -1;
    EXPECT_LT((PoliceCar::ClosestPointOnSegment({3, 0, 3}, {1, 0, 1}, {1, 0, 1}, t) - Vector3{1, 0, 1}).magnitude(),
              1e-6f);
    EXPECT_EQ(t, 0);
}

TEST(PoliceCarPath, APlanFollowsTheMeshAndStaysOffItsBorder) {
    TestWorld world;
    CarScene s(world, {0, 0.1f, 40}, {0, 0, -40});
    s.car->edgeOffset = 1.2f;
    s.car->BuildPath({55, 0, 40});
    ASSERT_GE(s.car->smoothPath.size(), 2u);
    // The corner by the mesh's border (x = 60) is pushed inside by the offset.
    for (const Vector3& c : s.car->rawCorners) EXPECT_LE(c.x, 60 - 1.1f);
    for (size_t i = 1; i + 1 < s.car->smoothPath.size(); ++i)
        EXPECT_NEAR((s.car->smoothPath[i] - s.car->smoothPath[i - 1]).magnitude(), 1, 1e-3f);
    // A target with no mesh within 10 m: no path.
    s.car->BuildPath({200, 0, 0});
    EXPECT_TRUE(s.car->smoothPath.empty());
    EXPECT_TRUE(s.car->rawCorners.empty());
}

}  // namespace
}  // namespace kd
