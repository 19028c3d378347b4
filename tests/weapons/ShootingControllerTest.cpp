// The player's gun: fire rate and the aim requirement, what a shot hits and who takes the
// damage, magazines and reloads, depletion, and the recoil layered on the view.
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/ui/Text.h"
#include "player/InputManager.h"
#include "support/TestHub.h"
#include "support/TestWorld.h"
#include "weapons/GunHitReceiver.h"
#include "weapons/ShootingController.h"

using namespace kd;
using kd::test::TempDataFolder;
using kd::test::TestWorld;
using Kind = GunHitReceiver::Kind;

namespace {
// Counts shots and damage separately, so a test can check both how often it was hit and how much
// each hit took. The kind can be changed between shots, which lets one object stand in for
// different targets.
struct FakeReceiver : Component, GunHitReceiver {
    Kind kind = Kind::Pedestrian;
    int taken = 0, hits = 0;
    Kind GunHitKind() const override { return kind; }
    void TakeGunDamage(int damage) override {
        taken += damage;
        ++hits;
    }
};

// Each test starts with the view at the origin looking along +z and an owned pistol in slot 0,
// already in hand. Ammo counting is off unless a test sets useAmmoSystem.
class Gun : public ::testing::Test {
protected:
    void SetUp() override {
        PhysicsSystem::Ensure();
        GameObject* h = world.Make("GameManager");
        hub = test::MakeQuietHub(h);
        input = world.Make("Input")->AddComponent<InputManager>();
        camObj = world.Make("Main Camera");
        camObj->SetTag("MainCamera");
        camObj->AddComponent<Camera>();
        player = world.Make("Player");
        // A collider 1 m ahead and parented to the player. If shots did not skip the shooter's own
        // body, this box would stop each one before it reached a target.
        GameObject* own = world.Make("OwnBody", player->transform());  // right in front of the view
        own->transform()->SetPosition({0, 0, 1});
        own->AddComponent<BoxCollider>();
        // This step has to come before ActivateOnly(0). The hub's first-frame switch to fists
        // would otherwise run later and undo the choice of the pistol.
        world.Step();  // the hub's first frame puts the player on fists
        gunObj = world.Make("Pistol", player->transform());
        // The gun stays inactive while its component, label and hub slot are wired up.
        // ActivateOnly(0) then brings it out through the same path that a weapon switch uses.
        gunObj->SetActive(false);
        gun = gunObj->AddComponent<ShootingController>();
        label = world.Make("Ammo")->AddComponent<Text>();
        gun->ammoText = label;
        hub->Gun1GameObject = gunObj;
        hub->Gun1Owned = true;
        hub->ActivateOnly(0);
    }
    // A box at distance z along the view; its receiver (if any) sits on the box's parent.
    FakeReceiver* Target(float z, bool withReceiver = true, Kind kind = Kind::Pedestrian) {
        GameObject* body = world.Make("Target");
        // The collider sits on a child and the receiver on the parent, so a hit counts only if the
        // search climbs from the struck object to its parents.
        GameObject* box = world.Make("Box", body->transform());
        box->transform()->SetPosition({0, 0, z});
        box->AddComponent<BoxCollider>();
        if (!withReceiver) return nullptr;
        auto* r = body->AddComponent<FakeReceiver>();
        r->kind = kind;
        return r;
    }
    // Holds the trigger for the given number of frames, then steps one more with it released, so
    // the next call counts as a new press. The aim is left as set, so the gun may still be aiming
    // when this returns.
    void Hold(bool aim, int frames) {
        input->scopeInput = aim;
        input->shootInput = true;
        world.Step(frames);
        input->shootInput = false;
        world.Step();  // the release
    }
    TestWorld world;
    TempDataFolder data;
    GameManager* hub = nullptr;
    InputManager* input = nullptr;
    GameObject* camObj = nullptr;
    GameObject* player = nullptr;
    GameObject* gunObj = nullptr;
    ShootingController* gun = nullptr;
    Text* label = nullptr;
};
}  // namespace

