// The phone panel, its toast and the hand: when the phone may open (and which refusal the
// player reads), when it closes, the timing of the draw and the slide on real time, and the
// back keys.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "camera/CameraManager.h"
#include "phone/CheatRestrictedArea.h"
#include "phone/CheatRestrictionTracker.h"
#include "phone/MobilePhonePanel.h"
#include "phone/MobilePhoneToast.h"
#include "phone/PhoneHandAnimator.h"
#include "platform/anim/Rig.h"
#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"
#include "platform/physics/BoxCollider.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "player/InputManager.h"
#include "player/PlayerMovement.h"
#include "player/SwimSystem.h"
#include "support/TestWorld.h"
#include "vehicles/CarInteraction.h"

using namespace kd;
using kd::test::TestWorld;

namespace {

// Builds the phone panel with its button, toast, hand and area tracker, and lets tests set the
// player's state by writing fields directly. The panel reads those fields as frames are stepped or
// when it is asked to open, then reports through its events, the toast, the button and its own
// position. The hand is drawn before the panel slides in, so opening takes several frames and
// tests step time before they look. Input state is global and is reset at both ends of a world's
// life.
struct PhoneWorld {
    TestWorld world;
    // The player's parts sit on a switched-off object: the panel only reads their state.
    InputManager* input = nullptr;
    SwimSystem* swim = nullptr;
    PlayerMovement* movement = nullptr;
    CameraManager* camera = nullptr;
    CarInteraction* cars = nullptr;
    CheatRestrictionTracker* tracker = nullptr;
    MobilePhoneToast* toast = nullptr;
    PhoneHandAnimator* hand = nullptr;
    Rig* rig = nullptr;
    GameObject* model = nullptr;
    Button* button = nullptr;
    MobilePhonePanel* panel = nullptr;
    int opened = 0, closed = 0;

    PhoneWorld() {
        InputState::Reset();
        Engine::AddSystem(std::make_shared<InputSystem>());
        GameObject* peers = world.Make("Peers");
        peers->SetActive(false);
        input = peers->AddComponent<InputManager>();
        swim = peers->AddComponent<SwimSystem>();
        movement = peers->AddComponent<PlayerMovement>();
        camera = peers->AddComponent<CameraManager>();
        cars = peers->AddComponent<CarInteraction>();

        tracker = world.Make("Player")->AddComponent<CheatRestrictionTracker>();
        GameObject* t = world.Make("Toast");
        toast = t->AddComponent<MobilePhoneToast>();
        toast->label = t->AddComponent<Text>();

        GameObject* player = world.Make("Body");
        GameObject* rigObj = world.Make("PhoneArmRig", player->transform());
        rig = rigObj->AddComponent<Rig>();
        GameObject* pocket = world.Make("Pocket", player->transform());
        // Pocket and hold are set apart so that the hand's travel between them can be measured.
        pocket->transform()->SetLocalPosition({0.2f, 0.9f, 0});
        GameObject* hold = world.Make("Hold", player->transform());
        hold->transform()->SetLocalPosition({0.1f, 1.3f, 0.35f});
        GameObject* target = world.Make("HandTarget", rigObj->transform());
        // The model hangs under the hand target and so moves with it.
        model = world.Make("PhoneModel", target->transform());
        hand = player->AddComponent<PhoneHandAnimator>();
        hand->phoneRig = rig;
        hand->pocketTarget = pocket->transform();
        hand->holdTarget = hold->transform();
        hand->ikTarget = target->transform();
        hand->phone3DModel = model;

        button = world.Make("PhoneButton")->AddComponent<Button>();
        GameObject* p = world.Make("PhonePanel");
        p->SetActive(false);
        panel = p->AddComponent<MobilePhonePanel>();
        panel->phoneRoot = p->AddComponent<RectTransform>();
        panel->openPhoneButton = button;
        panel->inputManager = input;
        panel->swimSystem = swim;
        panel->carInteraction = cars;
        panel->restrictionTracker = tracker;
        panel->toast = toast;
        panel->cameraManager = camera;
        panel->playerMovement = movement;
        panel->phoneHandAnimator = hand;
        // Subscribed before the panel is switched on, so the close it raises while starting is
        // counted too: closed is already 1 when a test begins.
        panel->PhoneOpened.Subscribe([this] { ++opened; });
        panel->PhoneClosed.Subscribe([this] { ++closed; });
        p->SetActive(true);
        world.Step();
    }
    ~PhoneWorld() { InputState::Reset(); }
    std::string Toast() const { return toast->Current(); }
    Vector2 PanelAt() const { return panel->phoneRoot->anchoredPosition; }
    // Hands the area's collider straight to the tracker, so no body has to move into it and no
    // physics step is needed.
    void EnterArea(const std::string& message) {
        GameObject* a = world.Make("Area");
        a->AddComponent<CheatRestrictedArea>()->message = message;
        tracker->OnTriggerEnter(*a->AddComponent<BoxCollider>());
    }
    // One frame down and one frame up, so that a later press of the same key counts as new.
    void PressKey(KeyCode k) {
        InputState::SetKey(k, true);
        world.Step();
        InputState::SetKey(k, false);
        world.Step();
    }
};

}  // namespace

