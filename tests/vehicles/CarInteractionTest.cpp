// Entering and leaving vehicles: which vehicle is offered, the entry in its three frames, the
// exit spot search and the distance culling of far vehicles.
#include <gtest/gtest.h>

#include "camera/VehicleCameraControl.h"
#include "core/PlayerFollow.h"
#include "platform/audio/AudioSource.h"
#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "player/PlayerMovement.h"
#include "support/TestVehicles.h"
#include "support/TestWorld.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/DriverHands.h"
#include "vehicles/FuelGauge.h"
#include "vehicles/PoliceCarControl.h"
#include "vehicles/RickshawJob.h"
#include "vehicles/TwoWheelControl.h"
#include "vehicles/VehicleAIDriver.h"
#include "vehicles/VehicleWaterState.h"
#include "vehicles/VortenaCarController.h"

namespace kd {
namespace {

// Remembers the frames that ran a physics step.
struct StepProbe : Component {
    std::vector<int> frames;
    void FixedUpdate() override { frames.push_back(Time::frameCount()); }
};

// Stand-ins for what a vehicle (or the HUD, or the driver avatar) may carry; each writes down
// what the interaction tells it.
using Log = std::vector<std::string>;
struct Logged : Component {
    Log* log = nullptr;
    void Note(const std::string& s) const {
        if (log) log->push_back(s);
    }
};
struct FakeFuelBar : Logged, FuelGauge {
    std::vector<int> shownFrames;
    bool SetupAndShow(GameObject*) override {
        shownFrames.push_back(Time::frameCount());
        return true;
    }
    void Hide() override { Note("fuel bar hidden"); }
};
struct NoEntry : Component, VehicleWaterState {
    bool CanPlayerEnter() const override { return false; }
    void OnPlayerExited() override {}
};
struct FakeWater : Logged, VehicleWaterState {
    bool CanPlayerEnter() const override { return true; }
    void OnPlayerExited() override { Note("water: exited"); }
};
struct FakeAI : Logged, VehicleAIDriver {
    void StripAI() override { Note("ai stripped"); }
};
struct FakePolice : Logged, PoliceCarControl {
    void EnterPlayerMode() override { Note("police: player"); }
    void BackToAI(bool rearm, Transform*) override { Note(rearm ? "police: chase" : "police: ai"); }
};
struct FakeJob : Logged, RickshawJob {
    bool IsIdle() const override { return true; }
    void OnPlayerEnter() override { Note("job: enter"); }
    void OnPlayerExit() override { Note("job: exit"); }
};
struct FakeBike : Logged, TwoWheelControl {
    void SetPlayerControl(bool on) override { Note(on ? "bike: on" : "bike: off"); }
};
struct FakeHands : Logged, DriverHands {
    void OnEnterVehicle(GameObject* v) override { Note("hands on " + v->name()); }
    void OnExitVehicle() override { Note("hands off"); }
};
struct FakeOwnCamera : Logged, VehicleCameraControl {
    void EnableCamera(TouchField*) override { Note("camera on"); }
    void DisableCamera() override { Note("camera off"); }
    void CyclePreset() override { Note("camera preset"); }
};

struct Interaction : ::testing::Test {
    test::TestWorld tw;
    GameObject* player = nullptr;
    CarInteraction* ci = nullptr;
    GameObject* enterButton = nullptr;

