// The fuel tank, the HUD's fuel bar and warning line, and the fuel stations' buttons, paid and ad
// refuels.
#include <gtest/gtest.h>

#include <memory>

#include "ads/AdsManager.h"
#include "core/GameManager.h"
#include "core/PauseMenu.h"
#include "platform/input/InputSystem.h"
#include "platform/input/VirtualInput.h"
#include "platform/net/Network.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "support/TestWorld.h"
#include "vehicles/CarInteraction.h"
#include "vehicles/FuelBar.h"
#include "vehicles/FuelStation.h"
#include "vehicles/FuelWarningUI.h"
#include "vehicles/VehicleFuel.h"

namespace kd {
namespace {

// Checks fuel from the bare tank up to the pump. A car is built inactive, so that its capacity and
// starting share are in place before activation turns them into units of fuel. The tank tests call
// its methods directly, while the driving fixtures put that car, a hub with money and a disabled
// interaction into one world and set the driving state by hand. Fuel, money and pause changes
// reach the warning line and the station on the next step, so a step has to come between a change
// and its check.
VehicleFuel* Tank(test::TestWorld& tw, float share, float capacity = 100) {
    GameObject* car = tw.Make("Car");
    car->SetActive(false);
    auto* f = car->AddComponent<VehicleFuel>();
    f->capacity = capacity;
    f->startFuelPercent = share;
    car->SetActive(true);
    return f;
}

TEST(VehicleFuel, HundredUnitsLastHundredKilometres) {
    test::TestWorld tw;
    VehicleFuel* f = Tank(tw, 1);
    // Steps of 36 s at 100 km/h: one kilometre each.
    for (int i = 0; i < 99; ++i) f->Consume(100, 1, 36);
    // The 99 steps burn one unit each, which leaves 1 of 100. The hundredth step empties the tank,
    // and one more must not push it below zero.
    EXPECT_NEAR(f->currentFuel, 1, 1e-3f);
    EXPECT_FALSE(f->IsEmpty());
    f->Consume(100, 1, 36);
    EXPECT_TRUE(f->IsEmpty());
    f->Consume(100, 1, 36);
    EXPECT_GE(f->currentFuel, 0);
}

TEST(VehicleFuel, RevvingAgainstAWallBurnsTheIdleRate) {
    test::TestWorld tw;
    VehicleFuel* f = Tank(tw, 0.5f);
    // The 50 steps of 0.02 s burn the idle rate of 0.02 units for one second plus the distance
    // share, 1.5 / 3600 = 0.0004 units. Low speed therefore adds the idle burn to the distance
    // burn instead of replacing it.
    for (int i = 0; i < 50; ++i) f->Consume(1.5f, 1, 0.02f);  // one second below 2 km/h
    EXPECT_NEAR(50 - f->currentFuel, 0.02f + 1.5f / 3600, 1e-4f);
    float before = f->currentFuel;
    f->Consume(0, 0.05f, 1);  // no throttle: nothing
    EXPECT_EQ(f->currentFuel, before);
    // With fuel switched off the half-full tank keeps its amount, yet reports itself as full and
    // not empty, so readers of the tank need no special case.
    f->useFuel = false;
    f->Consume(100, 1, 10);
    EXPECT_EQ(f->currentFuel, before);
    EXPECT_FALSE(f->IsEmpty());
    EXPECT_EQ(f->Fuel01(), 1);
}

TEST(VehicleFuel, CreationClampsTheSettings) {
    test::TestWorld tw;
    // A capacity of 0.2 is raised to 1 and a share of 1.7 is cut to 1, so the tank starts with
    // exactly 1 unit. Being full, it refuses an ad refuel as well.
    VehicleFuel* f = Tank(tw, 1.7f, 0.2f);
    EXPECT_EQ(f->capacity, 1);
    EXPECT_EQ(f->currentFuel, 1);
    EXPECT_TRUE(f->IsFull());
    EXPECT_FALSE(f->CanAdRefuel());
}

// One purchase: the fuel and money before it, the price per unit, and the units and whole-number
// cost it should give.
struct RefuelCase {
    float current, price;
    int money;
    float expectUnits;
    int expectCost;
};

TEST(VehicleFuel, RefuelFromMoneyBuysWhatTheMoneyCoversRoundingHalvesToEven) {
    const RefuelCase cases[] = {
        {90, 2, 7, 3.5f, 7},        // 10 missing, money covers 3.5
        {97.5f, 1, 50, 2.5f, 2},    // cost 2.5 -> 2
        {96.5f, 1, 50, 3.5f, 4},    // cost 3.5 -> 4
        {99.98f, 1, 50, 0.02f, 0},  // not full within 0.01, and free
        {50, 0, 50, 0, 0},          // no price
        {50, 1, 0, 0, 0},           // no money
        {100, 1, 50, 0, 0},         // no room
    };
    for (const RefuelCase& c : cases) {
        test::TestWorld tw;
        VehicleFuel* f = Tank(tw, 1);
        f->currentFuel = c.current;
        // Starts at -1, a value no case expects, so a refused or free refuel passes only if the
        // call itself writes 0.
        int cost = -1;
        float units = f->RefuelFromMoney(c.money, c.price, cost);
        EXPECT_NEAR(units, c.expectUnits, 1e-3f) << c.current << " at " << c.price;
        EXPECT_EQ(cost, c.expectCost) << c.current << " at " << c.price;
        EXPECT_NEAR(f->currentFuel, c.current + c.expectUnits, 1e-3f);
    }
}

// The slider is attached and given its maximum while the parent is inactive, so the bar finds it
// ready when activation starts it. The bar then hides its own object, which is why the first test
// finds it inactive.
struct FuelBarTest : ::testing::Test {
    test::TestWorld tw;
    FuelBar* bar = nullptr;
    Slider* slider = nullptr;
    void SetUp() override {
        GameObject* g = tw.Make("FuelBar");
        g->SetActive(false);
        slider = tw.Make("Slider", g->transform())->AddComponent<Slider>();
        slider->SetMaxValue(100);  // as the HUD sets it up
        bar = g->AddComponent<FuelBar>();
        g->SetActive(true);
    }
};

TEST_F(FuelBarTest, HiddenAtFirstJumpsOnSetupThenEasesOnRealTime) {
    EXPECT_FALSE(bar->gameObject()->activeSelf());
    bar->Setup(50, 40);
    EXPECT_TRUE(bar->gameObject()->activeSelf());
    EXPECT_EQ(slider->maxValue(), 50);
    EXPECT_EQ(slider->value(), 40);
    // Sets only the target; the slider moves towards it in later frames.
    bar->SetFuel(20);
    Time::SetTimeScale(0);  // paused: the bar still eases
    tw.StepSeconds(1);
    // The time scale is global, so it goes back to 1 before anything else runs.
    Time::SetTimeScale(1);
    // 1 s at rate 0.25: 1 - e^-0.25 of the way; the shown value is units, not clamped to 0..1.
    EXPECT_NEAR(slider->value(), 40 - 20 * (1 - std::exp(-0.25f)), 0.05f);
    // A target above the maximum given to Setup is cut to it: 500 becomes 50.
    bar->SetFuel(500);
    EXPECT_EQ(bar->target, 50);
}

TEST_F(FuelBarTest, FirstSetFuelBeforeSetupJumps) {
    bar->SetFuel(30);
    EXPECT_EQ(slider->value(), 30);
    EXPECT_TRUE(bar->initialized);
    // Once initialized, a new amount eases. No frame has run since the call, so the slider still
    // shows 30.
    bar->SetFuel(10);
    EXPECT_EQ(slider->value(), 30);
}

TEST_F(FuelBarTest, ASecondBarRemovesItself) {
    GameObject* g = tw.Make("Second");
    tw.Make("S", g->transform())->AddComponent<Slider>();
    g->AddComponent<FuelBar>();
    tw.Step();
    // The first bar keeps the shared instance although its object is hidden at this point, so
    // being inactive does not give up the place.
    EXPECT_EQ(FuelBar::Instance.get(), bar);
}

// The driving state a station and the warning line read: an interaction that does nothing by
// itself, a hub with money and one car.
struct DrivingTest : ::testing::Test {
    test::TestWorld tw;
    CarInteraction* ci = nullptr;
    GameManager* hub = nullptr;
    GameObject* car = nullptr;
    VehicleFuel* tank = nullptr;

