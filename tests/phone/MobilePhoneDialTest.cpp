// The cheat dialler: typing, codes, five free cheats a cycle, the rewarded ad that pays for the
// sixth and starts a new cycle, every way the ad can fail, and the count kept across games.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ads/AdsManager.h"
#include "phone/MobilePhoneDial.h"
#include "phone/MobilePhonePanel.h"
#include "phone/MobilePhoneToast.h"
#include "phone/VehicleCheatSpawner.h"
#include "platform/net/Network.h"
#include "platform/physics/BoxCollider.h"
#include "platform/storage/Prefs.h"
#include "platform/ui/InputField.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "support/TempDataFolder.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TempDataFolder;
using kd::test::TestWorld;

namespace {

// Runs the dialler, panel, toast, spawner and ads manager against a fake ad SDK, so a test decides
// when an ad is ready and how it ends. DialWorld builds the scene and opens the phone; Dial then
// adds a dialler, Cheat types a code and calls, and CloseAd plays back the events of the last
// show. Showing the fake ad records the placement and hands out a token but raises no event, so
// the dialler keeps waiting until CloseAd runs. A stored count has to be written before Dial,
// which brings the dialler up with it.
struct FakeRewarded : ads::RewardedAd {
    FakeRewarded() : ads::RewardedAd("rewarded") {}
    bool ready = true;
    std::vector<std::string> shown;
    uint64_t token = 0;
    void Load() override {}
    bool IsReady() const override { return ready; }
    uint64_t Show(const std::string& placement) override {
        shown.push_back(placement);
        return ++token;
    }
    void Destroy() override {}
};
struct FakeInterstitial : ads::InterstitialAd {
    FakeInterstitial() : ads::InterstitialAd("interstitial") {}
    void Load() override {}
    bool IsReady() const override { return false; }
    uint64_t Show(const std::string&) override { return 1000; }
    void Destroy() override {}
};
// The manager gets its rewarded ad from here, and the pointer kept in rewarded lets a test reach
// that same object to change its readiness or raise its events.
struct FakeSdk : ads::AdsSdk {
    InitCallback init;
    std::shared_ptr<FakeRewarded> rewarded;
    void Initialize(const std::string&, InitCallback cb) override { init = std::move(cb); }
    std::shared_ptr<ads::InterstitialAd> CreateInterstitial(const std::string&) override {
        return std::make_shared<FakeInterstitial>();
    }
    std::shared_ptr<ads::RewardedAd> CreateRewarded(const std::string&) override {
        rewarded = std::make_shared<FakeRewarded>();
        return rewarded;
    }
    void SetAdaptersDebug(bool) override {}
    void LaunchTestSuite() override {}
};

GameObject* BuildBox() {
    GameObject* g = GameObject::Create("CheatCar");
    GameObject* hull = GameObject::Create("Hull", g->transform());
    // The hull is 1.5 high and centred at 0.75, so its underside lies at y = 0, level with the
    // root's origin.
    hull->transform()->SetLocalPosition({0, 0.75f, 0});
    hull->AddComponent<BoxCollider>()->SetSize({2, 1.5f, 4});
    return g;
}

struct DialWorld {
    TempDataFolder data;
    TestWorld world;
    std::shared_ptr<FakeSdk> sdk = std::make_shared<FakeSdk>();
    AdsManager* ads = nullptr;
    MobilePhonePanel* panel = nullptr;
    MobilePhoneToast* toast = nullptr;
    VehicleCheatSpawner* spawner = nullptr;
    InputField* field = nullptr;
    int spawned = 0;

