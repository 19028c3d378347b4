// The weapon shop: the zone's prompt and camera swap, the spacing of toggle requests, browsing
// the display spots, prices and buying.
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "platform/input/InputSystem.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Text.h"
#include "player/InputManager.h"
#include "support/TestHub.h"
#include "support/TestWorld.h"
#include "weapons/CameraPositionManager.h"
#include "weapons/ColliderAction.h"

using namespace kd;
using kd::test::TempDataFolder;
using kd::test::TestWorld;

namespace {
// The zone is a 4 m trigger cube centred at z = 20, and the player starts outside it at the
// origin. Three items, for gun slots 0 to 2, cost 100, 300 and 900, and each has its own display
// spot.
class Shop : public ::testing::Test {
protected:
    void SetUp() override {
        PhysicsSystem::Ensure();
        hub = test::MakeQuietHub(world);
        input = world.Make("Input")->AddComponent<InputManager>();
        playerCam = world.Make("PlayerCamera");
        prompt = world.Make("Prompt")->AddComponent<Text>();
        price = world.Make("Price")->AddComponent<Text>();

        GameObject* z = world.Make("WeaponShop");
        // The zone stays off until its collider, labels and cameras are all set, and goes on just
        // before the first step. Its first frame, which hides the shop camera and the prompt, then
        // finds everything in place.
        z->SetActive(false);
        z->transform()->SetPosition({0, 0, 20});
        auto* box = z->AddComponent<BoxCollider>();
        box->SetIsTrigger(true);
        box->SetSize({4, 4, 4});
        zone = z->AddComponent<ColliderAction>();
        zone->buttonText = prompt;
        zone->priceText = price->gameObject();
        zone->mainCamera = playerCam;

        shopCam = world.Make("ShopCamera");
        shopCam->SetActive(false);
        browser = shopCam->AddComponent<CameraPositionManager>();
        for (int i = 0; i < 3; ++i) {
            GameObject* spot = world.Make("Spot" + std::to_string(i));
            // The spots are at x = 0, 2 and 4 and turn by 90 degrees each, so both position and
            // rotation tell which one the camera has reached.
            spot->transform()->SetPositionAndRotation({i * 2.0f, 1, 18}, Quaternion::Euler(0, 90.0f * i, 0));
            browser->cameraPositions.push_back(spot->transform());
        }
        browser->items = {{0, 100}, {1, 300}, {2, 900}};
        browser->priceText = price;
        zone->secondaryCamera = shopCam;
        shopCam->SetActive(true);
        z->SetActive(true);

        player = world.Make("Player");
        player->SetTag("Player");
        // Being kinematic, the player is moved only through its transform and neither falls nor
        // gets pushed, so Enter and Leave put it exactly where the tests want it.
        player->AddComponent<Rigidbody>()->SetIsKinematic(true);
        player->AddComponent<BoxCollider>();
        world.Step();
    }
    void Enter() {
        player->transform()->SetPosition({0, 0, 20});
        // Moving the transform does not report the overlap by itself. The physics has to step
        // before the zone learns that the player came in, and Leave waits for the same reason.
        world.StepSeconds(0.1f);
    }
    void Leave() {
        player->transform()->SetPosition({0, 0, 0});
        world.StepSeconds(0.1f);
    }
    // A frame of 0.01 s lets the toggle test place its requests at 0.2 s and 0.31 s, on either
    // side of the limit.
    TestWorld world{12345, 0.01f};
    TempDataFolder data;
    GameManager* hub = nullptr;
    InputManager* input = nullptr;
    GameObject* playerCam = nullptr;
    GameObject* shopCam = nullptr;
    GameObject* player = nullptr;
    Text* prompt = nullptr;
    Text* price = nullptr;
    ColliderAction* zone = nullptr;
    CameraPositionManager* browser = nullptr;
};
}  // namespace