TEST_F(Gun, FireRateAndTheAimRequirement) {
    gun->enableRecoil = false;  // keep the view on the target
    FakeReceiver* target = Target(10);
    Hold(false, 60);
    EXPECT_EQ(target->hits, 0);  // holding fire without aiming fires nothing
    // At 10 shots a second the gap is 0.1 s, or 6 frames of 1/60 s, so 60 frames give 10 shots.
    // Frame rounding can fit in an eleventh, hence the range.
    Hold(true, 60);              // one second at 10 shots a second
    EXPECT_GE(target->hits, 10);
    EXPECT_LE(target->hits, 11);
    EXPECT_EQ(target->taken, target->hits * 25);

    target->hits = 0;
    // The gap is now 1 ms against a frame of about 16.7 ms. The exact count of 30 over 30 frames
    // shows that the gun does not fire several shots in a frame to catch up.
    gun->fireRate = 1000;  // faster than the frames: one shot a frame at most
    world.StepSeconds(0.5f);
    Hold(true, 30);
    EXPECT_EQ(target->hits, 30);

    target->hits = 0;
    gun->requireAimToFire = false;
    gun->fireMode = ShootingController::FireMode::SemiAuto;
    // Hold(false) also drops the aim, so this shot shows that requireAimToFire really lifts the
    // requirement.
    Hold(false, 60);  // one press, held: one shot
    EXPECT_EQ(target->hits, 1);
    target->hits = 0;
    world.StepSeconds(0.5f);
    // The rate is still 1000, which alone would let every press through, so semi-auto keeps a gap
    // of its own, longer than 0.1 s but no longer than 0.2 s. Presses 0, 2, 4, 6, 8 and 10 fire,
    // which makes 6 hits.
    for (int i = 0; i < 12; ++i) {  // a press every 0.1 s: every other one is too soon
        input->shootInput = true;
        world.Step(3);
        input->shootInput = false;
        world.Step(3);
    }
    EXPECT_EQ(target->hits, 6);
}

// The wall at 5 m has no receiver, yet it must still end the shot, so the pedestrian at 10 m takes
// nothing. A shot must not search past the first solid body for something that can be hurt.
TEST_F(Gun, TheFirstBodyAlongTheViewStopsTheShot) {
    FakeReceiver* pedestrian = Target(10);
    GameObject* trigger = world.Make("TriggerZone");
    trigger->transform()->SetPosition({0, 0, 3});
    trigger->AddComponent<BoxCollider>()->SetIsTrigger(true);  // triggers are shot through
    Target(5, false);                                          // a wall
    Hold(true, 1);
    EXPECT_EQ(pedestrian->hits, 0);

    world.StepSeconds(0.5f);
    // At 4 m this target is behind both the own body at 1 m and the trigger at 3 m, so its hit
    // proves that both are passed over. The first shot could not show that, as the wall would have
    // hidden the difference.
    FakeReceiver* near = Target(4);  // the player's own body at 1 m is skipped, the wall is behind
    Hold(true, 1);
    EXPECT_EQ(near->hits, 1);
    EXPECT_EQ(pedestrian->hits, 0);
}

// The kind decides before the distance up the hierarchy does. Between them the cases put a
// standing bystander ahead of a pedestrian, a pedestrian ahead of an officer and a passenger, and
// each of those two ahead of a vehicle. No case settles officer against passenger.
TEST_F(Gun, ReceiverKindsAreTriedInOrderWhateverTheirPlaceAmongTheParents) {
    struct Case {
        std::vector<Kind> chain;  // hit object first, then its parents
        int taker;                // index in chain, -1 none
    } cases[] = {
        {{Kind::Pedestrian, Kind::StandingBystander}, 1},
        {{Kind::Vehicle, Kind::Officer}, 1},
        {{Kind::Passenger, Kind::Vehicle}, 0},
        {{Kind::Officer, Kind::Passenger, Kind::Pedestrian}, 2},
        {{}, -1},
    };
    for (const Case& c : cases) {
        GameObject* leaf = world.Make("Leaf");
        GameObject* top = leaf;
        std::vector<FakeReceiver*> rs;
        // Builds the chain upwards: entry 0 goes on the hit object itself, and each later entry on
        // a new parent placed above the current top. Entry i is therefore i levels up, and an
        // empty chain leaves a bare object.
        for (size_t i = 0; i < c.chain.size(); ++i) {
            GameObject* at = leaf;
            if (i > 0) {
                at = world.Make("Parent");
                top->transform()->SetParent(at->transform());
                top = at;
            }
            rs.push_back(at->AddComponent<FakeReceiver>());
            rs.back()->kind = c.chain[i];
        }
        GunHitReceiver* found = ShootingController::FindReceiver(*leaf);
        GunHitReceiver* expected = c.taker < 0 ? nullptr : rs[static_cast<size_t>(c.taker)];
        EXPECT_EQ(found, expected) << "case with " << c.chain.size() << " receivers";
    }
}

