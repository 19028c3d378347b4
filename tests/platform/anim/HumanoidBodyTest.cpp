#include <gtest/gtest.h>

#include "content/PlayerAnimatorController.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/anim/Animator.h"
#include "platform/anim/HumanoidBody.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CharacterJoint.h"
#include "support/RagdollStrike.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

TEST(HumanoidBody, BuildsEveryBoneAndWalksWithOppositeLegs) {
    TestWorld w;
    Engine::AddSystem(std::make_shared<AnimationSystem>());
    GameObject* g = w.Make("Walker");
    auto* anim = g->AddComponent<Animator>();
    anim->runtimeAnimatorController = content::MakePlayerAnimatorController();
    auto* body = g->AddComponent<HumanoidBody>();
    for (int i = 0; i < kHumanBoneCount; ++i) ASSERT_NE(body->bone(static_cast<HumanBone>(i)), nullptr) << i;
    EXPECT_TRUE(body->bone(HumanBone::LeftLowerLeg)->IsChildOf(body->bone(HumanBone::Hips)));
    anim->SetFloat("Vertical", 1.0f);
    bool sawOpposite = false;
    for (int f = 0; f < 90; ++f) {
        w.Step();
        float left = body->bone(HumanBone::LeftUpperLeg)->localEulerAngles().x;
        float right = body->bone(HumanBone::RightUpperLeg)->localEulerAngles().x;
        float l = Mathf::DeltaAngle(0, left), r = Mathf::DeltaAngle(0, right);
        if (l * r < 0 && Mathf::Abs(l) > 5 && Mathf::Abs(r) > 5) sawOpposite = true;
    }
    EXPECT_TRUE(sawOpposite);
    // Dead lies down: the hips turn far from upright.
    body->dead = true;
    w.Step(5);
    EXPECT_GT(Vector3::Angle(body->bone(HumanBone::Spine)->up(), Vector3::up()), 45.0f);
}

TEST(HumanoidBody, RagdollFallsToTheGroundAndStopsFollowingTheAnimator) {
    TestWorld w;
    GameObject* ground = w.Make("Ground");
    ground->transform()->SetPosition({0, -0.5f, 0});
    ground->transform()->SetLocalScale({50, 1, 50});
    ground->AddComponent<BoxCollider>();
    GameObject* g = w.Make("Body");
    g->transform()->SetPosition({0, 2, 0});
    auto* body = g->AddComponent<HumanoidBody>();
    w.Step();
    body->MakeRagdoll({0, 0, 3});
    EXPECT_TRUE(body->isRagdoll());
    w.StepSeconds(4);
    Vector3 head = body->bone(HumanBone::Head)->position();
    EXPECT_LT(head.y, 1.0f);   // came down
    EXPECT_GT(head.y, -0.2f);  // and lies on the ground, not under it
    EXPECT_GT(head.z, 0.2f);   // thrown forward
}

// A pedestrian knocked down: his limbs are jointed to the limbs they hung from, in the pose he
// had, and a car at 25 m/s leaves him in one piece.
TEST(HumanoidBody, ARagdollStruckByACarStaysInOnePiece) {
    TestWorld w;
    kd::test::AddStrikeGround(w);
    GameObject* g = w.Make("Body");
    auto* body = g->AddComponent<HumanoidBody>();
    w.Step();
    // Posed as he walked: an arm forward.
    body->bone(HumanBone::LeftUpperArm)->SetLocalRotation(Quaternion::Euler(-40, 0, 0));
    body->MakeRagdoll();
    std::vector<CharacterJoint*> joints = g->GetComponentsInChildren<CharacterJoint>();
    EXPECT_EQ(joints.size(), 10u);  // every limb but the hips
    for (CharacterJoint* j : joints) EXPECT_TRUE(j->isActing()) << j->gameObject()->name();
    kd::test::DriveCarInto(w, {0, 0, 0});
    w.StepSeconds(3);
    EXPECT_GT(body->bone(HumanBone::Hips)->position().x, 3.0f);  // the car hit him
    EXPECT_LT(kd::test::PartSpread(g), 2.0f);
}
