// Police dispatch: the spawn band, the choice of points, the pace of dispatch, the pool and its
// cap, the hand-over of a converted car, the stand-down and the cleanup.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "PoliceFixture.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/VehicleDamageSystem.h"

namespace kd {
namespace {

using test::TestWorld;

class Dispatch : public ::testing::Test {
protected:
    void Build(std::vector<Vector3> points, Template officer = {}) {
        test::MakeGround(world, 300, false);
        player = test::MakePlayer(world, {});
        desk = test::MakeDesk(world, player);
        desk.manager->policeCarPrefabs.push_back(test::PoliceCarTemplate(officer));
        for (Vector3 p : points) test::AddSpawnPoint(desk, p);
        world.Step();
    }
    int Pursuing() const { return static_cast<int>(desk.manager->activePoliceCars.size()); }

    TestWorld world;
    GameObject* player = nullptr;
    test::PoliceDesk desk;
};

TEST_F(Dispatch, SpawnPointsQualifyInsideTheBandBothEndsIncluded) {
    struct Case {
        float distance;
        bool qualifies;
    } cases[] = {{119.9f, false}, {120, true}, {185, true}, {250, true}, {250.1f, false}};
    for (const Case& c : cases) {
        TestWorld tw;
        GameObject* p = test::MakePlayer(tw, {});
        test::PoliceDesk d = test::MakeDesk(tw, p);
        test::AddSpawnPoint(d, {0, 0, c.distance});
        tw.Step();
        EXPECT_EQ(d.manager->GetBestSpawnIndex() == 0, c.qualifies) << c.distance;
    }
}

TEST_F(Dispatch, SuccessiveSpawnsWalkTheCandidatesFromTheNearestOutward) {
    Build({{0, 0, 200}, {130, 0, 0}, {0, 0, -150}});
    std::vector<int> order;
    for (int i = 0; i < 4; ++i) order.push_back(desk.manager->GetBestSpawnIndex());
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0, 1}));
}

TEST_F(Dispatch, HiddenPointsFallBackToTheNearestClearOneAndOccupiedPointsToNone) {
    Build({{0, 0, 200}, {0, 0, 130}, {0, 0, -150}});
    // A wall all round the player hides every point.
    desk.manager->playerVisibilityMask = 1 << LayerMask::Building;
    for (float yaw : {0.0f, 90.0f, 180.0f, 270.0f}) {
        GameObject* wall = world.Make("Wall");
        wall->SetLayer(LayerMask::Building);
        wall->transform()->SetPositionAndRotation(Quaternion::Euler(0, yaw, 0) * Vector3{0, 1, 5},
                                                  Quaternion::Euler(0, yaw, 0));
        wall->AddComponent<BoxCollider>()->SetSize({12, 4, 0.5f});
    }
    world.Step();
    EXPECT_EQ(desk.manager->GetBestSpawnIndex(), 1);
    EXPECT_EQ(desk.manager->GetBestSpawnIndex(), 1);
    // A parked car beside every point: nothing is clear.
    desk.manager->carOccupancyMask = 1 << LayerMask::Car;
    for (Vector3 at : {Vector3{3, 0, 200}, Vector3{3, 0, 130}, Vector3{-3, 0, -150}}) {
        GameObject* parked = world.Make("Parked");
        parked->SetLayer(LayerMask::Car);
        parked->transform()->SetPosition(at);
        parked->AddComponent<BoxCollider>()->SetSize({2, 1.5f, 4});
    }
    world.Step();
    EXPECT_EQ(desk.manager->GetBestSpawnIndex(), -1);
    desk.wanted->RegisterKill();
    EXPECT_EQ(Pursuing(), 0);
}