TEST_F(Gun, ImpactEffectsFollowWhatWasHit) {
    int human = 0, worldFx = 0;
    // The factory counts its runs and gives the object a name to search for, so the test can check
    // both how many effects were made and whether one is still there.
    gun->impactHumanFX = Template("HumanFX", [&] {
        ++human;
        return GameObject::Create("HumanFX");
    });
    gun->impactWorldFX = Template("WorldFX", [&] {
        ++worldFx;
        return GameObject::Create("WorldFX");
    });
    // A vehicle takes the usual 25 damage but shows the world effect, so having a receiver is not
    // what selects the human one.
    FakeReceiver* car = Target(10, true, Kind::Vehicle);
    Hold(true, 1);
    EXPECT_EQ(car->taken, 25);
    EXPECT_EQ(worldFx, 1);
    EXPECT_EQ(human, 0);
    car->kind = Kind::Officer;
    // Waits out the 0.1 s between shots. Without this, the single frame of fire below could fall
    // too early and make no effect.
    world.StepSeconds(0.2f);
    Hold(true, 1);
    EXPECT_EQ(human, 1);
    EXPECT_NE(GameObject::Find("HumanFX"), nullptr);
    world.StepSeconds(1.1f);
    EXPECT_EQ(GameObject::Find("HumanFX"), nullptr);  // effects live one second
}

TEST_F(Gun, EmptyMagazineQueuesAReloadThatStartsNextFrame) {
    gun->useAmmoSystem = true;
    gun->magNow = 1;
    gun->ammoReserve = 5;
    input->scopeInput = input->shootInput = true;
    world.Step();
    // The trigger must be up before the reload ends, or the gun would fire again and the count of
    // 5 below would be off.
    input->shootInput = false;
    EXPECT_EQ(gun->magNow, 0);
    EXPECT_TRUE(gun->autoReloadQueued);
    EXPECT_FALSE(gun->reloading);
    world.Step();
    EXPECT_TRUE(gun->reloading);
    EXPECT_EQ(label->text, "0 / 5");
    // The two waits bracket the reload time: it is still running after 1.9 s and over after a
    // further 0.15 s, about 2.05 s in all.
    world.StepSeconds(1.9f);
    EXPECT_TRUE(gun->reloading);
    world.StepSeconds(0.15f);
    EXPECT_FALSE(gun->reloading);
    // A full magazine holds 30, but the reserve has only 5, so the reload moves those 5 and leaves
    // the reserve at zero instead of going negative.
    EXPECT_EQ(gun->magNow, 5);
    EXPECT_EQ(gun->ammoReserve, 0);
    EXPECT_EQ(label->text, "5 / 0");
    EXPECT_TRUE(hub->Gun1Owned);
}

