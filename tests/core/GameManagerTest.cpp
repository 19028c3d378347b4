/*
 * Exercises the game hub on a small hand-built world: one player, three guns, an input source and
 * a money label. Tests set ownership and settings while the hub is still inactive, call Start(),
 * then change state and step frames to see how it reacts. Weapon tests follow the index in hand,
 * where -1 is fists and 0 to 2 are the gun slots. Save tests read slot 0 back from a temporary
 * folder; autosaves are written in the background, so they must be waited for, while immediate
 * saves can be read at once.
 */
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/SaveSystem.h"
#include "phone/MobilePhonePanel.h"
#include "platform/storage/Files.h"
#include "platform/ui/Text.h"
#include "player/InputManager.h"
#include "support/TestWorld.h"
#include "vehicles/CarInteraction.h"
#include "weapons/ShootingController.h"

using namespace kd;
using kd::test::TempDataFolder;
using kd::test::TestWorld;

namespace {
class Hub : public ::testing::Test {
protected:
    void SetUp() override {
        GameObject* g = world.Make("GameManager");
        // Inactive until Start(), so that the references below and each test's own settings are in
        // place before the hub first runs.
        g->SetActive(false);
        hub = g->AddComponent<GameManager>();
        player = world.Make("Player");
        hub->playerGameObject = player->transform();
        for (int i = 0; i < 3; ++i) {
            guns[i] = world.Make("Gun" + std::to_string(i + 1), player->transform());
            guns[i]->AddComponent<ShootingController>();
        }
        hub->Gun1GameObject = guns[0];
        hub->Gun2GameObject = guns[1];
        hub->Gun3GameObject = guns[2];
        input = world.Make("Input")->AddComponent<InputManager>();
        label = world.Make("Money")->AddComponent<Text>();
        hub->playerMoneyText = label;
    }
    // One frame has already passed when this returns, which the timed autosave tests count on.
    void Start() {
        hub->gameObject()->SetActive(true);
        world.Step();
    }
    // Sets the flag as a key press would and runs the one frame in which the hub consumes it.
    void PressChange() {
        input->changeRifleInput = true;
        world.Step();
    }
    // Waits for the background writer first, or a save already handed over could be missed.
    // Returns -1 when the slot has no save that loads.
    int SavedMoney() {
        hub->FinishBackgroundSaves();
        auto r = SaveSystem::LoadPlayer(0);
        return r ? r->playerMoney : -1;
    }
    TestWorld world;
    TempDataFolder data;
    GameManager* hub = nullptr;
    GameObject* player = nullptr;
    GameObject* guns[3] = {};
    InputManager* input = nullptr;
    Text* label = nullptr;
};
}  // namespace

TEST_F(Hub, StartsOnFistsWhateverIsOwnedAndShowsMoney) {
    hub->Gun1Owned = hub->Gun2Owned = true;
    Start();
    EXPECT_EQ(hub->CurrentIndex(), -1);
    for (auto* g : guns) EXPECT_FALSE(g->activeSelf());
    EXPECT_EQ(label->text, "\u20B9150");
    hub->playerMoney = -25;
    world.Step();
    EXPECT_EQ(label->text, "\u20B9-25");
}

// From fists the press skips the unowned slot 0 and takes 1; the next finds slot 2 unowned and
// returns to fists, and the third starts over.
TEST_F(Hub, CycleWithOnlyGun2Owned) {
    hub->Gun2Owned = true;
    Start();
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        PressChange();
        seen.push_back(hub->CurrentIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, -1, 1}));
    EXPECT_TRUE(guns[1]->activeSelf());
    EXPECT_FALSE(input->changeRifleInput);  // consumed
}

TEST_F(Hub, LosingTheGunInHandTakesTheNextOwnedInSlotOrder) {
    hub->Gun1Owned = hub->Gun3Owned = true;
    Start();
    hub->ActivateOnly(2);
    // The search goes on from slot 2 and wraps round to slot 0, the one gun still owned.
    hub->OnWeaponDepleted(2);
    EXPECT_FALSE(hub->Gun3Owned);
    EXPECT_EQ(hub->CurrentIndex(), 0);
    EXPECT_FALSE(guns[2]->activeSelf());
    EXPECT_EQ(SaveSystem::LoadPlayer(0)->gun3Owned, false);  // saved now
}