    explicit DialWorld(bool withAds = true) {
        Network::SetReachabilityOverride(true);
        GameObject* ground = world.Make("Ground");
        // A slab 1 thick centred at -0.5 has its top at y = 0.
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->SetSize({400, 1, 400});
        GameObject* player = world.Make("Player");
        spawner = world.Make("Spawner")->AddComponent<VehicleCheatSpawner>();
        spawner->player = player->transform();
        GameObject* t = world.Make("Toast");
        toast = t->AddComponent<MobilePhoneToast>();
        toast->label = t->AddComponent<Text>();
        GameObject* p = world.Make("PhonePanel");
        panel = p->AddComponent<MobilePhonePanel>();
        panel->phoneRoot = p->AddComponent<RectTransform>();
        field = world.Make("PhoneInput")->AddComponent<InputField>();
        if (withAds) {
            GameObject* a = world.Make("Ads");
            // Switched off while the fields are filled, so the manager wakes with the fake SDK and
            // its ids in place. It must be on before init is called below: that callback is empty
            // until the manager has passed one to Initialize.
            a->SetActive(false);
            ads = a->AddComponent<AdsManager>();
            ads->sdk = sdk;
            ads->appKey = "1a2b3c4d5";
            ads->interstitialAdUnitId = "kodravainterst01";
            ads->rewardedAdUnitId = "kodravarewarded1";
            ads->useRealInternetCheck = false;
            ads->logToConsole = false;
            a->SetActive(true);
            sdk->init(true, "");
        }
        world.Step(3);
        // Opened before a dialler exists, because a closed phone takes no keys; the half second
        // lets the opening finish.
        panel->Open();
        world.StepSeconds(0.5f);
    }
    // The override is global, so it is lifted here; otherwise the offline case would leave later
    // tests without a connection.
    ~DialWorld() { Network::SetReachabilityOverride(std::nullopt); }

    // A dialler as the scene makes one, with the car under "101" and a message-less "Car".
    MobilePhoneDial* Dial(int freeCheats = 5, std::function<void(MobilePhoneDial&)> tune = {}) {
        GameObject* d = world.Make("Dial");
        // Kept off until it is wired, with tune last, so that a test can still change a field
        // before the dialler starts.
        d->SetActive(false);
        auto* dial = d->AddComponent<MobilePhoneDial>();
        dial->panel = panel;
        dial->inputField = field;
        dial->spawner = spawner;
        dial->toast = toast;
        dial->freeCheatsBeforeAd = freeCheats;
        // The factory runs once per vehicle built, so spawned counts cars made, not calls. It
        // captures this world, which must outlive the dialler's entries.
        Template car("CheatCar", [this] {
            ++spawned;
            return BuildBox();
        });
        dial->spawnCheats = {{"101", car, "Car delivered."}, {"Car", car, ""}, {"", car, ""}, {"999", Template{}, ""}};
        if (tune) tune(*dial);
        d->SetActive(true);
        return dial;
    }
    void Type(MobilePhoneDial& d, const std::string& code) {
        for (char c : code) d.PressKey(std::string(1, c));
    }
    // Types and calls; each placed car is moved out of the way of the next.
    void Cheat(MobilePhoneDial& d, const std::string& code = "101") {
        Type(d, code);
        d.Call();
        if (GameObject* v = spawner->lastSpawned()) v->transform()->SetPosition({0, -50, 0});
        world.Step(2);
    }
    std::string Toast() const { return toast->Current(); }
    // Raises displayed, rewarded and closed in that order, with the latest token as the show id.
    // Leaving out the reward stands for an ad closed early. Needs a world built with ads, since it
    // dereferences the rewarded ad.
    void CloseAd(bool rewarded) {
        FakeRewarded& r = *sdk->rewarded;
        ads::AdInfo info;
        info.showId = r.token;
        r.OnDisplayed.Invoke(info);
        if (rewarded) r.OnRewarded.Invoke(ads::Reward{"cheat", 1}, info);
        r.OnClosed.Invoke(info);
        world.Step(2);
    }
};

}  // namespace