TEST_F(Shop, ThePromptInsideAndTheViewSwapOnInteract) {
    EXPECT_FALSE(shopCam->activeSelf());  // hidden on the zone's first frame
    EXPECT_FALSE(prompt->gameObject()->activeSelf());
    input->interactInput = true;  // outside: not the shop's
    world.Step();
    EXPECT_FALSE(zone->inShop);
    // Cleared by hand because the zone did not act on it. Left set, it could open the shop as soon
    // as the player walks in.
    input->interactInput = false;

    Enter();
    EXPECT_TRUE(zone->playerTriggered);
    EXPECT_TRUE(prompt->gameObject()->activeSelf());
    EXPECT_EQ(prompt->text, "Open Weapon Shop");
    input->interactInput = true;
    world.Step();
    EXPECT_TRUE(zone->inShop);
    // The zone clears the request it acts on, so one press toggles the view once and does not
    // close it again later.
    EXPECT_FALSE(input->interactInput);  // consumed
    EXPECT_FALSE(playerCam->activeSelf());
    EXPECT_TRUE(shopCam->activeSelf());
    EXPECT_TRUE(price->gameObject()->activeSelf());
    EXPECT_EQ(prompt->text, "Close Weapon Shop");
    EXPECT_EQ(price->text, "Price: \u20B9100");

    Leave();  // leaving closes the view
    EXPECT_FALSE(zone->playerTriggered);
    EXPECT_FALSE(zone->inShop);
    EXPECT_TRUE(playerCam->activeSelf());
    EXPECT_FALSE(shopCam->activeSelf());
    EXPECT_FALSE(price->gameObject()->activeSelf());
    EXPECT_FALSE(prompt->gameObject()->activeSelf());
}

TEST_F(Shop, TogglesCloserThanThreeTenthsOfASecondAreIgnored) {
    Enter();
    input->interactInput = true;
    world.Step();
    ASSERT_TRUE(zone->inShop);
    float opened = zone->lastToggleTime;
    // 0.19 s plus the one-frame step makes 0.20 s, which is under the limit of 0.3 s. The later
    // wait of 0.1 s and its step bring the total to 0.31 s.
    world.StepSeconds(0.19f);
    input->interactInput = true;
    world.Step();  // 0.2 s after the toggle
    EXPECT_TRUE(zone->inShop);
    EXPECT_TRUE(input->interactInput);  // ignored and left for others
    input->interactInput = false;
    world.StepSeconds(0.1f);
    input->interactInput = true;
    world.Step();  // 0.31 s after it
    EXPECT_FALSE(zone->inShop);
    // Measured from the first toggle, which shows that the ignored request did not restart the
    // wait. If it had, the last request would have come only about 0.11 s later and been refused
    // too.
    EXPECT_NEAR(zone->lastToggleTime - opened, 0.31f, 0.001f);
}

TEST_F(Shop, BrowsingWrapsAndTheCameraGlidesToTheSpotWhileTheViewIsOpen) {
    EXPECT_EQ(shopCam->transform()->position(), Vector3(0, 1, 18));  // snapped to the first spot
    // Going back from spot 0 wraps to 2, and two steps forward then go through 0 to 1. The index
    // and the price follow even while the view is closed, but the camera does not move.
    browser->PreviousPosition();
    EXPECT_EQ(browser->currentPosIndex, 2);
    EXPECT_EQ(price->text, "Price: \u20B9900");
    browser->NextPosition();
    browser->NextPosition();
    EXPECT_EQ(browser->currentPosIndex, 1);
    world.StepSeconds(0.5f);
    EXPECT_EQ(shopCam->transform()->position(), Vector3(0, 1, 18));  // closed view: stays
    Enter();
    zone->ToggleShop();
    world.StepSeconds(1.5f);
    // The camera closes in on the spot gradually, so the checks after 1.5 s allow a small
    // remainder, unlike the exact comparison for the snapped start.
    EXPECT_LT(Vector3::Distance(shopCam->transform()->position(), {2, 1, 18}), 0.01f);
    EXPECT_LT(Quaternion::Angle(shopCam->transform()->rotation(), Quaternion::Euler(0, 90, 0)), 0.5f);
}

