// Riding a train and its seats: boarding when the doors close, F only while they are open, the
// ride across coach triggers, walking in a moving coach, and sitting and standing.
#include <gtest/gtest.h>

#include "metro/MetroFixture.h"
#include "metro/PlayerSeat.h"
#include "metro/PlayerTrainController.h"
#include "metro/SeatSpot.h"
#include "metro/SeatUI.h"
#include "metro/TrainCoachTrigger.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/audio/AudioSource.h"
#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"

namespace kd {
namespace {

using test::Go;
using test::MakeTrain;
using test::TestWorld;

// Coaches of the train get a floor, walls along both sides and a "TrainCoach" trigger; the player
// is a capsule with the ride and the seat.
struct RideWorld {
    TestWorld tw{1, 0.02f};
    test::TrainScene s;
    GameObject* player = nullptr;
    PlayerTrainController* ride = nullptr;
    Rigidbody* rb = nullptr;

    explicit RideWorld(float length = 2000, float stop = 1000, bool dynamic = false, float spacing = 13) {
        Engine::AddSystem(std::make_shared<InputSystem>());
        Engine::AddSystem(std::make_shared<AnimationSystem>());
        s = MakeTrain(tw, length, {{"A", 0, stop}, {"B", 0.5f, stop}}, 2, spacing);
        for (Transform* m : s.models) {
            auto box = [&](const char* name, Vector3 at, Vector3 size) {
                GameObject* g = tw.Make(name, m);
                g->transform()->SetLocalPosition(at);
                g->SetLayer(LayerMask::Ground);
                g->AddComponent<BoxCollider>()->SetSize(size);
            };
            box("Floor", {0, -0.15f, 0}, {4, 0.3f, 12});
            box("WallL", {-2, 1.3f, 0}, {0.1f, 2.6f, 12});
            box("WallR", {2, 1.3f, 0}, {0.1f, 2.6f, 12});
            box("EndF", {0, 1.3f, 6}, {4, 2.6f, 0.1f});
            box("EndB", {0, 1.3f, -6}, {4, 2.6f, 0.1f});
            GameObject* trig = tw.Make("CoachTrigger", m);
            trig->transform()->SetLocalPosition({0, 1.2f, 0});
            trig->SetTag("TrainCoach");
            auto* b = trig->AddComponent<BoxCollider>();
            b->SetSize({3.8f, 2.3f, 12.4f});  // the ends reach a little into the next coach
            b->SetIsTrigger(true);
            trig->AddComponent<TrainCoachTrigger>()->mainTrainScript = s.train;
        }
        player = tw.Make("Player");
        player->SetTag("Player");
        player->SetLayer(LayerMask::Player);
        rb = player->AddComponent<Rigidbody>();
        rb->SetIsKinematic(!dynamic);
        rb->SetConstraints(kFreezeRotation);
        auto* cap = player->AddComponent<CapsuleCollider>();
        cap->SetRadius(0.3f);
        cap->SetHeight(1.8f);
        cap->SetCenter({0, 0.9f, 0});
        player->transform()->SetPosition({0, -50, 0});
        ride = player->AddComponent<PlayerTrainController>();
        Go(s);
        tw.Step(3);
    }
    // Puts the player at a point of coach k's floor (local coordinates).
    void StandIn(int k, Vector3 local) {
        player->transform()->SetPosition(s.models[static_cast<size_t>(k)]->TransformPoint(local));
        tw.Step(2);
    }
    void TapF() {
        InputState::SetKey(KeyCode::F, true);
        tw.Step();
        InputState::SetKey(KeyCode::F, false);
        tw.Step();
    }
};

TEST(Riding, InsideWhenTheDoorsCloseRidesAlongAndFLeavesOnlyWhileOpen) {
    RideWorld w(2000, 3);
    w.StandIn(0, {0, 0.05f, 0});
    EXPECT_TRUE(w.ride->isInTrainArea);
    EXPECT_EQ(w.ride->currentTrain.get(), w.s.train);
    w.tw.StepSeconds(3);  // doors open at 2.5 s
    ASSERT_TRUE(w.ride->canLeaveTrain);
    EXPECT_EQ(w.player->transform()->parent(), nullptr) << "not carried before the doors close";
    for (int i = 0; i < 50 * 5 && !w.player->transform()->parent(); ++i) w.tw.Step();
    ASSERT_EQ(w.player->transform()->parent(), w.s.models[0]);
    EXPECT_FALSE(w.ride->canLeaveTrain);
    EXPECT_EQ(w.ride->RidingCoachIndex(), 0);
    // Carried along: the train runs and the player keeps its place in the coach.
    w.tw.StepSeconds(20);
    EXPECT_GT(w.s.train->currentSpeed, 10);
    const Vector3 local = w.s.models[0]->InverseTransformPoint(w.player->transform()->position());
    EXPECT_NEAR(local.x, 0, 0.05f);
    EXPECT_NEAR(local.z, 0, 0.05f);
    // F while the doors are shut: nothing.
    w.TapF();
    EXPECT_EQ(w.player->transform()->parent(), w.s.models[0]);
    // At the next station, once open, F lets go.
    for (int i = 0; i < 50 * 200 && !w.ride->canLeaveTrain; ++i) w.tw.Step();
    ASSERT_TRUE(w.ride->canLeaveTrain);
    w.TapF();
    EXPECT_EQ(w.player->transform()->parent(), nullptr);
}

// The coach going (a scene unloading, say) takes its rider along: the ride's end does not pull
// the player out of the tree being destroyed, which would leave it behind half torn down.
TEST(Riding, ARiderGoesWithItsCoachWhenTheCoachIsDestroyed) {
    RideWorld w(2000, 3);
    auto* voice = w.player->AddComponent<AudioSource>();
    w.StandIn(0, {0, 0.05f, 0});
    for (int i = 0; i < 50 * 8 && !w.player->transform()->parent(); ++i) w.tw.Step();
    ASSERT_EQ(w.player->transform()->parent(), w.s.models[0]);
    Ref<GameObject> player(w.player);
    Destroy(w.s.models[0]->gameObject());
    w.tw.Step();
    EXPECT_FALSE(player);
    const auto& sources = AudioSource::All();
    EXPECT_EQ(std::find(sources.begin(), sources.end(), voice), sources.end())
        << "the player's source is still playing";
}

TEST(Riding, FBeforeTheDoorsHaveOpenedDoesNothing) {
    RideWorld w(2000, 3);
    w.StandIn(0, {0, 0.05f, 0});
    w.s.train->OnDoorsClosed.Invoke();  // riding
    ASSERT_EQ(w.player->transform()->parent(), w.s.models[0]);
    w.s.train->OnDoorsOpening.Invoke();  // opening, not yet open
    w.TapF();
    EXPECT_EQ(w.player->transform()->parent(), w.s.models[0]);
    InputState::SetGamepadConnected(0, true);
    w.s.train->OnDoorsOpened.Invoke();
    InputState::SetGamepadButton(0, GamepadButton::West, true);
    w.tw.Step();
    InputState::SetGamepadButton(0, GamepadButton::West, false);
    w.tw.Step();
    EXPECT_EQ(w.player->transform()->parent(), nullptr);
}

TEST(Riding, TheRideGoesOnIntoTheNextCoachAndEndsOutsideBoth) {
    RideWorld w(2000, 1000, false, 12);
    // Between the two coaches, in both triggers, riding coach 0.
    w.StandIn(0, {0, 0.05f, -6.0f});
    w.s.train->OnDoorsClosed.Invoke();
    ASSERT_EQ(w.player->transform()->parent(), w.s.models[0]);
    // Into coach 1 only: still riding, now carried by coach 1.
    w.StandIn(1, {0, 0.05f, 0});
    EXPECT_TRUE(w.ride->isInTrainArea);
    EXPECT_EQ(w.player->transform()->parent(), w.s.models[1]);
    EXPECT_EQ(w.ride->RidingCoachIndex(), 1);
    // Out of every coach: the ride is over.
    w.player->transform()->SetParent(w.player->transform()->parent(), true);
    w.player->transform()->SetPosition({0, -50, 0});
    w.tw.Step(2);
    EXPECT_EQ(w.player->transform()->parent(), nullptr);
    EXPECT_FALSE(w.ride->isInTrainArea);
    EXPECT_EQ(w.ride->currentTrain.get(), nullptr);
}

TEST(Riding, WalkingInACoachAtFullSpeedStaysOnItsFloor) {
    RideWorld w(3000, 1, true);
    w.StandIn(0, {0, 0.2f, -4});
    w.s.train->OnDoorsClosed.Invoke();
    ASSERT_EQ(w.player->transform()->parent(), w.s.models[0]);
    // Up to speed first (15 s), carried.
    for (int i = 0; i < 50 * 40 && w.s.train->currentSpeed < 29.9f; ++i) w.tw.Step();
    ASSERT_GT(w.s.train->currentSpeed, 29.9f);
    float lowest = 10, highest = -10;
    Vector3 local;
    // Two seconds walking forward at 1.5 m/s relative to the coach, then back.
    for (int i = 0; i < 200; ++i) {
        Transform* m = w.s.models[0];
        const float dir = i < 100 ? 1.0f : -1.0f;
        Vector3 v = m->forward() * (1.5f * dir);
        v.y = w.rb->velocity().y;
        w.rb->SetVelocity(v);
        w.tw.Step();
        local = m->InverseTransformPoint(w.player->transform()->position());
        if (i > 10) {
            lowest = std::min(lowest, local.y);
            highest = std::max(highest, local.y);
        }
    }
    EXPECT_EQ(w.player->transform()->parent(), w.s.models[0]);
    EXPECT_GT(lowest, -0.05f) << "fell through the floor";
    EXPECT_LT(highest, 0.1f) << "bounced off the floor";
    EXPECT_NEAR(local.x, 0, 0.3f);
    EXPECT_NEAR(local.z, -4, 0.6f);
}

// A seat under coach 0 (or free-standing), and the seat buttons.
struct SeatWorld : RideWorld {
    SeatSpot* spot = nullptr;
    SeatUI* ui = nullptr;
    PlayerSeat* seat = nullptr;
    Component* walking = nullptr;
    GameObject* sitBtn = nullptr;
    GameObject* standBtn = nullptr;