// At three stars, a kill sends a car at once and the loop adds one a check (3 s, plus the
// 0.5 s hold after a car) until three pursue; a kill during the hold sends nothing.
TEST_F(Dispatch, OneCarPerAttemptUntilAsManyPursueAsThereAreStars) {
    Build({{0, 0, 130}, {0, 0, 150}, {0, 0, 200}, {0, 0, -180}});
    desk.wanted->SetWantedLevel(2);
    desk.wanted->RegisterKill();
    EXPECT_EQ(Pursuing(), 1);
    EXPECT_TRUE(desk.manager->isSpawning);
    desk.wanted->SetWantedLevel(4);
    desk.wanted->RegisterKill();
    EXPECT_EQ(Pursuing(), 1) << "a kill while the attempt holds starts nothing";
    desk.wanted->SetWantedLevel(3);
    std::vector<float> times;
    const float start = Time::time();
    int seen = Pursuing();
    while (Time::time() < start + 15) {
        world.Step();
        if (Pursuing() != seen) {
            seen = Pursuing();
            times.push_back(Time::time() - start);
        }
    }
    ASSERT_EQ(times.size(), 2u);
    EXPECT_EQ(Pursuing(), 3);
    EXPECT_NEAR(times[1] - times[0], 3.5f, 0.1f);
    EXPECT_EQ(desk.manager->stats.dispatched, 3);
    // Only the car sent last may sound its siren.
    int primaries = 0;
    for (const Ref<GameObject>& c : desk.manager->activePoliceCars)
        primaries += c->GetComponent<PoliceCar>()->isPrimarySiren;
    EXPECT_EQ(primaries, 1);
    EXPECT_TRUE(desk.manager->activePoliceCars.back()->GetComponent<PoliceCar>()->isPrimarySiren);
}

TEST_F(Dispatch, PoolInstancesAreNamedAfterTheirTemplateAndSwitchedOff) {
    Build({});
    ASSERT_EQ(desk.manager->carPool.size(), 12u);
    EXPECT_EQ(desk.manager->carPool[0]->name(), "TestPoliceCar_Pool_0");
    EXPECT_EQ(desk.manager->carPool[5]->name(), "TestPoliceCar_Pool_5");
    EXPECT_EQ(desk.manager->carPool[11]->name(), "TestPoliceCar_Pool_11");
    for (const Ref<GameObject>& c : desk.manager->carPool) EXPECT_FALSE(c->activeSelf());
}

// Twelve conversions end the police of a scene life: the pool grows to twice its size and never
// sends a car that is no longer a police car (one the vehicle culling switched off after it
// converted, say), nor a destroyed one.
TEST_F(Dispatch, ConvertedCarsAreNeverSentAgainAndThePoolStopsAtTwelve) {
    Build({{0, 0, 130}});
    CarInteraction* ci = world.Make("CarInteraction")->AddComponent<CarInteraction>();
    ci->SetEnabled(false);
    desk.wanted->SetWantedLevel(1);
    for (int round = 0; round < 14; ++round) {
        desk.manager->isSpawning = false;
        desk.manager->SpawnImmediateForKill();
        if (desk.manager->activePoliceCars.empty()) break;
        GameObject* car = desk.manager->activePoliceCars.front().get();
        PoliceCar* pc = car->GetComponent<PoliceCar>();
        desk.manager->NotifyPoliceCarConverted(pc);
        desk.manager->SpawnOfficerFromCar(pc);  // no officer template: nothing made, not listed
        DestroyImmediate(pc);
        // The vehicle culling switches the ordinary car off.
        ci->AddCarToList(car);
        ci->DisableCarForDistance(car);
    }
    EXPECT_EQ(desk.manager->carPool.size(), 12u);
    EXPECT_EQ(desk.manager->stats.dispatched, 12);
    EXPECT_EQ(desk.manager->stats.converted, 12);
    EXPECT_TRUE(desk.manager->activePoliceCars.empty());
}

