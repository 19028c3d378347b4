// The fare gates: the fare and the wallet, one fare per way through, free passers and the close
// delay, the ad button's messages, exit gates, the pause, and the panel shared by two gates.
#include <gtest/gtest.h>

#include "ads/AdsManager.h"
#include "content/Build.h"
#include "core/GameManager.h"
#include "core/PauseMenu.h"
#include "metro/MetroStationEntry.h"
#include "platform/input/InputState.h"
#include "platform/input/InputSystem.h"
#include "platform/net/Http.h"
#include "platform/net/Network.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "support/TestHub.h"
#include "support/TestWorld.h"

namespace kd {
namespace {

using test::TestWorld;

// Each test builds a fresh world with a hub that holds the wallet, one panel with its two buttons
// and status line, and a player parked at z = -50, clear of the gates near the origin. Gate() adds
// gates that all share this one panel, Put() moves a body into or out of a gate's trigger, and
// TapKey() or a button's Press() gives the input. The tests then read playerMoney, isOpen and the
// panel's own switch. Overrides on Network and Http are static and outlive the world, so a test
// that sets them clears them at its end.
struct GateWorld {
    TestWorld tw;
    GameManager* hub = nullptr;
    GameObject* panel = nullptr;
    Button* pay = nullptr;
    Button* ad = nullptr;
    Text* status = nullptr;
    GameObject* player = nullptr;