// Rows with two causes pin down the order: aiming beats water, a vehicle beats running, and
// running beats a no-cheat area. Being airborne or dead refuses without a word.
TEST(MobilePhonePanel, EachRefusalIsOneToastInOrder) {
    struct Case {
        const char* what;
        std::function<void(PhoneWorld&)> set;
        const char* toast;
    } cases[] = {
        {"aiming", [](PhoneWorld& w) { w.camera->isAiming = true; }, "You can't use the phone while aiming."},
        {"aiming in water",
         [](PhoneWorld& w) {
             w.camera->isAiming = true;
             w.swim->isInWater = true;
         },
         "You can't use the phone while aiming."},
        {"in water", [](PhoneWorld& w) { w.swim->isInWater = true; }, "You can't use the phone in water."},
        {"swimming", [](PhoneWorld& w) { w.swim->isSwimming = true; }, "You can't use the phone in water."},
        {"driving", [](PhoneWorld& w) { w.cars->playerInCar = true; }, "You can't use the phone inside a vehicle."},
        {"running", [](PhoneWorld& w) { w.input->moveAmount = 1; }, "You must be idle to use the phone."},
        {"running in a vehicle",
         [](PhoneWorld& w) {
             w.input->moveAmount = 1;
             w.cars->playerInCar = true;
         },
         "You can't use the phone inside a vehicle."},
        {"no-cheat area", [](PhoneWorld& w) { w.EnterArea("Cheat not allowed here"); }, "Cheat not allowed here"},
        {"no-cheat area without message", [](PhoneWorld& w) { w.EnterArea(""); },
         "Cheats are not allowed here. Go outside."},
        {"running in a no-cheat area",
         [](PhoneWorld& w) {
             w.input->moveAmount = 1;
             w.EnterArea("x");
         },
         "You must be idle to use the phone."},
        {"airborne", [](PhoneWorld& w) { w.movement->isGrounded = false; }, ""},
        {"dead", [](PhoneWorld& w) { w.movement->presentHealth = 0; }, ""},
    };
    for (const Case& c : cases) {
        PhoneWorld w;
        c.set(w);
        w.panel->Toggle();
        // Long enough for an opening to have completed, yet shorter than the 1.2 s a toast stays
        // up, so the refusal can still be read below.
        w.world.StepSeconds(0.5f);
        EXPECT_FALSE(w.panel->IsOpen()) << c.what;
        EXPECT_EQ(w.opened, 0) << c.what;
        EXPECT_EQ(w.Toast(), c.toast) << c.what;
    }
}

// An area leaves the button usable, so a press there can still bring up the area's message. The
// states add up as the test goes on: water greys the button, and aiming hides it although the
// player is still in water.
TEST(MobilePhonePanel, TheButtonGreysForStateHidesWhileAimingAndStaysInAnArea) {
    PhoneWorld w;
    w.EnterArea("Cheat not allowed here");
    w.world.Step();
    EXPECT_TRUE(w.button->gameObject()->activeSelf());
    EXPECT_TRUE(w.button->interactable());
    w.swim->isInWater = true;
    w.world.Step();
    EXPECT_TRUE(w.button->gameObject()->activeSelf());
    EXPECT_FALSE(w.button->interactable());
    w.camera->isAiming = true;
    w.world.Step();
    EXPECT_FALSE(w.button->gameObject()->activeSelf());
}

