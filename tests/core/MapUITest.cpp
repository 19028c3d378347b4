// The full map: what opening and closing switch, the canvas sorting, the hidden UI coming back
// as it was when the map opened, the phone, taps, and the follower that carries the map camera.
#include <gtest/gtest.h>

#include "core/GameObjectExtensions.h"
#include "core/MapTap.h"
#include "core/MapUI.h"
#include "core/PlayerFollow.h"
#include "phone/MobilePhonePanel.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/RectTransform.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

namespace {
class Map : public ::testing::Test {
protected:
    void SetUp() override {
        canvasObj = world.Make("Overlays");
        canvas = canvasObj->AddComponent<Canvas>();
        canvas->sortingOrder = 7;
        root = world.Make("FullMap", canvasObj->transform());
        world.Make("Sibling", canvasObj->transform());
        cam = world.Make("MapCamera");
        for (int i = 0; i < 3; ++i) hidden[i] = world.Make("Hud" + std::to_string(i));
    }
    void MakeMap(bool overrideSorting = true) {
        GameObject* g = world.Make("MapUI");
        g->SetActive(false);
        map = g->AddComponent<MapUI>();
        map->fullMapRoot = root;
        map->fullMapCamera = cam;
        map->useOverrideSorting = overrideSorting;
        for (GameObject* h : hidden) map->uiToHide.push_back(h);
        map->uiToHide.push_back(nullptr);  // a listed object that is gone is skipped
        g->SetActive(true);
    }
    TestWorld world;
    GameObject* canvasObj = nullptr;
    Canvas* canvas = nullptr;
    GameObject* root = nullptr;
    GameObject* cam = nullptr;
    GameObject* hidden[3] = {};
    MapUI* map = nullptr;
};
}  // namespace

TEST_F(Map, OpenShowsAboveEverythingAndCloseRestores) {
    MakeMap();
    EXPECT_FALSE(map->IsOpen());  // starts closed
    EXPECT_FALSE(cam->activeSelf());
    map->Open();
    EXPECT_TRUE(map->IsOpen());
    EXPECT_TRUE(cam->activeSelf());
    EXPECT_TRUE(canvas->overrideSorting);
    EXPECT_EQ(canvas->sortingOrder, 5000);
    EXPECT_EQ(root->transform()->GetSiblingIndex(), 1);  // last among its siblings
    for (GameObject* h : hidden) EXPECT_FALSE(h->activeSelf());
    map->Close();
    EXPECT_FALSE(map->IsOpen());
    EXPECT_FALSE(cam->activeSelf());
    EXPECT_FALSE(canvas->overrideSorting);
    EXPECT_EQ(canvas->sortingOrder, 7);
    for (GameObject* h : hidden) EXPECT_TRUE(h->activeSelf());
}

TEST_F(Map, HiddenUiComesBackAsItWasWhenTheMapOpened) {
    hidden[1]->SetActive(false);  // off when the map is made...
    MakeMap();
    hidden[1]->SetActive(true);   // ...but on when it opens
    hidden[2]->SetActive(false);  // and this one off when it opens
    map->Open();
    hidden[0]->SetActive(true);  // someone else shows one while the map is open
    map->Close();
    EXPECT_TRUE(hidden[0]->activeSelf());
    EXPECT_TRUE(hidden[1]->activeSelf());
    EXPECT_FALSE(hidden[2]->activeSelf());
    hidden[0]->SetActive(false);
    map->Close();  // a second close has nothing left to restore
    EXPECT_FALSE(hidden[0]->activeSelf());
}

TEST_F(Map, WithoutOverrideSortingTheCanvasIsLeftAlone) {
    MakeMap(false);
    map->Open();
    EXPECT_FALSE(canvas->overrideSorting);
    EXPECT_EQ(canvas->sortingOrder, 7);
}

TEST_F(Map, MapAndPhoneNeverStayOpenTogether) {
    GameObject* phoneObj = world.Make("Phone");
    phoneObj->SetActive(false);
    auto* phone = phoneObj->AddComponent<MobilePhonePanel>();
    phone->phoneRoot = phoneObj->AddComponent<RectTransform>();
    phoneObj->SetActive(true);
    MakeMap();
    world.Step();
    phone->Open();
    map->Open();
    EXPECT_FALSE(phone->isOpen);  // opening the map closed the phone
    world.Step();
    EXPECT_TRUE(map->IsOpen());
    phone->Open();  // the phone opens over the map once the hand has drawn it
    world.StepSeconds(0.3f);
    EXPECT_FALSE(map->IsOpen());
    EXPECT_TRUE(phone->isOpen);
}