TEST_F(Gun, LastRoundWithNoReserveTakesTheGunAway) {
    gun->useAmmoSystem = true;
    gun->magNow = 1;
    gun->ammoReserve = 0;
    Hold(true, 1);
    EXPECT_EQ(gun->magNow, 0);
    // With nothing in reserve there is no reload to queue. The gun counts as used up, and the hub
    // drops it and goes back to fists (index -1).
    EXPECT_FALSE(gun->autoReloadQueued);
    EXPECT_FALSE(hub->Gun1Owned);  // reported at once
    EXPECT_EQ(hub->CurrentIndex(), -1);
    EXPECT_FALSE(gunObj->activeSelf());
    hub->OnWeaponPurchased(0);  // bought again: full
    EXPECT_EQ(gun->magNow, 30);
    EXPECT_EQ(gun->ammoReserve, 120);
}

TEST_F(Gun, ReloadRequestsThatCannotActAreClearedAndPuttingTheGunAwayAbandonsAReload) {
    gun->useAmmoSystem = true;
    // A request that does nothing must still be cleared. If it stayed set, it would start a reload
    // by itself once a shot had been fired.
    input->reloadInput = true;  // full magazine
    world.Step();
    EXPECT_FALSE(gun->reloading);
    EXPECT_FALSE(input->reloadInput);

    gun->magNow = 10;
    input->reloadInput = true;
    world.Step();
    EXPECT_TRUE(gun->reloading);
    input->reloadInput = true;  // while reloading
    world.Step();
    EXPECT_FALSE(input->reloadInput);
    hub->ActivateOnly(-1);
    // 2.5 s is longer than a whole reload, so one that kept running while the gun was away would
    // have filled the magazine by now. The second wait shows that it does not resume once the gun
    // is back.
    world.StepSeconds(2.5f);
    hub->ActivateOnly(0);
    EXPECT_FALSE(gun->reloading);
    EXPECT_EQ(gun->magNow, 10);
    world.StepSeconds(2.5f);
    EXPECT_EQ(gun->magNow, 10);
}

namespace {
// Places the view every frame, as the player camera does.
struct Placer : Component {
    void LateUpdate() override { transform()->SetLocalRotation(Quaternion::identity()); }
};
}  // namespace

// The two passes need different care. When the view is placed anew each frame, recoil has to be
// added again each time. When nothing places it, the previous frame's recoil has to come off
// first, or the kicks would pile up and never settle.
TEST_F(Gun, RecoilLiftsTheViewThenSettlesWhetherOrNotSomethingElsePlacesIt) {
    for (bool placed : {false, true}) {
        Placer* placer = placed ? camObj->AddComponent<Placer>() : nullptr;
        Target(10);
        input->scopeInput = true;
        input->shootInput = true;
        world.Step(6);
        EXPECT_GT(camObj->transform()->forward().y, 0.005f) << "placed " << placed;  // kicked upwards
        input->shootInput = false;
        world.StepSeconds(1.5f);
        EXPECT_LT(Quaternion::Angle(camObj->transform()->localRotation(), Quaternion::identity()), 0.05f)
            << "placed " << placed;
        input->shootInput = true;
        // Fires again so that the view is still kicked when the gun is put away.
        world.Step(3);
        hub->ActivateOnly(-1);  // putting the gun away takes its recoil off the view
        // No frame runs between putting the gun away and this check, so the recoil must come off
        // within the call itself and Placer cannot have hidden a leftover.
        EXPECT_LT(Quaternion::Angle(camObj->transform()->localRotation(), Quaternion::identity()), 0.001f)
            << "placed " << placed;
        input->shootInput = false;
        hub->ActivateOnly(0);
        if (placer) DestroyImmediate(placer);
    }
}

TEST_F(Gun, EachShotFlashesTheMuzzleLightBriefly) {
    auto* light = world.Make("MuzzleLight")->AddComponent<Light>();
    gun->muzzleLight = light;
    // The light was attached while the gun was already out, so the gun is put away and drawn again
    // to run the code that switches it off.
    hub->ActivateOnly(-1);
    hub->ActivateOnly(0);  // taking the gun out puts the light out
    EXPECT_FALSE(light->enabled());
    input->scopeInput = input->shootInput = true;
    world.Step();
    input->shootInput = false;
    EXPECT_TRUE(light->enabled());
    world.StepSeconds(0.1f);
    EXPECT_FALSE(light->enabled());
}
