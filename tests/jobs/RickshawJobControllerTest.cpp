// The rickshaw job's cycle: the button, the pickup, boarding after a still hold, the drop hold and
// the fare, the return timer and its penalty, and the decisions taken where the design left room.
#include <gtest/gtest.h>

#include "jobs/JobFixture.h"
#include "jobs/WorldArrow.h"
#include "platform/scene/Scene.h"

namespace kd {
namespace {

using State = RickshawJobController::State;

struct Job : ::testing::Test {
    test::TestWorld tw;
    test::JobScene s{tw};
};

TEST_F(Job, TheButtonStartsAJobOnlySeatedAndIdle) {
    s.PressMission();
    EXPECT_FALSE(s.job->jobActive) << "not in the rickshaw";
    s.GetIn();
    EXPECT_TRUE(s.button->activeSelf());
    s.PressMission();
    EXPECT_TRUE(s.job->jobActive);
    EXPECT_FALSE(s.button->activeSelf());
    EXPECT_EQ(s.Message(), "Mission Started");
    ASSERT_EQ(s.job->state, State::ToPickup) << "the prepared pickup places the passenger at once";
    RickshawNPC* first = s.job->npc.get();
    ASSERT_NE(first, nullptr);
    // The prepared pickup lies 3.2 m beside a waypoint 10 to 200 m away.
    Vector3 p = s.job->missionPickupPos;
    EXPECT_NEAR(Mathf::Abs(p.x), 3.2f, 0.05f);
    EXPECT_GE(Mathf::Abs(p.z), 10 - 0.1f);
    EXPECT_LE(Mathf::Abs(p.z), 200 + 0.1f);
    // A press during the job changes nothing.
    s.PressMission();
    EXPECT_EQ(s.job->npc.get(), first);
    EXPECT_EQ(s.job->spawnedPassengers.size(), 1u);
}

TEST_F(Job, WithoutAPreparedPickupThePassengerComesHalfASecondLater) {
    s.GetIn();
    s.job->precachePickup = false;
    s.PressMission();
    EXPECT_EQ(s.job->state, State::WaitingSelect);
    tw.StepSeconds(0.55f);
    EXPECT_EQ(s.job->state, State::ToPickup);
    EXPECT_NE(s.job->npc.get(), nullptr);
}

TEST_F(Job, LeavingWithinTheSelectionDelayCostsThePenaltyAtOnce) {
    s.GetIn();
    s.job->precachePickup = false;
    s.PressMission();
    s.GetOut();
    tw.StepSeconds(0.6f);
    EXPECT_EQ(s.job->state, State::None);
    EXPECT_EQ(s.hub->playerMoney, 125);
    EXPECT_EQ(s.Message(), "-25 Rickshaw Mission Canceled");
    EXPECT_TRUE(s.job->spawnedPassengers.empty());
}

TEST_F(Job, BoardsOnlyAfterAStillHoldWithinEightMetres) {
    s.StartWithPassengerAt({0, 0, 7});
    // Rolling at 0.2 m/s inside 8 m: no hold.
    s.Roll(0.2f, 3.5f);
    EXPECT_FALSE(s.job->hasPassenger);
    // Stopped: a hold of 2 to 3 s; moving again before it ends starts it afresh.
    tw.StepSeconds(1.5f);
    EXPECT_TRUE(s.job->enterHoldRunning);
    s.Roll(0.2f, 0.2f);
    EXPECT_FALSE(s.job->enterHoldRunning);
    tw.StepSeconds(1.9f);
    EXPECT_FALSE(s.job->hasPassenger) << "the hold started again from zero";
    ASSERT_TRUE(s.WaitSeated(1.2f));
    EXPECT_EQ(s.job->state, State::ToDrop);
    RickshawNPC* p = s.job->npc.get();
    EXPECT_TRUE(p->isSeated);
    EXPECT_EQ(p->transform()->parent(), s.job->seatAnchor.get());
    ASSERT_NE(s.job->dropMarker.get(), nullptr);
    float d = Vector3::Distance(s.job->dropMarker->position(), s.rickshaw->transform()->position());
    EXPECT_GE(d, 120 - 0.5f);
    EXPECT_LE(d, 280 + 0.5f);
    EXPECT_TRUE(s.job->missionRewardReady);
}

TEST_F(Job, TheWaitingPassengerWalksUpAndStopsAtFourPointEightMetres) {
    s.StartWithPassengerAt({3.2f, 0.02f, 30});
    RickshawNPC* p = s.job->npc.get();
    ASSERT_NE(p, nullptr);
    tw.StepSeconds(1);
    EXPECT_FALSE(p->isApproaching) << "30 m away: it waits";
    s.MoveRickshawTo({0, 0, 10});
    auto apart = [&] {
        Vector3 d = p->transform()->position() - s.rickshaw->transform()->position();
        d.y = 0;
        return d.magnitude();
    };
    for (int i = 0; i < 60 * 15 && apart() > 4.85f; ++i) tw.Step();
    tw.StepSeconds(0.5f);
    ASSERT_FALSE(s.job->hasPassenger);
    EXPECT_TRUE(p->isApproaching) << "it still counts as approaching";
    EXPECT_NEAR(apart(), 4.8f, 0.1f);
    EXPECT_TRUE(s.WaitSeated(3)) << "the rickshaw stood still within 8 m";
}

// The arrow over the passenger (a world arrow, as the game's is) follows it 1.9 m up while it walks
// up to the rickshaw, spinning at 45 degrees a second, and goes when it boards.
TEST_F(Job, ThePassengerArrowFloatsOverTheWalkingPassengerAndGoesAtBoarding) {
    s.job->npcArrowPrefab = Template("Arrow", [] {
        GameObject* g = GameObject::Create("PassengerArrow");
        g->AddComponent<WorldArrow>()->localOffset = {0, 1.9f, 0};
        return g;
    });
    s.StartWithPassengerAt({3.2f, 0.02f, 14});
    RickshawNPC* p = s.job->npc.get();
    ASSERT_NE(p, nullptr);
    Ref<GameObject> arrow = s.job->npcArrow;
    ASSERT_TRUE(arrow);
    ASSERT_EQ(arrow->GetComponent<WorldArrow>()->owner.get(), p->transform());
    tw.Step();
    ASSERT_TRUE(p->isApproaching) << "14 m away: it walks up";
    Quaternion before = arrow->transform()->localRotation();
    for (int i = 0; i < 60; ++i) {
        tw.Step();
        Vector3 over = arrow->transform()->position() - p->transform()->position();
        ASSERT_NEAR(Vector3::Distance(over, {0, 1.9f, 0}), 0, 0.01f) << i;
    }
    EXPECT_NEAR(Quaternion::Angle(before, arrow->transform()->localRotation()), 45, 1.5f);
    ASSERT_TRUE(s.WaitSeated(6));
    tw.Step();
    EXPECT_FALSE(arrow);
    EXPECT_FALSE(s.job->npcArrow);
}

TEST_F(Job, FaresGrowWithTheDistanceWithinTheJitter) {
    struct Case {
        float distance;
        int base, lo, hi;
    } cases[] = {{120, 20, 20, 32}, {200, 60, 48, 72}, {280, 100, 88, 100}, {400, 100, 88, 100}, {50, 20, 20, 32}};
    for (const Case& c : cases) {
        EXPECT_EQ(s.job->BaseReward(c.distance), c.base) << c.distance;
        int lo = 1000, hi = -1;
        for (int i = 0; i < 400; ++i) {
            int f = s.job->ComputeRewardByDistance({0, 0, 0}, {0, 0, c.distance});
            lo = std::min(lo, f);
            hi = std::max(hi, f);
        }
        EXPECT_EQ(lo, c.lo) << c.distance;
        EXPECT_EQ(hi, c.hi) << c.distance;
    }
}

struct Seated : Job {
    void SetUp() override {
        s.StartWithPassengerAt({2, 0, 5});
        ASSERT_TRUE(s.WaitSeated());
        passenger = s.job->npc.get();
        voice = passenger->GetComponent<RickshawNPCAudio>();
    }
    void DriveToTheDrop(float back = 0) {
        Vector3 m = s.job->dropMarker->position();
        s.MoveRickshawTo({m.x, 0, m.z - back});
    }
    RickshawNPC* passenger = nullptr;
    RickshawNPCAudio* voice = nullptr;
};

TEST_F(Seated, DrivingThroughTheDropPaysNothingParkingPaysEvenWithThePlayerOut) {
    int fare = s.job->missionReward;
    // Through the 6 m radius at 6 m/s: 2 s inside.
    DriveToTheDrop(8);
    s.Roll(6, 2.7f);
    EXPECT_EQ(s.job->state, State::ToDrop);
    EXPECT_EQ(s.hub->playerMoney, 150);
    // Parked inside, the player gone: paid after 2.5 s.
    DriveToTheDrop(3);
    s.GetOut();
    tw.StepSeconds(2.4f);
    EXPECT_EQ(s.job->state, State::ToDrop);
    tw.StepSeconds(0.2f);
    EXPECT_EQ(s.job->state, State::None);
    EXPECT_EQ(s.hub->playerMoney, 150 + fare);
    EXPECT_EQ(s.Message(), "+" + std::to_string(fare) + " Received");
    EXPECT_EQ(s.status->color, Color(0, 1, 0, 1));
    EXPECT_EQ(RickshawJobController::paidSinceLoad, fare);
    // Out on the rickshaw's left, 0.02 m above the ground, with a success line.
    EXPECT_FALSE(passenger->isSeated);
    EXPECT_EQ(passenger->transform()->parent(), nullptr);
    ASSERT_FALSE(voice->linesPlayed.empty());
    EXPECT_EQ(voice->linesPlayed.back().rfind("success", 0), 0u) << voice->linesPlayed.back();
    EXPECT_TRUE(voice->playedExit);
    EXPECT_FALSE(s.button->activeSelf()) << "the player is out";
}

TEST_F(Seated, TheExitPointIsOnTheLeftSlightlyForward) {
    Vector3 p = s.job->ComputeExitPos();
    Vector3 r = s.rickshaw->transform()->position();
    EXPECT_NEAR(p.x - r.x, -2.2f, 1e-3f);
    EXPECT_NEAR(p.z - r.z, 0.5f, 1e-3f);
    // On the ground (its collision margin aside), lifted a little.
    EXPECT_GT(p.y, 0.02f - 1e-3f);
    EXPECT_LT(p.y, 0.1f);
}

// The return timer: leaving arms 10 s; coming back stops it; running out cancels with 25.
TEST(JobReturnTimer, LeavingArmsItComingBackStopsItRunningOutCancels) {
    struct Case {
        const char* name;
        int wallet;
        float out;    // seconds out of the rickshaw
        bool back;    // then back in
        State after;  // the job's state then
        int money;
    } cases[] = {
        {"out 9 s and back", 150, 9, true, State::ToDrop, 150},
        {"10 s out", 150, 10.1f, false, State::None, 125},
        {"wallet of 10", 10, 10.1f, false, State::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TestWorld world;
        test::JobScene js{world};
        js.StartWithPassengerAt({2, 0, 5});
        ASSERT_TRUE(js.WaitSeated());
        js.hub->playerMoney = c.wallet;
        RickshawNPC* p = js.job->npc.get();
        js.GetOut();
        world.StepSeconds(c.out);
        if (c.back) js.GetIn();
        world.Step();
        EXPECT_EQ(js.job->state, c.after);
        EXPECT_EQ(js.hub->playerMoney, c.money);
        if (c.after == State::None) {
            EXPECT_EQ(js.Message(), "-25 Rickshaw Mission Canceled");
            EXPECT_EQ(js.status->color, Color(1, 0, 0, 1));
            EXPECT_FALSE(p->isSeated);
            auto* v = p->GetComponent<RickshawNPCAudio>();
            ASSERT_FALSE(v->linesPlayed.empty());
            EXPECT_EQ(v->linesPlayed.back().rfind("fail", 0), 0u);
            // The message stays 2.2 s (it came up about 0.1 s ago).
            world.StepSeconds(1.9f);
            EXPECT_FALSE(js.Message().empty());
            world.StepSeconds(0.4f);
            EXPECT_TRUE(js.Message().empty());
        } else {
            EXPECT_FALSE(js.job->returnTimerArmed);
            // Leaving again gives a fresh 10 s.
            js.GetOut();
            world.StepSeconds(9.5f);
            EXPECT_EQ(js.job->state, State::ToDrop);
        }
    }
}

TEST_F(Seated, ARickshawSwitchedOffMidJobResumesWithTheTimeLeft) {
    s.GetOut();
    tw.StepSeconds(6);
    s.rickshaw->SetActive(false);
    tw.StepSeconds(20);
    s.rickshaw->SetActive(true);
    tw.Step();
    EXPECT_EQ(s.job->state, State::ToDrop);
    EXPECT_TRUE(passenger->isSeated) << "the passenger came back on its seat";
    EXPECT_EQ(passenger->phase(), RickshawNPC::Phase::Seated);
    EXPECT_NEAR(s.job->returnTimerLeft, 4, 0.1f);
    tw.StepSeconds(4.1f);
    EXPECT_EQ(s.job->state, State::None);
    EXPECT_EQ(s.hub->playerMoney, 125);
}

TEST_F(Seated, BoardingRemovesOnlyThisJobsStaleMarkers) {
    // Another rickshaw's drop marker stands; this job's next boarding leaves it alone.
    GameObject* other = s.MakeRickshaw("Other", {40, 0, 0});
    tw.Step();
    auto* otherJob = other->GetComponent<RickshawJobController>();
    otherJob->OnPlayerEnterVehicle();
    otherJob->hasCachedPickup = true;
    otherJob->cachedPickupPos = {42, 0, 5};
    otherJob->nextPrecacheT = 1e9f;
    otherJob->BeginMission();
    for (int i = 0; i < 60 * 4 && !otherJob->hasPassenger; ++i) tw.Step();
    ASSERT_TRUE(otherJob->hasPassenger);
    Transform* otherDrop = otherJob->dropMarker.get();
    ASSERT_NE(otherDrop, nullptr);
    // This job: paid, then a second job whose boarding clears its own leftovers only.
    Ref<Transform> stale = s.job->CreateMarker({5, 0, 5});
    DriveToTheDrop();
    tw.StepSeconds(2.7f);
    ASSERT_EQ(s.job->state, State::None);
    s.MoveRickshawTo({0, 0, 0});
    s.GetIn();
    s.StartWithPassengerAt({2, 0, 5});
    ASSERT_TRUE(s.WaitSeated());
    tw.Step();
    EXPECT_FALSE(static_cast<bool>(stale));
    EXPECT_NE(otherJob->dropMarker.get(), nullptr);
    EXPECT_EQ(otherJob->dropMarker.get(), otherDrop);
}

struct Waiting : Job {
    void SetUp() override {
        s.StartWithPassengerAt({3, 0, 15});
        passenger = s.job->npc.get();
        ASSERT_NE(passenger, nullptr);
        tw.Step(5);
    }
    RickshawNPC* passenger = nullptr;
};

TEST_F(Waiting, APassengerKilledBeforeBoardingEndsTheJobAtNoCost) {
    passenger->TakeDamage(100);
    tw.Step();
    EXPECT_EQ(s.job->state, State::None);
    EXPECT_EQ(s.hub->playerMoney, 150);
    EXPECT_EQ(s.Message(), "Rickshaw Mission Canceled");
    EXPECT_TRUE(s.button->activeSelf()) << "the player is still seated";
}

TEST_F(Waiting, APassengerLeftByACancelFallsSilentWalksOffAndIsRemoved) {
    ASSERT_TRUE(passenger->isApproaching);
    auto* voice = passenger->GetComponent<RickshawNPCAudio>();
    ASSERT_TRUE(voice->bound());
    s.GetOut();
    tw.StepSeconds(10.1f);
    EXPECT_EQ(s.job->state, State::None);
    EXPECT_EQ(s.hub->playerMoney, 125);
    EXPECT_FALSE(passenger->isApproaching);
    EXPECT_TRUE(passenger->isWandering || passenger->nodePause);
    EXPECT_FALSE(voice->bound());
    size_t lines = voice->linesPlayed.size();
    // A new job of the same rickshaw: the old passenger says nothing of it.
    s.GetIn();
    s.StartWithPassengerAt({-3, 0, 40});
    tw.StepSeconds(1);
    EXPECT_EQ(voice->linesPlayed.size(), lines);
    // It goes after the hard time-out of 45 s at the latest.
    Ref<RickshawNPC> old = passenger;
    tw.StepSeconds(45);
    EXPECT_FALSE(static_cast<bool>(old));
}

TEST(JobPlacement, NoWaypointsPutsPickupAndDropStraightAhead) {
    test::TestWorld tw;
    test::JobScene s{tw, false};
    s.GetIn();
    tw.Step();
    ASSERT_TRUE(s.job->hasCachedPickup);
    EXPECT_NEAR(s.job->cachedPickupPos.z, 20, 1e-3f);
    Transform* drop = s.job->ChooseDropOnRoadCenter();
    ASSERT_NE(drop, nullptr);
    EXPECT_NEAR(drop->position().z, 120, 1e-3f);
    EXPECT_GT(drop->position().y, 0.05f - 1e-3f);
    EXPECT_LT(drop->position().y, 0.13f);
}

TEST(JobPlacement, ThePreparedPickupWaitsForTenMetresAndThreeQuartersOfASecond) {
    test::TestWorld tw;
    test::JobScene s{tw};
    s.GetIn();
    tw.Step();
    ASSERT_TRUE(s.job->hasCachedPickup);
    Vector3 first = s.job->cachedPickupPos;
    tw.StepSeconds(5);
    EXPECT_EQ(s.job->cachedPickupPos, first) << "standing still keeps it";
    // Driving at 40 m/s: refreshed at most every 0.75 s.
    int refreshes = 0;
    Vector3 last = first;
    for (int i = 0; i < 60 * 3; ++i) {
        s.MoveRickshawTo(s.rickshaw->transform()->position() + Vector3{0, 0, 40.0f / 60});
        tw.Step();
        if (!(s.job->cachedPickupPos == last)) {
            ++refreshes;
            last = s.job->cachedPickupPos;
        }
    }
    EXPECT_GE(refreshes, 3);
    EXPECT_LE(refreshes, 4);
}

TEST(JobPlacement, ScenePickupPointsServeAboutHalfTheJobsAndAllWithoutWaypoints) {
    for (bool road : {true, false}) {
        test::TestWorld tw;
        test::JobScene s{tw, road};
        GameObject* root = tw.Make("RickshawPickupPoints");
        GameObject* pt = tw.Make("PickupPoint_1", root->transform());
        pt->transform()->SetPosition({-50, 0, 60});
        s.job->customPickupRoot = root->transform();
        s.job->customPickupPoints.emplace_back(pt->transform());
        int scene = 0;
        Vector3 pos;
        Quaternion rot;
        for (int i = 0; i < 400; ++i) {
            s.job->TryComputePickupPose(pos, rot);
            if (pos == Vector3(-50, 0, 60)) ++scene;
        }
        if (road) {
            EXPECT_GT(scene, 160);
            EXPECT_LT(scene, 240);
        } else {
            EXPECT_EQ(scene, 400);
        }
    }
}

}  // namespace
}  // namespace kd

namespace kd {
namespace {

// The roof arrow: red and growing from nothing over 0.25 s when a job starts, green once the
// passenger is placed, turning to it; a second job restarts the growth from zero.
TEST(JobRoofArrow, GrowsTurnsGreenAndPointsAtThePassenger) {
    test::TestWorld tw;
    test::JobScene s{tw};
    s.GetIn();
    s.job->precachePickup = false;
    s.PressMission();
    GameObject* arrow = s.job->roofArrow.get();
    ASSERT_NE(arrow, nullptr);
    EXPECT_TRUE(arrow->activeInHierarchy());
    EXPECT_EQ(s.job->RoofColor(), Color(1, 0, 0, 1));
    float grown = arrow->transform()->localScale().x;
    EXPECT_GT(grown, 0);
    EXPECT_LT(grown, 1);
    tw.StepSeconds(0.3f);
    EXPECT_EQ(arrow->transform()->localScale(), Vector3::one());
    tw.StepSeconds(0.3f);
    ASSERT_EQ(s.job->state, RickshawJobController::State::ToPickup);
    EXPECT_EQ(s.job->RoofColor(), Color(0, 1, 0, 1));
    tw.StepSeconds(1);
    Vector3 to = s.job->npc->transform()->position() - arrow->transform()->position();
    Vector3 f = arrow->transform()->forward();
    EXPECT_LT(Vector3::Angle(Vector3(f.x, 0, f.z), Vector3(to.x, 0, to.z)), 2.0f);
    // The job ends: hidden; the next job grows it from zero again.
    s.job->EndJob();
    EXPECT_FALSE(arrow->activeSelf());
    s.PressMission();
    EXPECT_LT(arrow->transform()->localScale().x, grown + 0.07f);
}

}  // namespace
}  // namespace kd