TEST_F(Dispatch, ADestroyedPursuerIsDroppedAtTheNextCleanup) {
    Build({{0, 0, 130}});
    desk.wanted->RegisterKill();
    ASSERT_EQ(Pursuing(), 1);
    Destroy(desk.manager->activePoliceCars[0].get());
    world.StepSeconds(2.1f);
    EXPECT_EQ(Pursuing(), 0);
    EXPECT_TRUE(desk.manager->spawnedCars.empty());
}

// A pursuer set on fire, or blown up at once, is out of the chase: it stops driving itself (its
// body falls under gravity like any wreck), is no longer counted as pursuing, loses its police
// behaviour and its officer never gets out; the next spawn check sends another car in its place,
// and the wreck is never sent again, even once the vehicle culling has switched it off.
TEST_F(Dispatch, ABurningOrExplodedPursuerLeavesTheChaseAndIsNeverSentAgain) {
    for (const bool explode : {false, true}) {
        SCOPED_TRACE(explode ? "exploded" : "on fire");
        TestWorld tw;
        test::MakeGround(tw, 300, false);
        GameObject* p = test::MakePlayer(tw, {});
        test::PoliceDesk d = test::MakeDesk(tw, p);
        d.manager->policeCarPrefabs.push_back(Template("TestPoliceCar", [] {
            GameObject* car = test::MakePoliceCar();
            car->GetComponent<PoliceCar>()->assignedOfficerPrefab = test::OfficerTemplate();
            car->GetComponent<PoliceCar>()->damage = car->AddComponent<VehicleDamageSystem>();
            return car;
        }));
        test::AddSpawnPoint(d, {0, 0.5f, 130});
        tw.Step();
        d.wanted->RegisterKill();
        ASSERT_EQ(d.manager->activePoliceCars.size(), 1u);
        GameObject* wreck = d.manager->activePoliceCars[0].get();
        tw.Step(3);
        auto* damage = wreck->GetComponent<VehicleDamageSystem>();
        if (explode)
            damage->ExplodeNow();
        else
            damage->ApplyDamage(1000);
        ASSERT_TRUE(damage->IsDead());
        tw.Step(2);
        EXPECT_EQ(wreck->GetComponent<PoliceCar>(), nullptr);
        EXPECT_FALSE(wreck->GetComponent<Rigidbody>()->isKinematic());
        EXPECT_FALSE(d.manager->IsPursuing(wreck));
        EXPECT_EQ(d.manager->stats.wrecked, 1);
        // The next check sends a fresh car; no officer ever comes out of the wreck.
        tw.StepSeconds(3.5f);
        ASSERT_EQ(d.manager->activePoliceCars.size(), 1u);
        EXPECT_NE(d.manager->activePoliceCars[0].get(), wreck);
        EXPECT_EQ(d.manager->stats.officersMade, 0);
        // Switched off far away, the wreck stays out of the pool's hands.
        d.manager->ReturnPoliceCar(d.manager->activePoliceCars[0].get());
        if (!explode) wreck->SetActive(false);
        tw.StepSeconds(3.5f);
        ASSERT_EQ(d.manager->activePoliceCars.size(), 1u);
        EXPECT_NE(d.manager->activePoliceCars[0].get(), wreck);
        EXPECT_EQ(d.manager->stats.dispatched, 3);
    }
}