TEST_F(Hub, PhoneOpenBlocksTheChangeAndForgetsThePress) {
    hub->Gun1Owned = true;
    auto* phone = world.Make("Phone")->AddComponent<MobilePhonePanel>();
    Start();
    hub->ActivateOnly(0);
    phone->isOpen = true;
    PressChange();
    EXPECT_EQ(hub->CurrentIndex(), -1);  // forced to fists, press not counted
    phone->isOpen = false;
    // A frame without a new press: had the earlier one been kept, gun 0 would come up now that the
    // phone is closed.
    world.Step();
    EXPECT_EQ(hub->CurrentIndex(), -1);
}

TEST_F(Hub, VehicleLockBlocksChanges) {
    hub->Gun1Owned = true;
    auto* cars = world.Make("Cars")->AddComponent<CarInteraction>();
    Start();
    cars->playerInCar = true;
    hub->OnPlayerEnterVehicle();
    PressChange();
    EXPECT_EQ(hub->CurrentIndex(), -1);
    hub->lockWeaponsInVehicle = false;
    hub->OnPlayerExitVehicle();  // lock off: nothing changes
    EXPECT_TRUE(hub->weaponsLockedToFists);
    // The exit left the lock set, so it is cleared by hand. The player still counts as being in
    // the car, which is what the next press is meant to show.
    hub->weaponsLockedToFists = false;
    PressChange();
    EXPECT_EQ(hub->CurrentIndex(), 0);  // cycles while driving without the lock
}

TEST_F(Hub, PurchaseOwnsRefillsAndSavesButDoesNotHold) {
    Start();
    auto* gun = guns[1]->GetComponent<ShootingController>();
    // Partly used on purpose, so that a refill can be told from a gun that was full all along.
    gun->magNow = 3;
    gun->ammoReserve = 0;
    hub->OnWeaponPurchased(1);
    EXPECT_TRUE(hub->Gun2Owned);
    EXPECT_EQ(gun->magNow, gun->magazineCapacity);  // refilled, though not in hand
    EXPECT_EQ(gun->ammoReserve, gun->maxAmmo);
    EXPECT_EQ(hub->CurrentIndex(), -1);
    EXPECT_TRUE(SaveSystem::LoadPlayer(0)->gun2Owned);
    // An index outside the three slots must not grant a gun.
    hub->OnWeaponPurchased(7);  // nothing owned, still saved
    EXPECT_FALSE(hub->Gun1Owned || hub->Gun3Owned);
}

TEST_F(Hub, AutosaveOnMoneyChangeRespectsFirstSecondAndCooldown) {
    Start();  // frame 1 at t ~ 0.017
    hub->playerMoney = 151;
    // Ends near 0.92 s, inside the first second; the next 0.15 s pass it.
    world.StepSeconds(0.9f);
    EXPECT_EQ(SavedMoney(), -1);  // not in the first second
    world.StepSeconds(0.15f);
    EXPECT_EQ(SavedMoney(), 151);
    hub->playerMoney = 152;
    // The save of 151 fell at about 1.0 s, so the next is allowed from about 3.5 s. This step ends
    // near 3.37 s and the following one near 3.67 s.
    world.StepSeconds(2.3f);
    EXPECT_EQ(SavedMoney(), 151);  // cooldown of 2.5 s
    world.StepSeconds(0.3f);
    EXPECT_EQ(SavedMoney(), 152);
    // Real time: the autosave runs while the game is paused.
    Time::SetTimeScale(0);
    hub->playerMoney = 153;
    world.StepSeconds(2.6f);
    EXPECT_EQ(SavedMoney(), 153);
}

TEST_F(Hub, AutosaveClampsAndDistance) {
    hub->autoSaveIntervalSeconds = 0.5f;  // behaves as 2
    hub->autoSaveCooldownSeconds = 0;     // behaves as 0.25
    Start();
    auto saved = [&] {
        hub->FinishBackgroundSaves();
        return Files::Exists("Saves/player_0.json");
    };
    // Ends near 1.52 s: an interval of 0.5 s would have saved by now, one of 2 s has not. The next
    // step passes 2 s.
    world.StepSeconds(1.5f);
    EXPECT_FALSE(saved());
    world.StepSeconds(0.6f);
    EXPECT_TRUE(saved());
    // Moving 6 m saves at the next allowed moment.
    Files::Delete("Saves/player_0.json");
    player->transform()->SetPosition({6, 0, 0});
    // Longer than the 0.25 s cooldown but far short of the 2 s interval, so the save can be put
    // down to the move. The file was deleted first so that its return proves a new write.
    world.StepSeconds(0.3f);
    EXPECT_TRUE(saved());
}