// IsOpen turns true with the toggle, but the opened event waits for the draw, so code that needs
// the panel on screen must go by the event. At 0.15 s it has not come; by 0.25 s it has, with the
// panel fully opaque and partly up from -900; by 0.5 s the panel is at rest.
TEST(MobilePhonePanel, OpensAfterTheDrawAndSlidesOnRealTimeEvenWhilePaused) {
    PhoneWorld w;
    Time::SetTimeScale(0);
    EXPECT_EQ(w.PanelAt(), (Vector2{0, -900}));
    EXPECT_FLOAT_EQ(w.panel->canvasGroup()->alpha, 0);
    w.panel->Toggle();
    EXPECT_TRUE(w.panel->IsOpen());
    EXPECT_FALSE(w.button->gameObject()->activeSelf());
    w.world.StepSeconds(0.15f);
    EXPECT_EQ(w.opened, 0);  // the hand is still drawing
    EXPECT_EQ(w.PanelAt(), (Vector2{0, -900}));
    w.world.StepSeconds(0.1f);
    EXPECT_EQ(w.opened, 1);
    EXPECT_FLOAT_EQ(w.panel->canvasGroup()->alpha, 1);
    EXPECT_GT(w.PanelAt().y, -900);
    w.world.StepSeconds(0.25f);
    EXPECT_EQ(w.PanelAt(), (Vector2{0, 0}));
    // The time scale is global; left at 0 it would freeze scaled time for the tests that follow.
    Time::SetTimeScale(1);
}

// Closing at 0.1 s has to cancel the opening still pending behind the draw. The half second
// afterwards runs past the moment it would have finished, so a leftover step would show up as an
// opened event or a moved panel.
TEST(MobilePhonePanel, ClosingDuringTheDrawRaisesNoOpenedAndStaysHidden) {
    PhoneWorld w;
    w.panel->Open();
    w.world.StepSeconds(0.1f);
    w.panel->Close();
    w.world.StepSeconds(0.5f);
    EXPECT_EQ(w.opened, 0);
    EXPECT_EQ(w.PanelAt(), (Vector2{0, -900}));
    EXPECT_FLOAT_EQ(w.panel->canvasGroup()->alpha, 0);
    EXPECT_TRUE(w.button->gameObject()->activeSelf());
    EXPECT_EQ(w.closed, 2);  // once when created, once now
}

// Standing still is needed to open the phone but not to keep it open, so moving is the one row
// that stays open. Of the forced closes here, the no-cheat area alone gives a reason in the toast.
TEST(MobilePhonePanel, ForcedClosesAndWhatKeepsItOpen) {
    struct Case {
        const char* what;
        std::function<void(PhoneWorld&)> set;
        bool staysOpen;
        const char* toast;
    } cases[] = {
        {"moving", [](PhoneWorld& w) { w.input->moveAmount = 1; }, true, ""},
        {"water", [](PhoneWorld& w) { w.swim->isInWater = true; }, false, ""},
        {"vehicle", [](PhoneWorld& w) { w.cars->playerInCar = true; }, false, ""},
        {"airborne", [](PhoneWorld& w) { w.movement->isGrounded = false; }, false, ""},
        {"aiming", [](PhoneWorld& w) { w.camera->isAiming = true; }, false, ""},
        {"no-cheat area", [](PhoneWorld& w) { w.EnterArea("Cheat not allowed here"); }, false,
         "Cheat not allowed here"},
        {"Escape", [](PhoneWorld& w) { w.PressKey(KeyCode::Escape); }, false, ""},
        {"Backspace", [](PhoneWorld& w) { w.PressKey(KeyCode::Backspace); }, false, ""},
    };
    for (const Case& c : cases) {
        PhoneWorld w;
        w.panel->Open();
        w.world.StepSeconds(0.5f);
        // Stops the test if the phone never opened, since the rows that expect it closed would
        // then pass without testing anything.
        ASSERT_EQ(w.opened, 1) << c.what;
        c.set(w);
        // The panel notices a changed state while frames run, not when the field is written.
        w.world.Step(2);
        EXPECT_EQ(w.panel->IsOpen(), c.staysOpen) << c.what;
        EXPECT_EQ(w.Toast(), c.toast) << c.what;
    }
}