TEST_F(Map, TapsOpenOrToggle) {
    MakeMap();
    PointerEventData e;
    map->OnPointerClick(e);
    map->OnPointerClick(e);
    EXPECT_TRUE(map->IsOpen());  // a tap on the map only opens it
    map->toggleOnTap = true;
    map->OnPointerClick(e);
    EXPECT_FALSE(map->IsOpen());

    auto* tap = world.Make("MiniMap")->AddComponent<MapTap>();
    tap->OnPointerClick(e);  // no map set: nothing
    tap->mapUI = map;
    tap->OnPointerClick(e);
    tap->OnPointerClick(e);
    EXPECT_TRUE(map->IsOpen());
    tap->toggle = true;
    tap->OnPointerClick(e);
    EXPECT_FALSE(map->IsOpen());
}

TEST(PlayerFollowTest, FollowsTheVehicleWhileDrivingElseThePlayer) {
    TestWorld world;
    GameObject* player = world.Make("Player");
    player->transform()->SetPositionAndRotation({5, 0, 5}, Quaternion::Euler(0, 90, 0));
    GameObject* car = world.Make("Car");
    car->transform()->SetPositionAndRotation({40, 2, -3}, Quaternion::Euler(0, 30, 0));
    auto* follow = world.Make("Follower")->AddComponent<PlayerFollow>();
    follow->followRotation = true;

    world.Step();  // no player set, no vehicle: stays
    EXPECT_EQ(follow->transform()->position(), Vector3(0, 0, 0));
    follow->playerTransform = player->transform();
    follow->onFootOffset = {0, 10, 0};
    world.Step();
    EXPECT_EQ(follow->transform()->position(), Vector3(5, 10, 5));
    follow->currentVehicle = car->transform();  // the vehicle interaction's word on entry
    world.Step();
    EXPECT_EQ(follow->transform()->position(), Vector3(40, 3, -3));
    EXPECT_LT(Quaternion::Angle(follow->transform()->rotation(), car->transform()->rotation()), 0.01f);
    follow->currentVehicle = nullptr;
    world.Step();
    EXPECT_EQ(follow->transform()->position(), Vector3(5, 10, 5));
}

namespace {
struct Marker : Component {};
}  // namespace

TEST(ExtensionsTest, ChildrenOnlyParentsOnlyGetOrAddAndRemoval) {
    using namespace kd::Extensions;
    TestWorld world;
    GameObject* top = world.Make("Top");
    GameObject* mid = world.Make("Mid", top->transform());
    GameObject* leaf = world.Make("Leaf", mid->transform());
    top->AddComponent<Marker>();
    mid->AddComponent<Marker>();
    leaf->AddComponent<Marker>();
    leaf->SetActive(false);
    EXPECT_EQ(ComponentExtensions::GetComponentsInChildrenOnly<Marker>(*top).size(), 1u);
    EXPECT_EQ(ComponentExtensions::GetComponentsInChildrenOnly<Marker>(*top, true).size(), 2u);
    EXPECT_EQ(ComponentExtensions::GetComponentsInParentsOnly<Marker>(*leaf).size(), 2u);
    EXPECT_EQ(ComponentExtensions::GetComponentsInParentsOnly<Marker>(*top).size(), 0u);

    GameObject* bare = world.Make("Bare", top->transform());
    EXPECT_EQ(GameObjectExtensions::GetOrAddComponent<Marker>(*top, true), top->GetComponent<Marker>());
    Marker* added = GameObjectExtensions::GetOrAddComponent<Marker>(*bare);
    EXPECT_EQ(bare->GetComponent<Marker>(), added);

    EXPECT_EQ(GameObjectExtensions::RemoveComponentsInHierarchy<Marker>(*mid, true), 2);  // inactive leaf too
    EXPECT_EQ(leaf->GetComponent<Marker>(), nullptr);
    EXPECT_EQ(ComponentExtensions::DestroyAllInHierarchy<Marker>(*top), 2);
    EXPECT_NE(top->GetComponent<Marker>(), nullptr);  // at the end of the frame
    world.Step();
    EXPECT_EQ(top->GetComponent<Marker>(), nullptr);
    EXPECT_EQ(bare->GetComponent<Marker>(), nullptr);
}