// Each free placement must reach the stored count at once, so the loop checks both the dialler and
// Prefs after every cheat.
TEST(MobilePhoneDial, FiveFreeThenTheAdPaysForTheSixthAndStartsANewCycle) {
    DialWorld w;
    MobilePhoneDial* d = w.Dial();
    for (int i = 1; i <= 5; ++i) {
        w.Cheat(*d);
        EXPECT_EQ(d->freeUsed(), i);
        EXPECT_EQ(Prefs::GetInt("PhoneDialCheatGate_used"), i);
    }
    EXPECT_EQ(w.Toast(), "Car delivered.");
    EXPECT_EQ(Prefs::GetInt("PhoneDialCheatGate_cfg"), 5);
    // The sixth uses the entry without a message. When the ad has paid, the toast reads "Vehicle
    // spawned." and not "Car delivered.", which shows that the cheat dialled before the ad is the
    // one placed.
    w.Cheat(*d, "car");
    EXPECT_TRUE(d->waitingAd());
    EXPECT_EQ(w.spawned, 5);
    EXPECT_EQ(w.sdk->rewarded->shown, (std::vector<std::string>{"PhoneDial"}));
    w.Type(*d, "1");  // keys and Call wait for the ad
    d->Call();
    EXPECT_EQ(d->current(), "");
    w.CloseAd(true);
    EXPECT_FALSE(d->waitingAd());
    EXPECT_EQ(w.spawned, 6);
    // The paid cheat is not counted in the new cycle: the count goes from 5 to 0, and the next
    // free one makes it 1.
    EXPECT_EQ(d->freeUsed(), 0);
    EXPECT_EQ(w.Toast(), "Vehicle spawned.");
    w.Cheat(*d);
    EXPECT_EQ(d->freeUsed(), 1);
}

// With one free cheat the second call already needs an ad, so it plays the part of the sixth.
// Every case must end with nothing placed, nothing typed and the dialler no longer waiting.
TEST(MobilePhoneDial, WhenTheSixthCannotBePaidFor) {
    struct Case {
        const char* what;
        std::function<void(DialWorld&)> set;
        bool adShown;
        const char* toast;
    } cases[] = {
        // The ads manager would refuse these two without a word; the dialler says so and stays idle.
        {"ads switched off", [](DialWorld& w) { w.ads->disableAllAds = true; }, false, "Ad not ready, try again."},
        {"a show running", [](DialWorld& w) { w.ads->ShowRewardedPhoneDial([] {}); },  // someone else's show
         true, "Ad not ready, try again."},
        {"offline", [](DialWorld&) { Network::SetReachabilityOverride(false); }, false, "Please turn on internet."},
        {"no ad loaded", [](DialWorld& w) { w.sdk->rewarded->ready = false; }, false, "Ad not ready, try again."},
        {"no reward", [](DialWorld& w) { w.CloseAd(false); }, true, "Ad not completed."},
    };
    for (const Case& c : cases) {
        DialWorld w;
        MobilePhoneDial* d = w.Dial(1);
        w.Cheat(*d);
        // An ad can be closed without a reward only once it is showing, so this case acts after
        // the second call; the others set their obstacle before it.
        bool afterCall = std::string(c.what) == "no reward";
        if (!afterCall) c.set(w);
        w.Cheat(*d);
        if (afterCall) c.set(w);
        EXPECT_FALSE(d->waitingAd()) << c.what;
        EXPECT_EQ(w.spawned, 1) << c.what;
        EXPECT_EQ(w.Toast(), c.toast) << c.what;
        // The list holds shows from any caller, so the "a show running" row expects true although
        // the dialler itself started none.
        EXPECT_EQ(!w.sdk->rewarded->shown.empty(), c.adShown) << c.what;
        EXPECT_EQ(d->current(), "") << c.what;
    }
}

// The refused second call leaves the dialler idle, so bypass can be switched on and the same code
// tried again at once.
TEST(MobilePhoneDial, WithoutAnAdsManagerTheSixthAsksForAnAdAndBypassPlacesAtOnce) {
    DialWorld w(false);
    MobilePhoneDial* d = w.Dial(1);
    w.Cheat(*d);
    w.Cheat(*d);
    EXPECT_EQ(w.Toast(), "Watch an ad to use more cheats.");
    EXPECT_EQ(w.spawned, 1);
    d->bypassAdsForTesting = true;
    w.Cheat(*d);
    EXPECT_EQ(w.spawned, 2);
    // Bypass acts like a watched ad: the count was 1 of 1, and the placement starts a new cycle at
    // 0 instead of raising it to 2.
    EXPECT_EQ(d->freeUsed(), 0);
}