    void SetUp() override {
        Engine::AddSystem(std::make_shared<InputSystem>());
        PhysicsSystem::Ensure();
        ci = tw.Make("CarInteraction")->AddComponent<CarInteraction>();
        ci->SetEnabled(false);
        hub = tw.Make("GameManager")->AddComponent<GameManager>();
        // Loading and autosaving are off so that a save can neither replace the 150 set below nor
        // be written by a test.
        hub->autoLoadIfSaveExists = false;
        hub->autoSaveEnabled = false;
        hub->playerMoney = 150;
        hub->playerMoneyText = tw.Make("Money")->AddComponent<Text>();
        tank = Tank(tw, 0.3f);
        car = tank->gameObject();
        // Far from the origin, where the station stands, so each test begins with the car outside
        // the trigger.
        car->transform()->SetPosition({100, 0, 0});
        car->AddComponent<BoxCollider>()->SetSize({1.8f, 1, 4});
        // There is no ground in this world; with gravity on, the car would fall out of the
        // trigger.
        car->AddComponent<Rigidbody>()->SetUseGravity(false);
    }
    // Passing null puts the player on foot. Both fields change together, so a reader never sees a
    // driver without a car.
    void Drive(GameObject* v) {
        ci->playerInCar = v != nullptr;
        ci->currentCar = v;
    }
    // Holds the button for one step and releases it for another, so that one call is one press and
    // the next call starts from a released button.
    void Press(const char* button) {
        VirtualInput::SetButton(button, true);
        tw.Step();
        VirtualInput::SetButton(button, false);
        tw.Step();
    }
};

struct FuelWarningTest : DrivingTest {
    FuelWarningUI* ui = nullptr;
    void SetUp() override {
        DrivingTest::SetUp();
        GameObject* g = tw.Make("Warning");
        g->SetActive(false);
        ui = g->AddComponent<FuelWarningUI>();
        ui->statusText = g->AddComponent<Text>();
        g->SetActive(true);
        tw.Step();
    }
};

TEST_F(FuelWarningTest, LowFuelOnceForItsTimePerEntry) {
    Drive(car);
    tw.Step();
    EXPECT_EQ(ui->ShownText(), "Low Fuel");
    EXPECT_EQ(ui->statusText->color, ui->warningColor);
    // The line is still up after 3.4 s and gone after 3.6 s, which brackets its display time
    // without depending on the exact frame.
    tw.StepSeconds(3.4f);
    EXPECT_EQ(ui->ShownText(), "Low Fuel");
    tw.StepSeconds(0.2f);
    EXPECT_EQ(ui->ShownText(), "");
    // Refuelled above the threshold and burnt below it again: not again in this entry.
    tank->currentFuel = 60;
    tw.Step();
    tank->currentFuel = 35;
    tw.Step();
    EXPECT_EQ(ui->ShownText(), "");
    // A new entry shows it again.
    Drive(nullptr);
    // The step on foot lets the warning see the exit. Without it the car would never appear to
    // have been left, and the next Drive would not count as an entry.
    tw.Step();
    Drive(car);
    tw.Step();
    EXPECT_EQ(ui->ShownText(), "Low Fuel");
    // The entry mark is used up within the frame that sees it; if it stayed set, each later frame
    // would look like a new entry.
    EXPECT_FALSE(ui->enteredThisFrame);
}

TEST_F(FuelWarningTest, NoFuelStaysWhileEmptyAndWinsOverLowFuel) {
    // 0.005 units is not zero but already counts as empty, so the tank has a small tolerance.
    tank->currentFuel = 0.005f;
    Drive(car);
    tw.Step();
    EXPECT_EQ(ui->ShownText(), "No Fuel");
    // Longer than the time Low Fuel is shown, which proves that No Fuel has no timer and ends
    // through refuelling or leaving.
    tw.StepSeconds(5);
    EXPECT_EQ(ui->ShownText(), "No Fuel");
    tank->currentFuel = 100;
    tw.Step();
    EXPECT_EQ(ui->ShownText(), "");
    Drive(nullptr);
    tw.Step();
    EXPECT_EQ(ui->currentMsg, FuelWarningUI::MsgType::None);
}

TEST_F(FuelWarningTest, ATankThatDrainsDuringLowFuelTurnsToNoFuel) {
    Drive(car);
    tw.Step();
    tank->currentFuel = 0;
    tw.Step();
    EXPECT_EQ(ui->ShownText(), "No Fuel");
    // Runs past the point where the Low Fuel timer would have ended, so that timer must not clear
    // the message that replaced it.
    tw.StepSeconds(4);
    EXPECT_EQ(ui->ShownText(), "No Fuel");
}

// Adds a station at the origin with a trigger of 10 by 4 by 10, so the car is inside at the origin
// and well outside at x = 100. The buttons and the status text are assigned before the station is
// activated.
struct FuelStationTest : DrivingTest {
    FuelStation* station = nullptr;
    GameObject* moneyButton = nullptr;
    GameObject* adButton = nullptr;
    Text* status = nullptr;
    void SetUp() override {
        DrivingTest::SetUp();
        GameObject* s = tw.Make("FuelStation_1");
        s->SetActive(false);
        station = s->AddComponent<FuelStation>();
        moneyButton = tw.Make("FuelFillButton");
        adButton = tw.Make("AdFuelButton");
        status = tw.Make("Status")->AddComponent<Text>();
        station->fuelFillButton = moneyButton;
        station->adFuelButton = adButton;
        station->statusText = status;
        auto* zone = s->AddComponent<BoxCollider>();
        zone->SetSize({10, 4, 10});
        zone->SetIsTrigger(true);
        s->SetActive(true);
        tw.Step();
    }
    // Teleports the car and stops it so it does not drift off, then runs three steps for physics
    // to report the trigger change and the station to act on it.
    void MoveCar(Vector3 to) {
        car->transform()->SetPosition(to);
        car->GetComponent<Rigidbody>()->SetVelocity({});
        tw.Step(3);
    }
    // The car becomes the player's before it enters, so the station sees a driven vehicle arrive.
    void Inside() {
        Drive(car);
        MoveCar({0, 0, 0});
    }
    bool Money() const { return moneyButton->activeSelf(); }
    bool Ad() const { return adButton->activeSelf(); }
};

TEST_F(FuelStationTest, ButtonsFollowTheSituation) {
    struct Case {
        const char* what;
        bool paused, driving, inside;
        float fuel;
        int money;
        bool expectMoney, expectAd;
    };
    // The paid button needs the pump, room in the tank and money. The ad button needs no money,
    // and appears away from the pump once the tank is empty.
    const Case cases[] = {
        {"on foot", false, false, false, 30, 150, false, false},
        {"paused at the pump", true, true, true, 30, 150, false, false},
        {"full at the pump", false, true, true, 100, 150, false, false},
        {"at the pump with money", false, true, true, 30, 150, true, true},
        {"at the pump without money", false, true, true, 30, 0, false, true},
        {"fuel left elsewhere", false, true, false, 30, 150, false, false},
        {"empty elsewhere", false, true, false, 0, 150, false, true},
    };
    for (const Case& c : cases) {
        // Moves the car out and puts the player on foot first, so a case does not inherit the
        // trigger state of the one before.
        MoveCar({100, 0, 0});
        Drive(nullptr);
        tw.Step();
        tank->currentFuel = c.fuel;
        hub->playerMoney = c.money;
        if (c.driving) Drive(car);
        if (c.inside) MoveCar({0, 0, 0});
        PauseMenu::PauseStateChanged.Invoke(c.paused);
        tw.Step();
        EXPECT_EQ(Money(), c.expectMoney) << c.what;
        EXPECT_EQ(Ad(), c.expectAd) << c.what;
        // The event is shared by all worlds and cases, so the pause is taken back before the next
        // case.
        PauseMenu::PauseStateChanged.Invoke(false);
    }
}

TEST_F(FuelStationTest, PaidRefuelChargesTheRoundedCostAtOnce) {
    Inside();
    tw.Step();
    ASSERT_TRUE(Money());
    Press("FuelFill");
    EXPECT_EQ(tank->currentFuel, 100);
    // The tank lacks 70 of its 100 units and the money falls by 70, from 150 to 80.
    EXPECT_EQ(hub->playerMoney, 80);
    EXPECT_EQ(hub->playerMoneyText->text, GameManager::MoneyText(80));
    EXPECT_FALSE(Money());
    EXPECT_FALSE(Ad());
}

TEST_F(FuelStationTest, PressesWhilePausedDoNothing) {
    Inside();
    tw.Step();
    PauseMenu::PauseStateChanged.Invoke(true);
    Press("FuelFill");
    EXPECT_EQ(hub->playerMoney, 150);
    EXPECT_FALSE(Money());
    PauseMenu::PauseStateChanged.Invoke(false);
}

TEST_F(FuelStationTest, LeavingTheTriggerHidesTheOffer) {
    Inside();
    tw.Step();
    ASSERT_TRUE(Money());
    MoveCar({100, 0, 0});
    EXPECT_FALSE(station->playerVehicleInside);
    EXPECT_FALSE(Money());
}

TEST_F(FuelStationTest, AnotherCarTakenElsewhereIsNotAtThePump) {
    Inside();
    // This second car has no collider, so it can never enter the trigger, while the first car
    // stays inside it.
    GameObject* other = Tank(tw, 0.3f)->gameObject();
    Drive(other);
    tw.Step();
    EXPECT_FALSE(station->playerVehicleInside);
    EXPECT_FALSE(Money());
    // Back in the first car, still standing in the trigger: at the pump again.
    Drive(car);
    // The first car has not moved, so no new entry is reported; the station has to remember that
    // it is still standing there.
    tw.Step();
    EXPECT_TRUE(Money());
}

TEST_F(FuelStationTest, AdRefuelWithoutNetworkOrAdSaysSo) {
    AdsManager* ads = tw.Make("Ads")->AddComponent<AdsManager>();
    // Leaves the answer to the override set below instead of the machine's real connection.
    ads->useRealInternetCheck = false;
    Inside();
    Network::SetReachabilityOverride(false);
    station->TryRefuelByAd(tank);
    EXPECT_EQ(station->StatusShown(), "Please turn on internet");
    Network::SetReachabilityOverride(true);
    station->TryRefuelByAd(tank);
    EXPECT_EQ(station->StatusShown(), "Ad not ready, try again");
    tw.StepSeconds(2.6f);
    EXPECT_EQ(station->StatusShown(), "");
    // The override is global, so it is removed before other tests run. Neither refused attempt
    // added fuel.
    Network::SetReachabilityOverride(std::nullopt);
    EXPECT_NEAR(tank->currentFuel, 30, 1e-3f);
}

TEST_F(FuelStationTest, TheRewardFillsTheCapturedTankOnlyWhileItExists) {
    // The reference follows the tank rather than the current car, so the reward still reaches it
    // with nobody driving.
    Ref<VehicleFuel> captured(tank);
    Drive(nullptr);  // the player left that vehicle during the ad
    station->ApplyAdRefuelReward(captured);
    EXPECT_EQ(tank->currentFuel, 100);
    EXPECT_EQ(station->StatusShown(), "");

    VehicleFuel* other = Tank(tw, 0.2f);
    Ref<VehicleFuel> gone(other);
    Destroy(other->gameObject());
    // Destruction takes effect during the step, after which the reference tests false.
    tw.Step();
    EXPECT_FALSE(gone);
    station->ApplyAdRefuelReward(gone);  // nothing, and no crash
}

TEST_F(FuelStationTest, OnlyTheStationGivenItMakesTheOpenWorldOffer) {
    tank->currentFuel = 0;
    Drive(car);
    // An empty tank away from the pump would otherwise bring up the ad button.
    station->offerAdAnywhere = false;
    tw.Step();
    EXPECT_FALSE(Ad());
    Inside();  // at the pump the offer is its own
    tw.Step();
    EXPECT_TRUE(Ad());
}

TEST_F(FuelStationTest, BypassFillsAtOnceAnywhereWhenEmpty) {
    tank->currentFuel = 0;
    tank->bypassAdsForTesting = true;
    Drive(car);
    tw.Step();
    ASSERT_TRUE(Ad());
    // No ads manager exists in this world, so the fill cannot have come from a shown ad.
    Press("FuelFillAd");
    EXPECT_EQ(tank->currentFuel, 100);
    EXPECT_FALSE(Ad());
}

}  // namespace
}  // namespace kd