TEST_F(Shop, BuyingWithExactlyThePriceLeavesNothingAndShowsOwned) {
    // Exactly the price of item 1, so the sale must accept equal money: 300 - 300 leaves 0.
    hub->playerMoney = 300;
    browser->NextPosition();
    browser->BuyItem();  // not inside the zone: no sale
    EXPECT_EQ(hub->playerMoney, 300);
    Enter();
    browser->BuyItem();
    EXPECT_EQ(hub->playerMoney, 0);
    EXPECT_TRUE(hub->Gun2Owned);
    EXPECT_EQ(hub->CurrentIndex(), -1);  // bought, not put in hand
    EXPECT_EQ(price->text, "Owned");
    // 500 would cover item 1 again, so only its being owned prevents a second charge. For item 2
    // at 900 the money itself falls short. One check of the balance afterwards covers both
    // refusals.
    hub->playerMoney = 500;
    browser->BuyItem();  // owned already
    browser->NextPosition();
    browser->BuyItem();  // too little money
    EXPECT_EQ(hub->playerMoney, 500);
    EXPECT_FALSE(hub->Gun3Owned);
    EXPECT_EQ(price->text, "Price: \u20B9900");
}

TEST_F(Shop, AnItemForASlotOutsideTheGunsIsNeverSold) {
    // Slots 5 and -1 lie beyond either end of the guns. Both items cost 10 against 100 in hand,
    // and the player is inside the zone, so the slot alone is the reason to refuse. The price is
    // still shown.
    browser->items = {{5, 10}, {-1, 10}};
    hub->playerMoney = 100;
    Enter();
    browser->BuyItem();
    browser->NextPosition();
    browser->BuyItem();
    EXPECT_EQ(hub->playerMoney, 100);
    EXPECT_EQ(price->text, "Price: \u20B910");
}

TEST_F(Shop, TouchModeUsesTheShopButtonsAndIgnoresInteract) {
    Engine::AddSystem(std::make_shared<InputSystem>());
    // Button states are shared by the whole program and outlive the fixture, so they are cleared
    // here and again at the end to keep a held button from leaking between tests.
    VirtualInput::Clear();
    GameObject* shopButton = world.Make("WeaponShopButton");
    zone->weaponShopButton = shopButton;
    hub->useMobileInputs = true;
    hub->playerMoney = 1000;
    // Holds the button for one frame and releases it for the next, so that two presses of the same
    // name in a row count as two.
    auto press = [&](const char* name) {
        VirtualInput::SetButton(name, true);
        world.Step();
        VirtualInput::SetButton(name, false);
        world.Step();
    };
    Enter();
    EXPECT_TRUE(shopButton->activeSelf());
    input->interactInput = true;
    world.Step();
    EXPECT_FALSE(zone->inShop);  // the keyboard's interact is not the touch request
    input->interactInput = false;
    press("WeaponShop");
    EXPECT_TRUE(zone->inShop);
    press("N");
    press("N");
    press("P");
    // Two steps on and one back go 0, 1, 2, 1, which leaves item 1 selected. Buying it takes 300
    // from 1000 and leaves 700.
    EXPECT_EQ(browser->currentPosIndex, 1);
    press("B");
    EXPECT_TRUE(hub->Gun2Owned);
    EXPECT_EQ(hub->playerMoney, 700);
    Leave();
    EXPECT_FALSE(shopButton->activeSelf());
    VirtualInput::Clear();
}

TEST_F(Shop, SwitchingTheZoneOffClosesTheViewButKeepsThePlayerInside) {
    Enter();
    zone->ToggleShop();
    ASSERT_TRUE(shopCam->activeSelf());
    // The checks follow without a step, so the views must be swapped back during the deactivation
    // itself: an inactive zone gets no later frame to do it in. playerTriggered is left alone
    // because the player has not moved.
    zone->gameObject()->SetActive(false);
    EXPECT_FALSE(zone->inShop);
    EXPECT_TRUE(zone->playerTriggered);
    EXPECT_TRUE(playerCam->activeSelf());
    EXPECT_FALSE(shopCam->activeSelf());
}