    GateWorld() {
        Engine::AddSystem(std::make_shared<InputSystem>());
        hub = test::MakeQuietHub(tw);
        Transform* canvas = content::MakeCanvas("HUD")->transform();
        panel = content::MakePanel(canvas, "MetroPanel");
        // Neither button gets a click handler here: the gate that owns the panel adds its own and
        // takes it away again, which the two-gate test counts.
        pay = content::MakeButton(panel->transform(), "PayButton", "Pay", {0.5f, 0}, {-170, 290}, {300, 100}, nullptr);
        ad = content::MakeButton(panel->transform(), "AdButton", "Ad", {0.5f, 0}, {170, 290}, {300, 100}, nullptr);
        status = content::MakeText(panel->transform(), "StatusText", "", {0.5f, 0}, {0, 210}, {800, 50});
        player = Body("Player", "Player", {0, 0, -50});
    }
    // A kinematic capsule with a tag, standing at `at`.
    GameObject* Body(const std::string& name, const std::string& tag, Vector3 at) {
        GameObject* g = tw.Make(name);
        g->SetTag(tag);
        auto* rb = g->AddComponent<Rigidbody>();
        rb->SetIsKinematic(true);
        auto* c = g->AddComponent<CapsuleCollider>();
        c->SetRadius(0.3f);
        c->SetHeight(1.8f);
        // Half the height, so the feet are at the object's position: the capsule spans y 0 to 1.8,
        // within the gate box's 0 to 2.
        c->SetCenter({0, 0.9f, 0});
        g->transform()->SetPosition(at);
        return g;
    }
    MetroStationEntry* Gate(Vector3 at, bool exit = false) {
        GameObject* g = tw.Make(exit ? "ExitGate" : "EntryGate");
        // Switched off while it is put together, so the gate first wakes at SetActive(true) below,
        // with its doors, panel and buttons already set.
        g->SetActive(false);
        g->transform()->SetPosition(at);
        auto* box = g->AddComponent<BoxCollider>();
        box->SetIsTrigger(true);
        box->SetSize({2, 2, 2});
        // With the size above, the trigger reaches 1 m to each side of the gate: at x = 0 it
        // covers x from -1 to 1.
        box->SetCenter({0, 1, 0});
        GameObject* l = tw.Make("LeafLeft", g->transform());
        GameObject* r = tw.Make("LeafRight", g->transform());
        // The shut position of the leaves; the exit gate test measures the slide from this -0.3.
        l->transform()->SetLocalPosition({-0.3f, 0.5f, 0});
        r->transform()->SetLocalPosition({0.3f, 0.5f, 0});
        auto* gate = g->AddComponent<MetroStationEntry>();
        gate->isExitGate = exit;
        gate->leftDoor = l->transform();
        gate->rightDoor = r->transform();
        gate->panel = panel;
        gate->payButton = pay;
        gate->adButton = ad;
        gate->statusText = status;
        g->SetActive(true);
        return gate;
    }
    void Put(GameObject* who, Vector3 at) {
        who->transform()->SetPosition(at);
        // Stepping lets the trigger contact at the new place be noticed and acted on before the
        // caller checks anything.
        tw.Step(2);
    }
    // Each activeSelf reads only the object's own switch, so a button left on under a hidden panel
    // would pass without the first half.
    bool PayShown() const { return panel->activeSelf() && pay->gameObject()->activeSelf(); }
    void TapKey(KeyCode k) {
        InputState::SetKey(k, true);
        tw.Step();
        // Released and stepped again, so that the next tap counts as a new press and not as a key
        // still held.
        InputState::SetKey(k, false);
        tw.Step();
    }
};

TEST(MetroGate, TheFareTakesFiftyOncePerWayThrough) {
    struct Case {
        int money;
        bool payShown;
        int after;
        bool open;
    } cases[] = {{49, false, 49, false}, {50, true, 0, true}, {150, true, 100, true}};
    for (const Case& c : cases) {
        GateWorld w;
        w.hub->playerMoney = c.money;
        MetroStationEntry* gate = w.Gate({0, 0, 0});
        w.Put(w.player, {0, 0, 0});
        EXPECT_TRUE(w.panel->activeSelf()) << c.money;
        EXPECT_TRUE(w.ad->gameObject()->activeSelf()) << c.money;
        EXPECT_EQ(w.PayShown(), c.payShown) << c.money;
        w.TapKey(KeyCode::F);
        EXPECT_EQ(w.hub->playerMoney, c.after) << c.money;
        EXPECT_EQ(gate->isOpen, c.open) << c.money;
        // Still inside an open gate: the panel stays hidden and a second F charges nothing.
        w.tw.Step(3);
        if (c.open) {
            EXPECT_FALSE(w.panel->activeSelf()) << c.money;
        }
        w.TapKey(KeyCode::F);
        // The 150 case is the telling one: a second fare would leave 50 here, while the other two
        // wallets are too small to be charged again.
        EXPECT_EQ(w.hub->playerMoney, c.after) << c.money;
    }
}

TEST(MetroGate, ATapOnThePayButtonPaysToo) {
    GateWorld w;
    MetroStationEntry* gate = w.Gate({0, 0, 0});
    w.Put(w.player, {0, 0, 0});
    w.pay->Press();
    // The wallet starts at 150 and the fare is 50.
    EXPECT_EQ(w.hub->playerMoney, 100);
    EXPECT_TRUE(gate->isOpen);
}

TEST(MetroGate, FreePassersOpenItAndItShutsASecondAfterTheLastHasGone) {
    // A passer can leave by walking out or by being switched off inside the trigger; the count has
    // to return to 0 either way.
    for (bool switchedOff : {false, true}) {
        GateWorld w;
        MetroStationEntry* gate = w.Gate({0, 0, 0});
        GameObject* ped = w.Body("Pedestrian", "NPC", {0, 0, -20});
        GameObject* cop = w.Body("Officer", "Police", {0, 0, -25});
        GameObject* stranger = w.Body("Crate", "Untagged", {0, 0, -30});
        // The crate stays inside for the rest of the test, so the later counts of 2 and 0 also
        // show that it is not counted.
        w.Put(stranger, {0, 0, 0});
        EXPECT_FALSE(gate->isOpen) << "only the free tags pass";
        w.Put(ped, {0, 0, 0});
        w.Put(cop, {0.5f, 0, 0});
        EXPECT_TRUE(gate->isOpen);
        EXPECT_EQ(gate->otherInsideCount, 2);
        EXPECT_FALSE(w.panel->activeSelf());
        w.Put(cop, {0, 0, -25});
        // Longer than the one-second delay, so a delay started by the first to leave would have
        // shut the gate by now.
        w.tw.StepSeconds(1.5f);
        EXPECT_TRUE(gate->isOpen) << "one is still inside";
        if (switchedOff)
            ped->SetActive(false);
        else
            w.Put(ped, {0, 0, -20});
        // 0.9 s and then 0.2 s more put the two checks on either side of the one-second delay.
        w.tw.StepSeconds(0.9f);
        EXPECT_TRUE(gate->isOpen) << switchedOff;
        w.tw.StepSeconds(0.2f);
        EXPECT_FALSE(gate->isOpen) << switchedOff;
        EXPECT_EQ(gate->otherInsideCount, 0) << switchedOff;
    }
}

TEST(MetroGate, TheAdButtonSaysWhyThereIsNoAdForTwoAndAHalfSeconds) {
    GateWorld w;
    AdsManager* ads = w.tw.Make("Ads")->AddComponent<AdsManager>();
    ads->useRealInternetCheck = false;
    MetroStationEntry* gate = w.Gate({0, 0, 0});
    w.Put(w.player, {0, 0, 0});
    // Offline is checked first; once the network is reachable, the message changes because this
    // manager was given no SDK and has no ad to show.
    Network::SetReachabilityOverride(false);
    w.TapKey(KeyCode::G);
    EXPECT_EQ(gate->StatusShown(), "Please turn on internet");
    Network::SetReachabilityOverride(true);
    w.ad->Press();
    EXPECT_EQ(gate->StatusShown(), "Ad not ready, try again");
    // 2.4 s and then 2.6 s after the press: on either side of the message's two and a half
    // seconds.
    w.tw.StepSeconds(2.4f);
    EXPECT_EQ(gate->StatusShown(), "Ad not ready, try again");
    w.tw.StepSeconds(0.2f);
    EXPECT_EQ(gate->StatusShown(), "");
    EXPECT_FALSE(gate->isOpen);
    Network::SetReachabilityOverride(std::nullopt);
}

TEST(MetroGate, ARewardAfterThePlayerLeftIsLost) {
    GateWorld w;
    MetroStationEntry* gate = w.Gate({0, 0, 0});
    w.Put(w.player, {0, 0, 0});
    w.Put(w.player, {0, 0, -50});
    gate->OnAdWatchedSuccess();
    EXPECT_FALSE(gate->isOpen);
    w.Put(w.player, {0, 0, 0});
    // The same call now opens the gate, so it was the player's absence that made the first one
    // count for nothing.
    gate->OnAdWatchedSuccess();
    EXPECT_TRUE(gate->isOpen);
    EXPECT_FALSE(w.panel->activeSelf());
}

TEST(MetroGate, WithoutAnAdsServiceTheGateAsksOutsideOrOpens) {
    for (bool external : {false, true}) {
        GateWorld w;
        MetroStationEntry* gate = w.Gate({0, 0, 0});
        gate->requireExternalAdCallback = external;
        int asked = 0;
        gate->onRequestAd.Subscribe([&] { ++asked; });
        w.Put(w.player, {0, 0, 0});
        gate->WatchAdButton();
        // The event is raised in both cases; the flag only decides whether the gate also opens by
        // itself or waits for an outside answer.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(gate->isOpen, !external);
    }
}

TEST(MetroGate, AnExitGateOpensForThePlayerWithoutAPanel) {
    GateWorld w;
    MetroStationEntry* gate = w.Gate({0, 0, 0}, true);
    w.Put(w.player, {0, 0, 0});
    EXPECT_TRUE(gate->isOpen);
    EXPECT_FALSE(w.panel->activeSelf());
    // An exit gate makes no claim on the shared panel, so it cannot take it from an entry gate.
    EXPECT_EQ(MetroStationEntry::uiOwner.get(), nullptr);
    w.tw.StepSeconds(1);
    EXPECT_NEAR(gate->leftDoor->localPosition().x, -0.9f, 0.01f) << "the leaf slid open";
    w.Put(w.player, {0, 0, -50});
    // Time for both the close delay and the leaf's slide back to -0.3.
    w.tw.StepSeconds(2);
    EXPECT_FALSE(gate->isOpen);
    EXPECT_NEAR(gate->leftDoor->localPosition().x, -0.3f, 0.01f);
}

TEST(MetroGate, PausingHidesThePanelAndResumingBringsItBack) {
    GateWorld w;
    w.Gate({0, 0, 0});
    w.Put(w.player, {0, 0, 0});
    ASSERT_TRUE(w.panel->activeSelf());
    // Raised directly on the static event, with no pause menu in the scene.
    PauseMenu::PauseStateChanged.Invoke(true);
    w.tw.Step();
    EXPECT_FALSE(w.panel->activeSelf());
    w.TapKey(KeyCode::F);
    EXPECT_EQ(w.hub->playerMoney, 150) << "no fare while paused";
    // The player has not moved, so no new entry into the trigger can bring the panel back: the
    // gate has to remember who is inside.
    PauseMenu::PauseStateChanged.Invoke(false);
    w.tw.Step();
    EXPECT_TRUE(w.panel->activeSelf());
}

TEST(MetroGate, TheSecondOfTwoGatesTakesThePanelAndItsButtons) {
    GateWorld w;
    MetroStationEntry* first = w.Gate({0, 0, 0});
    // The triggers overlap from x = 0.5 to 1. The player, 0.3 in radius, touches only the first at
    // -0.6 and only the second at 1.7.
    MetroStationEntry* second = w.Gate({1.5f, 0, 0});
    w.Put(w.player, {-0.6f, 0, 0});
    EXPECT_EQ(MetroStationEntry::uiOwner.get(), first);
    w.Put(w.player, {1.7f, 0, 0});
    EXPECT_EQ(MetroStationEntry::uiOwner.get(), second);
    EXPECT_TRUE(w.panel->activeSelf());
    w.pay->Press();
    EXPECT_TRUE(second->isOpen);
    EXPECT_FALSE(first->isOpen);
    // The first gate's handler must be gone, or one tap would reach both gates.
    EXPECT_EQ(w.pay->onClick.count(), 1u);
    w.Put(w.player, {0, 0, -50});
    EXPECT_EQ(MetroStationEntry::uiOwner.get(), nullptr);
    EXPECT_EQ(w.pay->onClick.count(), 0u);
}

// A rewarded ad that is always ready and records where it was shown; the SDK answers nothing else.
struct ReadyRewarded : ads::RewardedAd {
    explicit ReadyRewarded(std::string id) : ads::RewardedAd(std::move(id)) {}
    std::vector<std::string> shown;
    void Load() override {}
    bool IsReady() const override { return true; }
    uint64_t Show(const std::string& placement) override {
        shown.push_back(placement);
        // The number of shows so far, so the first show returns 1.
        return shown.size();
    }
    void Destroy() override {}
};
struct ReadyInterstitial : ads::InterstitialAd {
    explicit ReadyInterstitial(std::string id) : ads::InterstitialAd(std::move(id)) {}
    void Load() override {}
    // Never ready: it is there only because the SDK interface has to create one.
    bool IsReady() const override { return false; }
    uint64_t Show(const std::string&) override { return 0; }
    void Destroy() override {}
};
struct ReadySdk : ads::AdsSdk {
    InitCallback init;
    std::shared_ptr<ReadyRewarded> rewarded;
    // Keeps the callback instead of calling it, so the test decides when initialisation finishes.
    void Initialize(const std::string&, InitCallback cb) override { init = std::move(cb); }
    std::shared_ptr<ads::InterstitialAd> CreateInterstitial(const std::string& id) override {
        return std::make_shared<ReadyInterstitial>(id);
    }
    std::shared_ptr<ads::RewardedAd> CreateRewarded(const std::string& id) override {
        // Kept as well as returned, so the test can read where the ad was shown.
        rewarded = std::make_shared<ReadyRewarded>(id);
        return rewarded;
    }
    void SetAdaptersDebug(bool) override {}
    void LaunchTestSuite() override {}
};

TEST(MetroGate, AskingForTheAdLocksBothButtonsForASecondThroughTheRefresh) {
    GateWorld w;
    Network::SetReachabilityOverride(true);
    // Every request gets an immediate 204 without a network, which lets the manager's real
    // internet check succeed. It is set before the manager wakes.
    Http::SetResponderForTests([](const std::string&, int) {
        HttpFakeResponse r;
        r.responseCode = 204;
        r.result = HttpResult::Success;
        return r;
    });
    auto sdk = std::make_shared<ReadySdk>();
    GameObject* g = w.tw.Make("Ads");
    g->SetActive(false);
    AdsManager* ads = g->AddComponent<AdsManager>();
    ads->sdk = sdk;
    ads->appKey = "1a2b3c4d5";
    ads->interstitialAdUnitId = "kodravainterst01";
    ads->rewardedAdUnitId = "kodravarewarded1";
    ads->connectivityUrl = "http://127.0.0.1:9/generate_204";
    ads->logToConsole = false;
    g->SetActive(true);
    // A stored callback proves that waking the manager has called Initialize.
    ASSERT_TRUE(sdk->init);
    sdk->init(true, "");
    w.tw.Step();
    // Waits for both the connection check and the ad, at most 600 steps; running out is caught by
    // the assertion after it.
    for (int i = 0; i < 600 && !(ads->hasRealInternet() && ads->IsRewardedGateReady()); ++i) w.tw.Step();
    ASSERT_TRUE(ads->IsRewardedGateReady()) << ads->IsInitialized() << ads->hasRealInternet();

    MetroStationEntry* gate = w.Gate({0, 0, 0});
    w.Put(w.player, {0, 0, 0});
    w.TapKey(KeyCode::G);
    ASSERT_EQ(sdk->rewarded->shown, (std::vector<std::string>{"MetroGate"}));
    EXPECT_FALSE(w.pay->interactable());
    EXPECT_FALSE(w.ad->interactable());
    // Still within the one-second lock, but late enough for the panel to have refreshed itself.
    w.tw.StepSeconds(0.7f);
    EXPECT_FALSE(w.ad->interactable()) << "the panel's refresh does not lift the lock";
    w.TapKey(KeyCode::F);
    EXPECT_EQ(w.hub->playerMoney, 150) << "a locked button takes no fare";
    // 0.7 s and 0.4 s, with the tap's steps between them, go past the one second.
    w.tw.StepSeconds(0.4f);
    EXPECT_TRUE(w.ad->interactable());
    EXPECT_TRUE(w.pay->interactable());
    gate->OnAdWatchedSuccess();
    EXPECT_TRUE(gate->isOpen);
    Http::SetResponderForTests(nullptr);
    Network::SetReachabilityOverride(std::nullopt);
}

}  // namespace
}  // namespace kd