// While wanted a car beyond 350 m is returned and an officer beyond 280 m removed; at level 0
// both beyond 100 m. A car or officer nearer stays.
TEST_F(Dispatch, TheCleanupReturnsFarCarsAndRemovesFarOfficers) {
    struct Case {
        int level;
        float carAt, officerAt;
        bool carStays, officerStays;
    } cases[] = {
        {2, 349, 279, true, true}, {2, 351, 281, false, false}, {0, 99, 99, true, true}, {0, 101, 101, false, false}};
    for (const Case& c : cases) {
        TestWorld tw;
        GameObject* p = test::MakePlayer(tw, {});
        test::PoliceDesk d = test::MakeDesk(tw, p);
        d.manager->policeCarPrefabs.push_back(test::PoliceCarTemplate());
        test::AddSpawnPoint(d, {0, 0, 130});
        tw.Step();
        d.wanted->SetWantedLevel(1);
        d.wanted->RegisterKill();
        ASSERT_EQ(d.manager->activePoliceCars.size(), 1u);
        GameObject* car = d.manager->activePoliceCars[0].get();
        car->GetComponent<PoliceCar>()->initiateTravel = false;  // it stands where it is put
        car->transform()->SetPosition({c.carAt, 0, 0});
        GameObject* officer = tw.Make("Officer");
        officer->transform()->SetPosition({0, 0, c.officerAt});
        d.manager->activeOfficers.emplace_back(officer);
        const Ref<GameObject> officerRef(officer);
        d.wanted->SetWantedLevel(c.level);
        tw.StepSeconds(2.1f);
        EXPECT_EQ(d.manager->activePoliceCars.size() == 1, c.carStays) << c.level << " " << c.carAt;
        EXPECT_EQ(car->activeSelf(), c.carStays) << c.level << " " << c.carAt;
        EXPECT_EQ(static_cast<bool>(officerRef) && d.manager->activeOfficers.size() == 1, c.officerStays)
            << c.level << " " << c.officerAt;
    }
}

TEST_F(Dispatch, TheStandDownSilencesTheSirensAndDisarmsTheOfficers) {
    Build({{0, 0, 130}});
    desk.wanted->RegisterKill();
    ASSERT_EQ(Pursuing(), 1);
    PoliceCar* car = desk.manager->activePoliceCars[0]->GetComponent<PoliceCar>();
    GameObject* officerObj = test::MakeOfficer();
    officerObj->transform()->SetParent(desk.manager->transform());
    PoliceOfficer* officer = officerObj->GetComponent<PoliceOfficer>();
    officer->initiateCombat = true;
    officer->combat->WeaponFireEnable = true;
    desk.manager->activeOfficers.emplace_back(officerObj);
    desk.wanted->ResetWantedLevel();
    EXPECT_FALSE(car->isPrimarySiren);
    EXPECT_FALSE(desk.manager->primarySirenCar);
    EXPECT_FALSE(officer->initiateCombat);
    EXPECT_FALSE(officer->combat->WeaponFireEnable);
    // The pursuer is not recalled by the stand-down itself.
    EXPECT_EQ(Pursuing(), 1);
    EXPECT_TRUE(car->initiateTravel);
}

TEST_F(Dispatch, PoliceNearbyCountsStrictlyInsideTheDistance) {
    Build({});
    GameObject* car = world.Make("Pursuer");
    desk.manager->activePoliceCars.emplace_back(car);
    struct Case {
        float at;
        bool near;
    } cases[] = {{49.9f, true}, {50, false}};
    for (const Case& c : cases) {
        car->transform()->SetPosition({0, 0, c.at});
        EXPECT_EQ(desk.manager->CheckForNearbyPolice(50), c.near) << c.at;
    }
    desk.manager->activePoliceCars.clear();
    GameObject* officer = world.Make("Officer");
    officer->transform()->SetPosition({30, 0, 0});
    desk.manager->activeOfficers.emplace_back(officer);
    EXPECT_TRUE(desk.manager->CheckForNearbyPolice(50));
    desk.manager->player = nullptr;
    EXPECT_FALSE(desk.manager->CheckForNearbyPolice(50));
}