    explicit SeatWorld(bool inCoach = true, AnimatorControllerPtr controller = nullptr) : RideWorld(2000, 1000) {
        GameObject* s = tw.Make("Seat", inCoach ? this->s.models[0] : nullptr);
        s->transform()->SetLocalPosition(inCoach ? Vector3{-1.5f, 0, 3} : Vector3{50, 0, 50});
        auto* box = s->AddComponent<BoxCollider>();
        box->SetSize({2, 2, 2});
        box->SetCenter({0, 1, 0});
        spot = s->AddComponent<SeatSpot>();
        GameObject* sit = tw.Make("SitPoint", s->transform());
        sit->transform()->SetLocalPosition({0, 0.1f, 0});
        spot->sitPoint = sit->transform();
        GameObject* canvas = tw.Make("SeatButtons");
        sitBtn = tw.Make("SitButton", canvas->transform());
        standBtn = tw.Make("StandButton", canvas->transform());
        canvas->SetActive(false);
        ui = canvas->AddComponent<SeatUI>();
        ui->sitButton = sitBtn;
        ui->standButton = standBtn;
        canvas->SetActive(true);
        player->SetActive(false);
        if (controller) player->AddComponent<Animator>()->runtimeAnimatorController = controller;
        seat = player->AddComponent<PlayerSeat>();
        seat->ui = ui;
        walking = player->AddComponent<SeatSpot>();  // any behaviour stands in for the walking
        seat->disableWhileSeated.emplace_back(walking);
        player->SetActive(true);
        rb->SetIsKinematic(false);
        rb->SetUseGravity(false);
    }
    void StandAtSeat() {
        player->transform()->SetPosition(spot->transform()->TransformPoint({0.8f, 0.05f, 0}));
        tw.Step(3);
    }
    void PressX() {
        InputState::SetKey(KeyCode::X, true);
        tw.Step();
        InputState::SetKey(KeyCode::X, false);
        tw.Step();
    }
};

TEST(Seats, WithoutAnAnimatorSittingAndStandingCompleteAtOnce) {
    SeatWorld w;
    EXPECT_FALSE(w.sitBtn->activeSelf());
    w.StandAtSeat();
    EXPECT_TRUE(w.sitBtn->activeSelf());
    EXPECT_FALSE(w.standBtn->activeSelf());
    w.PressX();
    EXPECT_TRUE(w.seat->seated);
    EXPECT_TRUE(w.standBtn->activeSelf());
    EXPECT_FALSE(w.sitBtn->activeSelf());
    EXPECT_TRUE(w.rb->isKinematic());
    EXPECT_FALSE(w.walking->enabled());
    EXPECT_LT(Vector3::Distance(w.player->transform()->position(), w.spot->sitPoint->position()), 1e-4f);
    w.PressX();
    EXPECT_FALSE(w.seat->seated);
    EXPECT_FALSE(w.rb->isKinematic());
    EXPECT_TRUE(w.walking->enabled());
    EXPECT_EQ(w.seat->nearby.get(), w.spot);
    EXPECT_TRUE(w.sitBtn->activeSelf()) << "the Sit button shows again at once";
}

TEST(Seats, StandingUpInACoachLeavesThePlayerInThatCoach) {
    // Sat down at an open door (no parent): after standing the coach carries the player.
    SeatWorld w;
    w.StandAtSeat();
    ASSERT_EQ(w.player->transform()->parent(), nullptr);
    w.ui->OnSitPressed();
    ASSERT_TRUE(w.seat->seated);
    w.ui->OnStandPressed();
    EXPECT_EQ(w.player->transform()->parent(), w.s.models[0]);
    // A seat outside any coach gives back the parent the player had.
    SeatWorld out(false);
    out.StandAtSeat();
    out.ui->OnSitPressed();
    out.ui->OnStandPressed();
    EXPECT_EQ(out.player->transform()->parent(), nullptr);
}

TEST(Seats, FAtAnOpenDoorKeepsASeatedPlayerPinnedUntilStanding) {
    SeatWorld w;
    w.StandAtSeat();
    w.ui->OnSitPressed();
    w.s.train->OnDoorsOpened.Invoke();
    w.TapF();
    EXPECT_EQ(w.player->transform()->parent(), nullptr) << "F lets go of the seat point";
    w.tw.Step(3);
    EXPECT_LT(Vector3::Distance(w.player->transform()->position(), w.spot->sitPoint->position()), 1e-4f);
    w.ui->OnStandPressed();
    EXPECT_EQ(w.player->transform()->parent(), w.s.models[0]);
}

TEST(Seats, AnAnimatorStateThatNeverComesEndsTheWaitAfterSixSeconds) {
    auto c = std::make_shared<AnimatorController>("Seat");
    c->AddTrigger("Sit");
    c->AddTrigger("Stand");
    auto& base = c->AddLayer("Base Layer");
    base.AddState("Idle", 1, true);
    base.AddState("Sit", 1, false);
    base.AddState("Stand", 1, false);
    base.defaultState = "Idle";
    base.AddAnyStateTransition("Sit").When(AnimatorConditionMode::If, "Sit").Fixed(0.1f).ToSelf(false);
    base.AddAnyStateTransition("Stand").When(AnimatorConditionMode::If, "Stand").Fixed(0.1f).ToSelf(false);
    {
        // With the state there: seated once it has nearly played (1 s and the blend).
        SeatWorld w(true, c);
        w.StandAtSeat();
        w.ui->OnSitPressed();
        EXPECT_TRUE(w.seat->waitingSitEnd);
        EXPECT_EQ(std::string(w.ui->Shown()), "none");
        w.tw.StepSeconds(0.6f);
        EXPECT_FALSE(w.seat->seated);
        w.tw.StepSeconds(1.0f);
        EXPECT_TRUE(w.seat->seated);
        EXPECT_EQ(std::string(w.ui->Shown()), "stand");
    }
    {
        SeatWorld w(true, c);
        w.seat->sitTrigger = "NoSuchState";
        w.StandAtSeat();
        w.ui->OnSitPressed();
        w.tw.StepSeconds(5.9f);
        EXPECT_FALSE(w.seat->seated);
        EXPECT_LT(Vector3::Distance(w.player->transform()->position(), w.spot->sitPoint->position()), 1e-4f)
            << "pinned while waiting";
        w.tw.StepSeconds(0.2f);
        EXPECT_TRUE(w.seat->seated);
    }
}

}  // namespace
}  // namespace kd
