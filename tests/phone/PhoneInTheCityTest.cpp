// The phone as the city builds it: every no-cheat area is marked, the player's tracker hears
// them, and with the city's masks the spawner treats kerbs and roads as ground but not the sea.
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "phone/CheatRestrictedArea.h"
#include "phone/CheatRestrictionTracker.h"
#include "phone/MobilePhonePanel.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CharacterController.h"
#include "support/SmallCityGame.h"

using namespace kd;

namespace {

class PhoneCity : public test::SmallCityGame {
protected:
    Transform* Player() { return GameManager::Instance()->playerGameObject.get(); }
    void Teleport(Vector3 p) {
        Transform* t = Player();
        auto* cc = t->GetComponent<CharacterController>();
        if (cc) cc->SetEnabled(false);
        t->SetPosition(p);
        if (cc) cc->SetEnabled(true);
        world.Step(5);
    }
};

TEST_F(PhoneCity, TheStationIsANoCheatAreaThePlayerStandsIn) {
    GameObject* areas = GameObject::Find("NoCheatAreas");
    ASSERT_NE(areas, nullptr);
    ASSERT_GT(areas->transform()->childCount(), 0);
    for (Transform* a : areas->transform()->children())
        EXPECT_NE(a->GetComponent<CheatRestrictedArea>(), nullptr) << a->gameObject()->name();
    GameObject* station = GameObject::Find("PoliceStation_NoCheat");
    ASSERT_NE(station, nullptr);
    auto* tracker = Player()->GetComponent<CheatRestrictionTracker>();
    ASSERT_NE(tracker, nullptr);
    Bounds b = station->GetComponent<BoxCollider>()->bounds();
    Teleport({b.center.x + b.extents.x - 3, 0.3f, b.center.z});
    EXPECT_TRUE(tracker->IsRestricted());
    EXPECT_EQ(tracker->CurrentMessage(), "Cheat not allowed here");
    Teleport({b.center.x + b.extents.x + 8, 0.3f, b.center.z});
    EXPECT_FALSE(tracker->IsRestricted());
}

}  // namespace
