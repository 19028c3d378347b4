// The train on its track: the door cycle's timing and order, braking, the step limit, the
// coaches' facing and spacing, stations across the seam, and the doors.
#include <gtest/gtest.h>

#include "metro/MetroFixture.h"

namespace kd {
namespace {

using test::DoorLog;
using test::Go;
using test::MakeTrain;
using test::TestWorld;

// A station is given as name, place on the loop from 0 to 1, and seconds with the doors open. The
// train begins at the first station in sorted order, so no travel time comes before the first
// event.
TEST(Train, TheFirstStopRunsAtOnceOnItsFixedSchedule) {
    TestWorld tw;
    auto s = MakeTrain(tw, 500, {{"A", 0.5f, 10}, {"B", 0.0f, 10}});
    DoorLog log;
    log.Listen(*s.train);
    Go(s);
    tw.StepSeconds(14);
    ASSERT_EQ(log.events.size(), 4u);
    const char* names[] = {"Opening", "Opened", "Closing", "Closed"};
    // Each time adds to the one before: 1.5 s of waiting, 1 s to open, the station's 10 s, then 1
    // s to close.
    const float at[] = {1.5f, 2.5f, 12.5f, 13.5f};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(log.events[i].first, names[i]);
        EXPECT_NEAR(log.events[i].second, at[i], 0.1f) << names[i];
    }
    // Sorted: B (0.0) is the first station, and the target moves on only after Closed.
    EXPECT_EQ(s.train->stations[0].name, "B");
    EXPECT_EQ(s.train->targetStationIndex, 1);
    // Once under way it reads as running to it.
    EXPECT_EQ(s.train->status, "En-route to A");
}

TEST(Train, CoachesStandingAtAStopAreNotMovedAgainUntilItLeaves) {
    TestWorld tw;
    auto s = MakeTrain(tw, 500, {{"A", 0.5f, 10}, {"B", 0.0f, 10}});
    Go(s);
    // The doors are open from 2.5 to 12.5 s, so the 7 s that follow, up to 10 s, lie wholly inside
    // the stop.
    tw.StepSeconds(3);  // at B, the doors open
    std::vector<uint64_t> seen;
    for (const Train::Coach& c : s.train->coaches) seen.push_back(c.model->poseVersion());
    tw.StepSeconds(7);
    // Versions are compared and not positions, since a coach put back on the same spot would look
    // unmoved by position.
    for (size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(s.train->coaches[k].model->poseVersion(), seen[k]) << k;
    tw.StepSeconds(6);  // away after 13.5 s
    // Without this check, a train that had failed to leave would show up below as a coach that was
    // not updated.
    ASSERT_GT(s.train->currentSpeed, 0.0f);
    for (size_t k = 0; k < seen.size(); ++k) EXPECT_NE(s.train->coaches[k].model->poseVersion(), seen[k]) << k;
}

// The index is read inside the callbacks, because a listener to Closed must still see the station
// the train is standing at. Looking after the step would miss that order.
TEST(Train, TargetChangesOnlyAfterTheDoorsClosed) {
    TestWorld tw;
    auto s = MakeTrain(tw, 300, {{"A", 0, 1}, {"B", 0.5f, 1}});
    std::vector<std::pair<std::string, int>> seen;
    Train* t = s.train;
    t->OnDoorsOpening.Subscribe([&] { seen.emplace_back("Opening", t->targetStationIndex); });
    t->OnDoorsOpened.Subscribe([&] { seen.emplace_back("Opened", t->targetStationIndex); });
    t->OnDoorsClosing.Subscribe([&] { seen.emplace_back("Closing", t->targetStationIndex); });
    t->OnDoorsClosed.Subscribe([&] { seen.emplace_back("Closed", t->targetStationIndex); });
    Go(s);
    tw.StepSeconds(60);
    ASSERT_GE(seen.size(), 8u);
    const char* names[] = {"Opening", "Opened", "Closing", "Closed"};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(seen[i].first, names[i % 4]);
        // Events 0 to 3 belong to station 0 and events 4 to 7 to station 1, so i / 4 gives the
        // index expected.
        EXPECT_EQ(seen[i].second, static_cast<int>(i / 4)) << i;
    }
    // Whole-number division drops a cycle still in progress, so a stop counts only once its doors
    // have closed.
    EXPECT_EQ(t->stops, static_cast<int>(seen.size() / 4));
}

TEST(Train, BrakesFrom180MetresOutAtFullSpeed) {
    TestWorld tw(1, 0.02f);
    auto s = MakeTrain(tw, 2000, {{"A", 0, 1}, {"B", 0.5f, 1}}, 1);
    Go(s);
    // The -1 marks that braking has not been seen. It ends the loop at the first braking frame,
    // and if braking never comes it fails the check on the distance.
    float brakingAt = -1, topSpeed = 0;
    for (int i = 0; i < 60 * 120 && brakingAt < 0; ++i) {
        tw.Step();
        topSpeed = std::max(topSpeed, s.train->currentSpeed);
        if (s.train->status == "Braking for B") brakingAt = s.train->DistanceToTarget();
    }
    EXPECT_NEAR(topSpeed, 30, 1e-3f);
    // v^2 / 2a = 900 / 5, within one frame's travel.
    EXPECT_NEAR(brakingAt, 180, 0.7f);
    // Stopping from 30 m/s at 2.5 m/s² takes about 12 s. The limit of 1800 steps is 36 s, so a
    // train that never arrives fails the test and doesn't hang it.
    for (int i = 0; i < 60 * 30 && s.train->status != "Arrived at B"; ++i) tw.Step();
    EXPECT_EQ(s.train->status, "Arrived at B");
    tw.StepSeconds(1);
    EXPECT_NEAR(s.train->normalizedTime, 0.5f, 1e-4f);
}

TEST(Train, AShortLoopMovesAtMostOnePercentAStep) {
    TestWorld tw(1, 0.02f);  // one physics step a frame
    auto s = MakeTrain(tw, 50, {{"A", 0, 1}, {"B", 0.5f, 1}}, 1);
    s.train->maxSpeed = 30;
    // At 100 m/s² the train reaches 30 m/s in 900 / 200 = 4.5 m and stops in as much. Both fit in
    // the 25 m between stations, so full speed is really reached and the limit is put to use.
    s.train->acceleration = 100;
    s.train->deceleration = 100;
    Go(s);
    float biggest = 0, prev = 0;
    bool started = false;
    for (int i = 0; i < 50 * 30; ++i) {
        tw.Step();
        const float now = s.train->normalizedTime;
        // Only free running is measured. The final alignment and the door cycle place the train in
        // their own way, and the first frame has no earlier value to compare with.
        if (started && !s.train->isFinalAlignPhase && !s.train->isDoorCycleRunning) {
            float d = now - prev;
            // Crossing the seam makes the difference jump: from 0.995 to 0.005 is -0.99, and
            // adding 1 gives the true step of 0.01.
            if (d < -0.5f) d += 1;
            biggest = std::max(biggest, d);
        }
        started = true;
        prev = now;
    }
    // 30 m/s over 0.02 s is 0.6 m, 1.2 % of the loop: held to 1 %.
    EXPECT_NEAR(biggest, 0.01f, 1e-5f);
}

// With one station the next target is the one just left. The train must take that as a whole loop
// ahead and not as already there.
TEST(Train, AOneStationLineGoesRoundAndStopsThereAgain) {
    TestWorld tw(1, 0.02f);
    auto s = MakeTrain(tw, 400, {{"Only", 0.25f, 1}}, 1);
    Go(s);
    tw.StepSeconds(6);  // first stop over (1 s open)
    EXPECT_EQ(s.train->stops, 1);
    tw.StepSeconds(3);
    EXPECT_EQ(s.train->status, "En-route to Only");
    EXPECT_GT(s.train->currentSpeed, 0);
    // The cap is 120 s at 50 steps a second, far more than a 400 m loop needs.
    for (int i = 0; i < 50 * 120 && s.train->stops < 2; ++i) tw.Step();
    EXPECT_EQ(s.train->stops, 2);
    EXPECT_NEAR(s.train->normalizedTime, 0.25f, 1e-4f);
}

TEST(Train, StationsEitherSideOfTheSeamAlignTheShortWay) {
    TestWorld tw(1, 0.02f);
    auto s = MakeTrain(tw, 1000, {{"Late", 0.98f, 1}, {"Early", 0.02f, 1}}, 1);
    Go(s);
    tw.StepSeconds(6);  // the stop at 0.02 is over; next: 0.98, the long way round
    // Sorting puts 0.02 first, so the train does that stop first although it was listed second.
    // The rest of the test depends on this order.
    ASSERT_EQ(s.train->TargetStation()->name, "Late");
    // Run until the final alignment to 0.98 and watch it never leave the seam's neighbourhood.
    float lowest = 1;
    // Needed because lowest starts at 1: if no alignment ever happened, the check on it would pass
    // having measured nothing.
    bool aligned = false;
    for (int i = 0; i < 50 * 200 && s.train->stops < 2; ++i) {
        tw.Step();
        if (s.train->isFinalAlignPhase) {
            aligned = true;
            lowest = std::min(lowest, s.train->normalizedTime);
        }
    }
    EXPECT_TRUE(aligned);
    EXPECT_GT(lowest, 0.9f);
    // Then from 0.98 over the seam to 0.02.
    aligned = false;
    float far = 0;
    for (int i = 0; i < 50 * 60 && s.train->stops < 3; ++i) {
        tw.Step();
        if (s.train->isFinalAlignPhase) {
            aligned = true;
            const float t = s.train->normalizedTime;
            // This is the distance to the seam from either side: 0.98 gives 0.02 and 0.03 gives
            // 0.03. Going the long way round would pass 0.5, far over the limit.
            far = std::max(far, std::min(t, 1 - t));
        }
    }
    EXPECT_TRUE(aligned);
    EXPECT_LT(far, 0.05f);
    EXPECT_NEAR(s.train->normalizedTime, 0.02f, 1e-4f);
}

// One way of setting up a coach and how its model must then lie along the track. Backward,
// negative z, extra yaw and reverse running are each a half turn, so any one gives -1 and two
// together cancel to 1.
struct FacingCase {
    const char* what;
    CoachOrientationMode mode;
    bool negZ, yaw180, reverse;
    Vector3 offset;
    float expectDot;  // of the model's forward with the track's direction (increasing t)
    // Tells the two quarter turns apart. The forward dot is 0 for both +90 and -90 degrees, but at
    // +90 the model's right side points back along the track, which gives -1.
    float expectRightDot;
};

TEST(Train, CoachFacing) {
    const FacingCase cases[] = {
        {"forward", CoachOrientationMode::TangentForward, false, false, false, {0, 0, 0}, 1, 0},
        {"backward", CoachOrientationMode::TangentBackward, false, false, false, {0, 0, 0}, -1, 0},
        {"negative z", CoachOrientationMode::TangentForward, true, false, false, {0, 0, 0}, -1, 0},
        {"backward and negative z", CoachOrientationMode::TangentBackward, true, false, false, {0, 0, 0}, 1, 0},
        {"extra yaw", CoachOrientationMode::TangentForward, false, true, false, {0, 0, 0}, -1, 0},
        {"reverse running", CoachOrientationMode::TangentForward, false, false, true, {0, 0, 0}, -1, 0},
        {"offset 90", CoachOrientationMode::TangentForward, false, false, false, {0, 90, 0}, 0, -1},
    };
    for (const FacingCase& c : cases) {
        TestWorld tw(1, 0.02f);
        // The 100 s stop keeps the train at 0.3 while the poses are read, so the expected places
        // need no travel worked in.
        auto s = MakeTrain(tw, 1000, {{"A", 0.3f, 100}}, 2);
        for (auto& coach : s.train->coaches) {
            coach.orientationMode = c.mode;
            coach.useNegativeZForward = c.negZ;
            coach.extraYaw180 = c.yaw180;
            coach.rotationOffset = c.offset;
        }
        s.train->reverseDirection = c.reverse;
        Go(s);
        tw.Step(2);
        for (size_t k = 0; k < 2; ++k) {
            // Coach 1 is 20 m behind, which on a 1000 m track is 0.3 - 0.02 = 0.28. The spline's
            // own length is used because it is what turns metres into a share of the loop.
            const float u = Mathf::Repeat(0.3f - k * 20.0f / s.train->splineLength, 1);
            const Vector3 tangent = s.train->spline.EvaluateTangent(u).normalized();
            EXPECT_NEAR(Vector3::Dot(s.models[k]->forward(), tangent), c.expectDot, 1e-3f) << c.what << " " << k;
            EXPECT_NEAR(Vector3::Dot(s.models[k]->right(), tangent), c.expectRightDot, 1e-3f) << c.what << " " << k;
            EXPECT_NEAR(Vector3::Distance(s.models[k]->position(), s.train->spline.EvaluatePosition(u)), 0, 1e-3f)
                << c.what << " " << k << ": trails by 20 m along the track in both directions";
        }
    }
}

TEST(Train, DoorsSlideOpenAndShutFromTheirClosedPose) {
    TestWorld tw;
    auto s = MakeTrain(tw, 500, {{"A", 0, 2}}, 1);
    Transform* left = s.train->coaches[0].leftDoor.get();
    Transform* right = s.train->coaches[0].rightDoor.get();
    // A door set after the start has no closed pose and never moves.
    GameObject* late = tw.Make("Late", s.models[0]);
    late->transform()->SetLocalPosition({5, 5, 5});
    Go(s);
    // Setting the same door again after the start is harmless: its closed pose is already known,
    // and it must still slide.
    s.train->coaches[0].leftDoor = left;
    tw.Step();
    Train::Coach extra = s.train->coaches[0];
    extra.leftDoor = late->transform();
    // Without this the copied coach would drive the first coach's right door as well.
    extra.rightDoor = nullptr;
    s.train->coaches.push_back(extra);
    bool sawHalf = false;
    Vector3 openedLeft, openedRight;
    // The poses are taken in the callback, at the moment the doors count as open, because they are
    // shut again by the end of the test.
    s.train->OnDoorsOpened.Subscribe([&] {
        openedLeft = left->localPosition();
        openedRight = right->localPosition();
    });
    for (int i = 0; i < 60 * 3; ++i) {
        tw.Step();
        const float z = right->localPosition().z;
        // Closed is 0.5 and open is 1.5, so a value near 1 proves the door slides and does not
        // jump.
        sawHalf = sawHalf || (z > 0.9f && z < 1.1f);
    }
    EXPECT_TRUE(sawHalf);
    EXPECT_NEAR(openedLeft.z, -1.5f, 1e-5f);
    EXPECT_NEAR(openedRight.z, 1.5f, 1e-5f);
    // The doors finish closing at 1.5 + 1 + 2 + 1 = 5.5 s, which these 3 s take the test past.
    tw.StepSeconds(3);
    EXPECT_NEAR(left->localPosition().z, -0.5f, 1e-5f);
    EXPECT_NEAR(right->localPosition().z, 0.5f, 1e-5f);
    EXPECT_EQ(late->transform()->localPosition(), (Vector3{5, 5, 5}));
}

TEST(Train, NoDoorTimeStillRaisesEveryEventAndMovesNoDoor) {
    TestWorld tw;
    auto s = MakeTrain(tw, 500, {{"A", 0, 1}}, 1);
    s.train->doorAnimationTime = 0;
    DoorLog log;
    log.Listen(*s.train);
    Go(s);
    // With no door time the cycle lasts 1.5 + 1 = 2.5 s. The next stop is a full 500 m loop away,
    // so exactly four events fit.
    tw.StepSeconds(4);
    ASSERT_EQ(log.events.size(), 4u);
    EXPECT_EQ(s.train->coaches[0].rightDoor->localPosition(), (Vector3{1, 1, 0.5f}));
}

TEST(Train, WithoutTrackOrStationsItSwitchesItselfOff) {
    for (int which = 0; which < 2; ++which) {
        TestWorld tw;
        // Case 0 has a station but loses its track on the next line. Case 1 has a track but no
        // stations. Either lack alone must be enough.
        auto s = MakeTrain(tw, 500, which ? std::vector<Train::Station>{} : std::vector<Train::Station>{{"A", 0, 1}});
        if (!which) s.train->spline = Spline();
        DoorLog log;
        log.Listen(*s.train);
        Go(s);
        tw.StepSeconds(5);
        EXPECT_FALSE(s.train->enabled()) << which;
        EXPECT_TRUE(log.events.empty()) << which;
    }
}

TEST(Train, WarmUpPlacesTheCoachesAtLeastOnce) {
    // Zero and negative counts must act as at least one placement, and 3 is the ordinary case.
    for (int frames : {0, -3, 3}) {
        TestWorld tw;
        auto s = MakeTrain(tw, 500, {{"A", 0, 1}}, 1);
        s.train->warmupAlignFrames = frames;
        Go(s);
        tw.Step();
        // Moved away after the start: the next warm-up placement puts it back.
        s.models[0]->SetPosition({100, 100, 100});
        tw.Step();
        // A coach standing at a stop is otherwise left alone, so only the warm-up can have brought
        // it back. Height is enough to tell, as it was put at 100.
        EXPECT_LT(s.models[0]->position().y, 50) << frames;
    }
}

}  // namespace
}  // namespace kd