TEST(MobilePhoneDial, FailedPlacementsAreFreeAndCodesMatchInAnyCaseButExactly) {
    DialWorld w;
    MobilePhoneDial* d = w.Dial();
    // The rows share one dialler, so the count carries over: "CAR" uses one, and the wrong codes
    // after it must leave it at 1. The trailing space in "car " is not trimmed.
    struct Case {
        const char* typed;
        const char* toast;
        int freeUsed;
    } cases[] = {
        {"CAR", "Vehicle spawned.", 1},
        {"car ", "Wrong code.", 1},
        {"999", "Wrong code.", 1},  // an entry without a vehicle is no cheat
        {"12", "Wrong code.", 1},
    };
    for (const Case& c : cases) {
        w.Cheat(*d, c.typed);
        EXPECT_EQ(w.Toast(), c.toast) << c.typed;
        EXPECT_EQ(d->freeUsed(), c.freeUsed) << c.typed;
        // The field is emptied after every call, including one with a wrong code.
        EXPECT_EQ(w.field->text(), "") << c.typed;
    }
    w.spawner->player = nullptr;  // no basis: blocked, not counted
    w.Cheat(*d);
    EXPECT_EQ(w.Toast(), "Spawn blocked.");
    EXPECT_EQ(d->freeUsed(), 1);
}

// The limit is checked before a key is added, not after. Eleven characters are under twelve, so
// "ab" goes in whole and makes thirteen; "c" then finds the text over the limit and is dropped.
TEST(MobilePhoneDial, TypingStopsAtTwelveAndAWideKeyGoesInWhole) {
    DialWorld w;
    MobilePhoneDial* d = w.Dial();
    EXPECT_TRUE(w.field->readOnly);
    w.Type(*d, "12345678901");
    d->PressKey("ab");
    d->PressKey("c");
    EXPECT_EQ(d->current(), "12345678901ab");
    EXPECT_EQ(w.field->text(), "12345678901ab");
    d->Clear();
    EXPECT_EQ(w.field->text(), "");
}

// The second cheat is past the single free one, so an ad is pending when the phone closes. Closing
// ends the wait on the dialler's side, while the ad itself can still report a reward later.
TEST(MobilePhoneDial, TheClosedPhoneTakesNoKeysAndClosingDropsTheAd) {
    DialWorld w;
    MobilePhoneDial* d = w.Dial(1);
    w.Cheat(*d);
    w.Cheat(*d);
    ASSERT_TRUE(d->waitingAd());
    d->Close();
    EXPECT_FALSE(w.panel->IsOpen());
    EXPECT_FALSE(d->waitingAd());
    d->PressKey("1");
    EXPECT_EQ(d->current(), "");
    // A reward that arrives after the phone closed starts a new cycle but places nothing.
    w.CloseAd(true);
    EXPECT_EQ(d->freeUsed(), 0);
    EXPECT_EQ(w.spawned, 1);
}

// The stored count is valid only together with the free limit it was made under, so both are kept
// and compared when the dialler starts.
TEST(MobilePhoneDial, TheCountSurvivesANewGameUnlessTheFreeCountChanged) {
    struct Case {
        int storedUsed, storedCfg, freeCheats;
        int expected;
    } cases[] = {
        {3, 5, 5, 3},   // the same cycle goes on
        {3, 4, 5, 0},   // another free count: a new cycle
        {-2, 5, 5, 0},  // a damaged count reads as none used
        {0, 1, 0, 0},   // no free cheats means one
    };
    for (const Case& c : cases) {
        DialWorld w;
        Prefs::SetInt("PhoneDialCheatGate_used", c.storedUsed);
        Prefs::SetInt("PhoneDialCheatGate_cfg", c.storedCfg);
        MobilePhoneDial* d = w.Dial(c.freeCheats);
        EXPECT_EQ(d->freeUsed(), c.expected) << c.storedUsed << "/" << c.storedCfg;
        // The limit in force is written back, not the raw setting: a setting of 0 is stored as 1,
        // and in the second row the old 4 becomes 5.
        EXPECT_EQ(Prefs::GetInt("PhoneDialCheatGate_cfg"), d->FreeUses());
    }
    DialWorld w;
    MobilePhoneDial* d = w.Dial(0);
    w.Cheat(*d);
    w.Cheat(*d);
    EXPECT_TRUE(d->waitingAd());  // one free, then the ad
}