    void SetUp() override {
        Engine::AddSystem(std::make_shared<InputSystem>());
        GameObject* g = tw.Make("Ground");
        g->transform()->SetPosition({0, -0.5f, 0});
        g->AddComponent<BoxCollider>()->SetSize({600, 1, 600});
        player = tw.Make("Player");
        player->SetTag("Player");
        auto* cap = player->AddComponent<CapsuleCollider>();
        cap->SetRadius(0.35f);
        cap->SetHeight(1.8f);
        cap->SetCenter({0, 0.9f, 0});
        GameObject* obj = tw.Make("CarInteraction");
        obj->SetActive(false);
        ci = obj->AddComponent<CarInteraction>();
        ci->player1 = player;
        enterButton = tw.Make("EnterButton");
        ci->mobileEnterButton = enterButton;
    }
    void Begin() {
        ci->gameObject()->SetActive(true);
        tw.Step();
    }
    // A bare vehicle: just an object at a place (enough for the search and the culling).
    GameObject* Marker(const std::string& name, Vector3 at) {
        GameObject* g = tw.Make(name);
        g->transform()->SetPosition(at);
        return g;
    }
    // A car standing on its body collider, with a controller, seat and exit points.
    GameObject* Car(Vector3 at, float yaw = 0, bool body = true) {
        test::TestCar c;
        c.at = at + Vector3{0, 0.5f, 0};
        c.yaw = yaw;
        c.mass = body ? 1000.0f : 0.0f;
        c.seats = true;
        c.controllerOn = false;
        return test::MakeTestCar(tw, c)->gameObject();
    }
    GameObject* Wall(Vector3 center, Vector3 size) {
        GameObject* w = tw.Make("Wall");
        w->SetLayer(LayerMask::Building);
        w->transform()->SetPosition(center);
        w->AddComponent<BoxCollider>()->SetSize(size);
        return w;
    }
    void PressE() {
        VirtualInput::SetButton("EKey", true);
        tw.Step();
        VirtualInput::SetButton("EKey", false);
    }
};

TEST_F(Interaction, OnlyAVehicleStrictlyUnderFiveMetresIsOffered) {
    struct Case {
        float d;
        bool offered;
    } cases[] = {{5.0f, false}, {4.999f, true}};
    for (const Case& c : cases) {
        GameObject* car = Marker("Car", {c.d, 0, 0});
        ci->enterableCars = {car};
        if (!ci->gameObject()->activeSelf()) Begin();
        tw.Step();
        // The search itself keeps a car at exactly the range; the button and the press need less.
        EXPECT_EQ(ci->GetNearestEnterableCar(), car) << c.d;
        EXPECT_EQ(enterButton->activeSelf(), c.offered) << c.d;
        PressE();
        EXPECT_EQ(ci->playerInCar, c.offered) << c.d;
        if (ci->playerInCar) ci->ExitCar();
        player->transform()->SetPosition({0, 0, 0});
        ci->enterableCars.clear();
        Destroy(car);
        tw.Step();
    }
    // Beyond the range the search gives nothing.
    ci->enterableCars = {Marker("Far", {5.01f, 0, 0})};
    EXPECT_EQ(ci->GetNearestEnterableCar(), nullptr);
}

TEST_F(Interaction, OnATieTheEarlierEntryWinsAndAllCarsComeFirst) {
    Begin();
    GameObject* scene = Marker("SceneCar", {3, 0, 0});
    GameObject* traffic = Marker("TrafficCar", {-3, 0, 0});
    GameObject* first = Marker("First", {0, 0, 3});
    ci->enterableCars = {scene};
    ci->allCars = {traffic};
    EXPECT_EQ(ci->GetNearestEnterableCar(), traffic);
    ci->allCars = {first, traffic};
    EXPECT_EQ(ci->GetNearestEnterableCar(), first);
    // A switched-off vehicle and one whose water forbids entry are passed over.
    first->SetActive(false);
    traffic->AddComponent<NoEntry>();
    EXPECT_EQ(ci->GetNearestEnterableCar(), scene);
    // Lists: no duplicates, no nulls; removal of what is there.
    ci->AddCarToList(traffic);
    ci->AddCarToList(nullptr);
    EXPECT_EQ(ci->allCars.size(), 2u);
    ci->RemoveCarFromList(first);
    ci->RemoveCarFromList(scene);
    ASSERT_EQ(ci->allCars.size(), 1u);
    EXPECT_EQ(ci->allCars[0].get(), traffic);
}

TEST_F(Interaction, EntryRunsInThreeStepsAndLeavingPutsThePlayerBeside) {
    GameObject* avatar = tw.Make("Avatar");
    avatar->SetActive(false);
    ci->player2 = avatar;
    GameObject* pivot = tw.Make("Pivot");
    ci->cameraPivot = pivot->transform();
    GameObject* car = Car({3, 0, 0});
    ci->enterableCars = {car};
    auto* probe = tw.Make("Probe")->AddComponent<StepProbe>();
    auto* fuelBar = tw.Make("FuelBar")->AddComponent<FakeFuelBar>();
    ci->fuelBar = fuelBar->gameObject();
    const std::vector<int>& fuelBarFrames = fuelBar->shownFrames;
    Begin();
    // Another listener that the last step of the entry switches off.
    auto* stray = tw.Make("Stray")->AddComponent<AudioListener>();
    tw.Step(3);

    PressE();
    int pressFrame = Time::frameCount();
    auto* ctl = car->GetComponent<VortenaCarController>();
    // Step 1, at once.
    EXPECT_TRUE(ci->playerInCar);
    EXPECT_EQ(ci->currentCar.get(), car);
    EXPECT_FALSE(player->activeSelf());
    EXPECT_EQ(player->transform()->parent(), car->transform());
    EXPECT_EQ(pivot->transform()->parent(), car->transform());
    EXPECT_TRUE(avatar->activeSelf());
    EXPECT_LT(Vector3::Distance(avatar->transform()->position(), car->transform()->Find("DriverSeat")->position()),
              1e-4f);
    EXPECT_EQ(VortenaCarController::ActiveController.get(), nullptr);
    EXPECT_FALSE(ctl->enabled());
    EXPECT_TRUE(fuelBarFrames.empty());

    // Step 2, after the next physics step; step 3 on the frame after that.
    int controlFrame = -1;
    for (int i = 0; i < 5 && controlFrame < 0; ++i) {
        tw.Step();
        if (VortenaCarController::ActiveController.get() == ctl) controlFrame = Time::frameCount();
        if (controlFrame < 0) {
            EXPECT_TRUE(stray->enabled());
        }
    }
    int firstStep = -1;
    for (int f : probe->frames)
        if (f > pressFrame) {
            firstStep = f;
            break;
        }
    ASSERT_GT(controlFrame, 0);
    EXPECT_EQ(controlFrame, firstStep);
    EXPECT_TRUE(ctl->enabled());
    EXPECT_TRUE(ctl->isPlayerControlled);
    EXPECT_EQ(fuelBarFrames, std::vector<int>{controlFrame});
    EXPECT_TRUE(stray->enabled());
    tw.Step();
    EXPECT_FALSE(stray->enabled());

    // Leaving: the player stands at the free exit point beside the car.
    tw.Step(10);
    PressE();
    EXPECT_FALSE(ci->playerInCar);
    EXPECT_EQ(ci->currentCar.get(), nullptr);
    EXPECT_TRUE(player->activeSelf());
    EXPECT_EQ(player->transform()->parent(), nullptr);
    EXPECT_EQ(pivot->transform()->parent(), nullptr);
    EXPECT_FALSE(avatar->activeSelf());
    EXPECT_FALSE(ctl->enabled());
    EXPECT_EQ(VortenaCarController::ActiveController.get(), nullptr);
    Vector3 exit = car->transform()->Find("ExitPoint")->position();
    Vector3 at = player->transform()->position();
    EXPECT_NEAR(at.x, exit.x, 1e-3f);
    EXPECT_NEAR(at.z, exit.z, 1e-3f);
    EXPECT_NEAR(at.y, 0.03f, 0.02f);  // on the ground, lifted a little
}

TEST_F(Interaction, LeavingDuringTheEntryGivesNoControlAndTheDeadCannotEnter) {
    GameObject* car = Car({3, 0, 0});
    ci->enterableCars = {car};
    auto* fuelBar = tw.Make("FuelBar")->AddComponent<FakeFuelBar>();
    ci->fuelBar = fuelBar->gameObject();
    // The player's body, switched off so that only its death state counts here.
    GameObject* body = tw.Make("Body");
    body->SetActive(false);
    auto* movement = body->AddComponent<PlayerMovement>();
    Begin();
    ci->player1Movement = movement;
    PressE();
    ASSERT_TRUE(ci->playerInCar);
    ci->ExitCar();  // before the physics step (a vehicle exploding, say)
    tw.Step(5);
    EXPECT_FALSE(ci->playerInCar);
    EXPECT_EQ(VortenaCarController::ActiveController.get(), nullptr);
    EXPECT_FALSE(car->GetComponent<VortenaCarController>()->enabled());
    EXPECT_TRUE(fuelBar->shownFrames.empty());
    EXPECT_TRUE(player->activeSelf());

    movement->isDead = true;
    PressE();
    tw.Step(3);
    EXPECT_FALSE(ci->playerInCar);
    movement->isDead = false;
    PressE();
    EXPECT_TRUE(ci->playerInCar);
}

TEST_F(Interaction, TellsWhatTheVehicleCarriesAndTheMapFollower) {
    Log log;
    GameObject* avatar = tw.Make("Avatar");
    avatar->SetActive(false);
    ci->player2 = avatar;
    tw.Make("Hands", avatar->transform())->AddComponent<FakeHands>()->log = &log;
    auto* follow = tw.Make("MapFollower")->AddComponent<PlayerFollow>();
    GameObject* car = Car({3, 0, 0});
    for (Logged* l : std::initializer_list<Logged*>{car->AddComponent<FakeWater>(), car->AddComponent<FakePolice>(),
                                                    car->AddComponent<FakeBike>()})
        l->log = &log;
    tw.Make("Navigator", car->transform())->AddComponent<FakeAI>()->log = &log;
    tw.Make("Job", car->transform())->AddComponent<FakeJob>()->log = &log;
    tw.Make("OwnCamera", car->transform())->AddComponent<FakeOwnCamera>()->log = &log;
    GameObject* jobButton = tw.Make("AutoMissionButton");
    ci->autoMissionButton = jobButton;
    ci->enterableCars = {car};
    Begin();
    EXPECT_EQ(ci->mapFollower.get(), follow);  // found in the scene
    log.clear();

    PressE();
    // The follower is told at once and jumps to the vehicle on its next update.
    EXPECT_EQ(follow->currentVehicle.get(), car->transform());
    tw.Step(3);
    EXPECT_EQ(follow->transform()->position(), car->transform()->position() + follow->inVehicleOffset);
    EXPECT_TRUE(jobButton->activeSelf());  // an idle job offers its button
    ci->OnCameraSwitchButtonPressed();
    ci->ExitCar();
    EXPECT_EQ(follow->currentVehicle.get(), nullptr);
    EXPECT_FALSE(jobButton->activeSelf());
    const std::string hands = "hands on " + car->name();
    EXPECT_EQ(log, (Log{"ai stripped", "police: player", "police: player", hands, "bike: on", "job: enter", "camera on",
                        "camera preset", "camera off", "bike: off", "hands off", "police: ai", "job: exit",
                        "water: exited"}));
}

TEST_F(Interaction, ExitSpotSearch) {
    // The walls stand in the car's way for the search, not for its body.
    Physics::IgnoreLayerCollision(LayerMask::Car, LayerMask::Building, true);
    player->transform()->SetPosition({0, 0, 8});
    Begin();
    // The car faces +x: its right is -z. It stands still (no body) so that every ground ray
    // meets the same floor.
    GameObject* car = Car({0, 0, 0}, 90, false);
    Transform* t = car->transform();
    auto search = [&](Vector3& p, Quaternion& q) {
        return ci->TryFindSafeExitPose(t, t->Find("ExitPoint"), t->Find("ExitPointLeft"), t->Find("ExitPointRight"),
                                       t->Find("ExitPointRear"), p, q);
    };
    tw.Step(2);
    Vector3 base = t->Find("ExitPoint")->position();

    // A wall 0.3 m off the driver's door (the body ends at x = 0.9 in the car's frame, the wall
    // runs from x = 1.2 to 6.5): every exit child on that side, the side and front-back
    // candidates and both rings are either in the wall or in the car's own body. The only free
    // spot is the left exit child, 2.9 m from the base, on the far side of the body.
    GameObject* wall = Wall(t->TransformPoint({3.85f, 0, 0}), {5.3f, 3, 20});
    wall->transform()->SetRotation(t->rotation());
    GameObject* rear = Wall(t->TransformPoint({0, 0, -3.5f}), {3, 3, 2});
    rear->transform()->SetRotation(t->rotation());
    tw.Step();
    Vector3 p;
    Quaternion q;
    ASSERT_TRUE(search(p, q));
    Vector3 local = t->InverseTransformPoint(p);
    Vector3 flat = p - base;
    flat.y = 0;
    EXPECT_NEAR(flat.magnitude(), 2.9f, 1e-3f);
    // Outside the body's bounds with the whole test capsule (radius 0.4).
    EXPECT_LT(local.x, -0.9f - 0.4f);
    EXPECT_GE(p.y, 0.0f);
    EXPECT_LT(p.y, 0.1f);
    EXPECT_TRUE(ci->IsCapsuleFree(p, 0.4f, 1.8f));
    // A spot inside the body, clear of the wall, is not free: the car's own body blocks.
    EXPECT_FALSE(ci->IsCapsuleFree(t->TransformPoint({0.7f, -0.45f, 0}), 0.15f, 1.8f));
    EXPECT_FALSE(car->GetComponent<BoxCollider>()->bounds().Contains(p + Vector3::up() * 0.5f));
    EXPECT_NEAR(Quaternion::Angle(q, Quaternion::Euler(0, 90, 0)), 0, 0.1f);

    // Everything blocked: not found; leaving puts the player 1.2 m to the right and 0.1 m up.
    Wall(t->position(), {14, 3, 14});
    tw.Step();
    EXPECT_FALSE(search(p, q));
    EXPECT_LT(Vector3::Distance(p, base), 1e-4f);
    ci->enterableCars = {car};
    player->transform()->SetPosition(t->position() + Vector3{0, -0.5f, 2});
    PressE();
    ASSERT_TRUE(ci->playerInCar);
    tw.Step(3);
    ci->ExitCar();
    Vector3 fallback = t->position() + t->right() * 1.2f + Vector3::up() * 0.1f;
    EXPECT_LT(Vector3::Distance(player->transform()->position(), fallback), 1e-3f);
    EXPECT_NEAR(player->transform()->eulerAngles().y, t->eulerAngles().y, 0.1f);
    // With cancelExitIfNoSpace the player stays in.
    player->transform()->SetPosition(t->position() + Vector3{0, -0.5f, 2});
    PressE();
    ASSERT_TRUE(ci->playerInCar);
    ci->cancelExitIfNoSpace = true;
    ci->ExitCar();
    EXPECT_TRUE(ci->playerInCar);
    EXPECT_FALSE(player->activeSelf());
    Physics::IgnoreLayerCollision(LayerMask::Car, LayerMask::Building, false);
}

// Records what a vehicle's components see when it is switched on.
struct SwitchProbe : Component {
    std::vector<std::string>* log = nullptr;
    void OnEnable() override {
        if (!log) return;
        auto* rb = GetComponent<Rigidbody>();
        log->push_back(std::string("on:") + (rb && rb->isKinematic() ? "kinematic" : "dynamic"));
    }
};

TEST_F(Interaction, FarVehiclesAreSwitchedOffAndNearOnesBackOn) {
    std::vector<std::string> log;
    GameObject* car = tw.Make("Far");
    car->transform()->SetPosition({230, 0.5f, 0});
    car->AddComponent<BoxCollider>()->SetSize({1.8f, 1, 4});
    car->AddComponent<Rigidbody>();
    car->AddComponent<SwitchProbe>();
    ci->enterableCars = {car};
    ci->allCars = {car};  // in both lists: handled once
    tw.Make("OwnCamera", car->transform())->AddComponent<FakeOwnCamera>()->log = &log;
    Begin();  // the first pass runs on the first frame
    EXPECT_TRUE(car->activeSelf());
    car->GetComponent<SwitchProbe>()->log = &log;
    car->transform()->SetPosition({251, 0.5f, 0});
    tw.StepSeconds(0.3f);
    EXPECT_TRUE(car->activeSelf());  // no pass yet
    tw.StepSeconds(0.3f);
    EXPECT_FALSE(car->activeSelf());
    EXPECT_TRUE(car->GetComponent<Rigidbody>()->isKinematic());
    EXPECT_EQ(log, std::vector<std::string>{"camera off"});
    log.clear();
    car->transform()->SetPosition({230, 0.5f, 0});
    tw.StepSeconds(1.1f);
    EXPECT_FALSE(car->activeSelf());  // between the two distances nothing changes
    car->transform()->SetPosition({219, 0.5f, 0});
    tw.StepSeconds(0.6f);
    EXPECT_TRUE(car->activeSelf());
    // Its components wake while the body is still parked; then the body and camera follow.
    EXPECT_EQ(log, (std::vector<std::string>{"on:kinematic", "camera off"}));
    EXPECT_FALSE(car->GetComponent<Rigidbody>()->isKinematic());
    EXPECT_TRUE(car->GetComponent<Rigidbody>()->useGravity());
}

// A pooled traffic car leaves the list when it is switched off.
struct PoolReturn : Component {
    void OnDisable() override {
        if (CarInteraction* c = CarInteraction::Instance.get()) c->RemoveCarFromList(gameObject());
    }
};

TEST_F(Interaction, ACulledTrafficCarLeavesTheListAndTheNextWaitsAPass) {
    GameObject* traffic = Marker("Traffic", {300, 0, 0});
    traffic->AddComponent<PoolReturn>();
    GameObject* next = Marker("Next", {300, 0, 10});
    ci->allCars = {traffic, next};
    ci->disableCarDistance = 200;
    ci->enableCarDistance = 210;  // above the switch-off distance: becomes 199
    Begin();
    EXPECT_FLOAT_EQ(ci->enableCarDistance, 199.0f);
    EXPECT_FALSE(traffic->activeSelf());
    ASSERT_EQ(ci->allCars.size(), 1u);
    EXPECT_TRUE(next->activeSelf());  // moved up into the examined place
    tw.StepSeconds(0.55f);
    EXPECT_FALSE(next->activeSelf());
}

}  // namespace
}  // namespace kd