TEST_F(Dispatch, AConvertedCarGetsItsOfficerWhoSpeaksAndTheCarJoinsTheVehicleLists) {
    Build({{0, 0, 130}}, test::OfficerTemplate());
    CarInteraction* ci = world.Make("CarInteraction")->AddComponent<CarInteraction>();
    ci->SetEnabled(false);
    desk.wanted->RegisterKill();
    ASSERT_EQ(Pursuing(), 1);
    GameObject* carObj = desk.manager->activePoliceCars[0].get();
    PoliceCar* car = carObj->GetComponent<PoliceCar>();
    desk.manager->NotifyPoliceCarConverted(car);
    EXPECT_EQ(Pursuing(), 0);
    EXPECT_FALSE(desk.manager->primarySirenCar);
    PoliceOfficer::PendingSpawn::Set({4, 0, 20}, Quaternion::Euler(0, 90, 0));
    desk.manager->SpawnOfficerFromCar(car);
    ASSERT_EQ(desk.manager->activeOfficers.size(), 1u);
    PoliceOfficer* officer = desk.manager->activeOfficers[0]->GetComponent<PoliceOfficer>();
    EXPECT_TRUE(officer->initiateCombat);
    EXPECT_EQ(officer->target.get(), player->transform());
    EXPECT_EQ(officer->manager.get(), desk.manager);
    EXPECT_TRUE(officer->GetComponent<PoliceAudio>()->exitPlayed);
    EXPECT_LT((officer->transform()->position() - Vector3{4, 0, 20}).magnitude(), 0.01f);
    EXPECT_FALSE(PoliceOfficer::PendingSpawn::hasPending);
    EXPECT_NE(std::find_if(ci->allCars.begin(), ci->allCars.end(),
                           [&](const Ref<GameObject>& r) { return r.get() == carObj; }),
              ci->allCars.end());
}

// Officers and their ragdolls come from the dispatcher's pools: a fallen officer is sent home,
// then comes out of the next car whole (alive, seen, armed for the chase and speaking again), and
// his ragdoll, switched off when its time is up, lies down again with its parts as made.
TEST_F(Dispatch, AFallenOfficerComesBackWholeAndHisRagdollIsUsedAgain) {
    Template officer("TestOfficer", [] {
        GameObject* g = test::MakeOfficer();
        GameObject::Create("Visual", g->transform())->AddComponent<MeshRenderer>();
        PoliceOfficer* o = g->GetComponent<PoliceOfficer>();
        o->ragdollLifetime = 1;
        o->ragdollPrefab = Template("Doll", [] {
            GameObject* d = GameObject::Create("Doll");
            GameObject* part = GameObject::Create("Part", d->transform());
            part->transform()->SetLocalPosition({0, 1, 0});
            part->AddComponent<BoxCollider>();
            part->AddComponent<Rigidbody>();
            return d;
        });
        return g;
    });
    Build({{0, 0, 130}}, officer);
    const size_t pooled = desk.manager->officerPool.size();
    ASSERT_EQ(pooled, desk.manager->carPool.size()) << "one officer made for each car";
    desk.wanted->RegisterKill();
    ASSERT_EQ(Pursuing(), 1);
    PoliceCar* car = desk.manager->activePoliceCars[0]->GetComponent<PoliceCar>();

    desk.manager->SpawnOfficerFromCar(car);
    ASSERT_EQ(desk.manager->activeOfficers.size(), 1u);
    GameObject* first = desk.manager->activeOfficers[0].get();
    PoliceOfficer* o = first->GetComponent<PoliceOfficer>();
    world.Step(2);
    o->SpawnRagdoll({8, 0, 0});
    GameObject* doll = GameObject::Find("Doll");
    ASSERT_NE(doll, nullptr);
    ASSERT_TRUE(doll->activeSelf());
    Transform* part = doll->transform()->GetChild(0);
    world.StepSeconds(0.5f);
    EXPECT_FALSE(first->activeSelf()) << "sent home after his fall";
    EXPECT_TRUE(desk.manager->activeOfficers.empty());
    world.StepSeconds(0.7f);
    EXPECT_FALSE(doll->activeSelf()) << "the ragdoll's time is up";
    EXPECT_GT((part->localPosition() - Vector3{0, 1, 0}).magnitude(), 0.01f) << "it fell while it lay";

    PoliceOfficer::PendingSpawn::Set({4, 0, 20}, Quaternion::identity());
    desk.manager->SpawnOfficerFromCar(car);
    ASSERT_EQ(desk.manager->activeOfficers.size(), 1u);
    EXPECT_EQ(desk.manager->activeOfficers[0].get(), first) << "the same officer, from the pool";
    EXPECT_EQ(desk.manager->officerPool.size(), pooled) << "none made";
    world.Step(2);
    EXPECT_TRUE(first->activeSelf());
    EXPECT_FALSE(o->dead);
    EXPECT_EQ(o->currentHealth, o->maxHealth);
    EXPECT_TRUE(o->initiateCombat);
    EXPECT_TRUE(o->characterCollider->enabled());
    EXPECT_TRUE(first->GetComponentInChildren<MeshRenderer>(true)->enabled());
    EXPECT_TRUE(first->GetComponent<PoliceAudio>()->exitPlayed);
    EXPECT_LT((first->transform()->position() - Vector3{4, 0, 20}).magnitude(), 0.1f);

    o->SpawnRagdoll({8, 0, 0});
    EXPECT_TRUE(doll->activeSelf()) << "the same ragdoll lies down again";
    EXPECT_LT((part->localPosition() - Vector3{0, 1, 0}).magnitude(), 0.01f);
    EXPECT_LT((doll->transform()->position() - first->transform()->position()).magnitude(), 0.01f);
}