// The input manager sits on a switched-off object, so the test sets the pause request by hand. Key
// and request meet in a single frame, and the panel must clear the request in that same frame as
// it closes.
TEST(MobilePhonePanel, TheEscapeThatClosesThePhoneDoesNotPause) {
    PhoneWorld w;
    w.panel->Open();
    w.world.StepSeconds(0.5f);
    InputState::SetKey(KeyCode::Escape, true);
    w.input->pauseInput = true;  // what the pause action leaves for the pause menu this frame
    w.world.Step();
    EXPECT_FALSE(w.panel->IsOpen());
    EXPECT_FALSE(w.input->pauseInput);
}

// The numbers fit frames of 1/60 s. Drawing runs at 6/s, which is 0.1 a frame, and holstering at
// 9/s, which is 0.15 a frame. Both calls take their first step at once.
TEST(PhoneHandAnimator, DrawsInASixthHoldsTheModelFromAQuarterAndRestartsFromThePocket) {
    PhoneWorld w;
    EXPECT_FALSE(w.model->activeSelf());
    w.hand->DrawPhone();  // the first step is taken at once: 0.1
    EXPECT_NEAR(w.hand->weight(), 0.1f, 1e-3f);
    EXPECT_FALSE(w.model->activeSelf());
    w.world.Step(2);  // 0.3: the phone shows from a quarter
    EXPECT_NEAR(w.hand->weight(), 0.3f, 1e-3f);
    EXPECT_TRUE(w.model->activeSelf());
    // Eight more steps would give 1.1, so the weight has to be clamped to 1.
    w.world.Step(8);
    EXPECT_FLOAT_EQ(w.hand->weight(), 1);
    EXPECT_FLOAT_EQ(w.rig->weight, 1);
    EXPECT_TRUE(w.hand->drawn());
    EXPECT_NEAR((w.hand->ikTarget->position() - w.hand->holdTarget->position()).magnitude(), 0, 1e-4f);

    w.hand->HolsterPhone();
    // Four steps in all, the one taken by the call and these three: 1 - 4 x 0.15 = 0.4.
    w.world.Step(3);  // holstering at 9/s: 0.4 left
    EXPECT_NEAR(w.hand->weight(), 0.4f, 1e-3f);
    // The quarter mark applies to drawing only: at 0.4 on the way back the model is already
    // hidden, though it was visible at 0.3 on the way out.
    EXPECT_FALSE(w.model->activeSelf());
    // Back out before the hand reached the pocket: the draw starts over from the pocket.
    w.hand->DrawPhone();
    // Restarted from 0 plus one step; carrying on from 0.4 would have given 0.5.
    EXPECT_NEAR(w.hand->weight(), 0.1f, 1e-3f);
    EXPECT_NEAR(w.rig->weight, 0.1f, 1e-3f);
    EXPECT_FALSE(w.model->activeSelf());
    w.world.Step(20);
    EXPECT_TRUE(w.hand->drawn());
}

// The second line comes 1.0 s into the first and is still fully visible 1.1 s later. Had the timer
// not restarted, 2.1 s would have passed by then, well over the 1.2 s a line is shown.
TEST(MobilePhoneToast, ShowsForItsTimeThenFadesAndANewLineRestarts) {
    PhoneWorld w;
    w.toast->Show("One");
    w.world.StepSeconds(1.0f);
    w.toast->Show("Two");
    w.world.StepSeconds(1.1f);
    EXPECT_FLOAT_EQ(w.toast->alpha(), 1);
    EXPECT_EQ(w.toast->label->text, "Two");
    w.world.StepSeconds(0.2f);  // 1.2 s shown, then the fade ran
    EXPECT_LT(w.toast->alpha(), 1);
    w.world.StepSeconds(0.15f);
    // 1.45 s after the second line appeared the fade is over, so it takes no more than a quarter
    // of a second, and the current text then reads as empty.
    EXPECT_FLOAT_EQ(w.toast->alpha(), 0);
    EXPECT_EQ(w.Toast(), "");
}