TEST_F(Hub, AutosaveKeepsTheStateOfItsFrameAndASaveNowAfterItWins) {
    Start();
    hub->playerMoney = 400;
    player->transform()->SetPosition({3, 0, 0});
    world.StepSeconds(1.1f);  // the autosave's frame copies the state
    // What changes after that frame is not in that save, however late its write runs.
    hub->playerMoney = 401;
    player->transform()->SetPosition({9, 0, 0});
    EXPECT_EQ(SavedMoney(), 400);
    EXPECT_EQ(SaveSystem::LoadPlayer(0)->position, (std::vector<float>{3, 0, 0}));
    // A save asked for at once lands after any autosave still in the writer, so it is the one kept.
    hub->playerMoney = 402;
    world.StepSeconds(2.6f);  // autosave of 402 handed to the writer
    hub->playerMoney = 403;
    hub->SaveNow();
    // Read without waiting for the writer: SaveNow() itself has to finish after the pending 402,
    // or the older record could replace 403.
    EXPECT_EQ(SaveSystem::LoadPlayer(0)->playerMoney, 403);
}

TEST_F(Hub, SaveThenLoadRestoresMoneyKillsOwnershipAndPose) {
    Start();
    hub->playerMoney = 777;
    hub->currentkills = 4;
    hub->Gun3Owned = true;
    player->transform()->SetPosition({12, 3, -4});
    hub->SaveNow();
    // Overwritten so that the values checked below can come only from the loaded save.
    hub->playerMoney = 0;
    hub->Gun3Owned = false;
    player->transform()->SetPosition({0, 0, 0});
    hub->LoadPlayer(0);
    EXPECT_EQ(hub->playerMoney, 777);
    EXPECT_EQ(hub->currentkills, 4);
    EXPECT_TRUE(hub->Gun3Owned);
    EXPECT_EQ(player->transform()->position(), Vector3(12, 3, -4));  // no ground here: unsnapped
}

TEST_F(Hub, TouchModeGroups) {
    hub->useMobileInputs = true;
    hub->Gun1Owned = true;
    GameObject* shooting = world.Make("ShootingControls");
    GameObject* fire = world.Make("Fire", shooting->transform());
    world.Make("Scope", shooting->transform());
    GameObject* jump = world.Make("Jump");
    hub->ShootingControls = shooting;
    hub->JumpButton = jump;
    Start();
    EXPECT_FALSE(shooting->activeSelf());
    // With a gun in hand the shooting group appears, but its fire button waits for aiming. Aiming
    // then swaps the jump button for the fire button.
    hub->ActivateOnly(0);
    world.Step();
    EXPECT_TRUE(shooting->activeSelf());
    EXPECT_FALSE(fire->activeSelf());
    EXPECT_TRUE(jump->activeSelf());
    input->scopeInput = true;
    world.Step();
    EXPECT_TRUE(fire->activeSelf());
    EXPECT_FALSE(jump->activeSelf());
}

TEST_F(Hub, DesktopShowsOnlyTheAimMarkGroupAndOnlyWhileAiming) {
    hub->Gun1Owned = true;
    GameObject* shooting = world.Make("ShootingControls");
    hub->ShootingControls = shooting;
    Start();
    EXPECT_FALSE(shooting->activeSelf());
    hub->ActivateOnly(0);
    world.Step();
    EXPECT_FALSE(shooting->activeSelf());  // armed, not aiming
    input->scopeInput = true;
    world.Step();
    EXPECT_TRUE(shooting->activeSelf());
    // The aim input is still held here, so it is the switch to fists that must hide the group.
    hub->ActivateOnly(-1);
    world.Step(2);
    EXPECT_FALSE(shooting->activeSelf());
}

TEST_F(Hub, SecondHubDestroysItself) {
    Start();
    GameObject* g2 = world.Make("GameManager2");
    g2->AddComponent<GameManager>();
    // A Ref turns false once its object is destroyed, which a raw pointer could not show.
    Ref<GameObject> r(g2);
    world.Step();
    EXPECT_FALSE(r);
    EXPECT_EQ(GameManager::Instance(), hub);
}
