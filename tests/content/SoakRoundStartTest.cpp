// The soak's round start: the script's button puts the player on foot back on the scene's start
// point and the vehicles parked near it back on their spots; a vehicle parked far off, and
// everything while the player sits in a vehicle, is left alone.
#include <gtest/gtest.h>

#include "content/SoakRoundStart.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/Rigidbody.h"
#include "support/TestWorld.h"
#include "vehicles/CarInteraction.h"

namespace kd {
namespace {

struct RoundScene {
    test::TestWorld world;
    CarInteraction* ci = nullptr;
    GameObject* player = nullptr;
    GameObject* nearCar = nullptr;
    GameObject* farCar = nullptr;
    SoakRoundStart* probe = nullptr;

    RoundScene() {
        GameObject* start = world.Make("PlayerStart");
        start->transform()->SetPositionAndRotation({10, 0, 5}, Quaternion::Euler(0, 90, 0));
        player = world.Make("Player");
        player->transform()->SetPosition({30, 0, 30});  // where a save put him
        ci = world.Make("CarInteraction")->AddComponent<CarInteraction>();
        ci->SetEnabled(false);
        ci->player1 = player;
        nearCar = world.Make("CarSpot_1");
        nearCar->transform()->SetPosition({20, 0, 10});
        nearCar->AddComponent<Rigidbody>();
        farCar = world.Make("FarCar");
        farCar->transform()->SetPosition({300, 0, 0});
        ci->enterableCars = {nearCar, farCar};
        probe = world.Make("SoakRoundStart")->AddComponent<SoakRoundStart>();
        world.Step();
    }
    // A press as the script player makes it, latched at the frame's start as the game's input does.
    void Press() {
        VirtualInput::SetButton(SoakRoundStart::kButton, true);
        VirtualInput::Latch();
        world.Step();
        VirtualInput::SetButton(SoakRoundStart::kButton, false);
        VirtualInput::Latch();
        world.Step();
    }
};

TEST(SoakRoundStart, PutsThePlayerOnTheStartPointAndNearVehiclesOnTheirSpots) {
    RoundScene s;
    s.player->transform()->SetPosition({-40, 0, 7});
    s.nearCar->transform()->SetPositionAndRotation({50, 0, -20}, Quaternion::Euler(0, 30, 0));
    s.nearCar->GetComponent<Rigidbody>()->SetVelocity({5, 0, 0});
    s.farCar->transform()->SetPosition({310, 0, 0});
    s.Press();
    ASSERT_EQ(s.probe->rounds, 1);
    EXPECT_LT((s.player->transform()->position() - Vector3{10, 0.2f, 5}).magnitude(), 0.01f);
    EXPECT_NEAR(s.player->transform()->eulerAngles().y, 90, 0.1f);
    EXPECT_LT((s.nearCar->transform()->position() - Vector3{20, 0, 10}).magnitude(), 0.01f);
    Vector3 v = s.nearCar->GetComponent<Rigidbody>()->velocity();
    v.y = 0;  // it falls a frame's worth: there is no ground here
    EXPECT_LT(v.magnitude(), 0.01f);
    EXPECT_LT((s.farCar->transform()->position() - Vector3{310, 0, 0}).magnitude(), 0.01f);  // not one of the start's
}

TEST(SoakRoundStart, DoesNothingWhileThePlayerSitsInAVehicle) {
    RoundScene s;
    s.ci->playerInCar = true;
    s.player->transform()->SetPosition({-40, 0, 7});
    s.Press();
    EXPECT_LT((s.player->transform()->position() - Vector3{-40, 0, 7}).magnitude(), 0.01f);
}

}  // namespace
}  // namespace kd