// The pool holds a ragdoll of his own for every officer made at load: as many officers fall at
// once as there are officers, each on a different ragdoll, and none is made. Only one more fall
// while all of them lie makes a new ragdoll; once a ragdoll's time is up it is taken again.
TEST_F(Dispatch, EveryPooledOfficerHasHisOwnRagdollAndAnExhaustedPoolMakesOneMore) {
    Template officer("TestOfficer", [] {
        GameObject* g = test::MakeOfficer();
        g->GetComponent<PoliceOfficer>()->ragdollPrefab = Template("Doll", [] {
            GameObject* d = GameObject::Create("Doll");
            GameObject::Create("Part", d->transform())->transform()->SetLocalPosition({0, 1, 0});
            return d;
        });
        return g;
    });
    Build({{0, 0, 130}}, officer);
    const int officers = static_cast<int>(desk.manager->officerPool.size());
    ASSERT_GT(officers, 1);
    ASSERT_EQ(desk.manager->ragdollsMade(), officers) << "one ragdoll made for each officer";
    const Template doll = desk.manager->officerPool[0]->GetComponent<PoliceOfficer>()->ragdollPrefab;

    std::vector<GameObject*> lying;
    for (int i = 0; i < officers; ++i) {
        GameObject* d = desk.manager->TakeRagdoll(doll, {static_cast<float>(i), 0, 0}, Quaternion::identity(), 5);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->activeSelf());
        EXPECT_EQ(std::count(lying.begin(), lying.end(), d), 0) << "fall " << i << " took a ragdoll already lying";
        lying.push_back(d);
    }
    EXPECT_EQ(desk.manager->ragdollsMade(), officers) << "every fall came from the pool";

    GameObject* extra = desk.manager->TakeRagdoll(doll, {50, 0, 0}, Quaternion::identity(), 5);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(std::count(lying.begin(), lying.end(), extra), 0);
    EXPECT_EQ(desk.manager->ragdollsMade(), officers + 1) << "all lying: one more is made";
    EXPECT_LT((extra->transform()->position() - Vector3{50, 0, 0}).magnitude(), 0.01f);

    world.StepSeconds(5.2f);
    for (GameObject* d : lying) EXPECT_FALSE(d->activeSelf()) << "time up";
    EXPECT_NE(desk.manager->TakeRagdoll(doll, {}, Quaternion::identity(), 5), nullptr);
    EXPECT_EQ(desk.manager->ragdollsMade(), officers + 1) << "a ragdoll whose time is up is taken again";
}

}  // namespace
}  // namespace kd
