/*
 * Exercises the data side of rigging without solving a pose: how the rig and builder layer above a
 * constraint scale its weight, how a builder gathers rigs when it wakes, and how an aim constraint
 * averages its sources. Each test builds a small object tree in a TestWorld and asks the
 * components directly, with no frames stepped.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/anim/MultiAimConstraint.h"
#include "platform/anim/Rig.h"
#include "platform/anim/RigBuilder.h"
#include "platform/anim/TwoBoneIKConstraint.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

TEST(Rig, ConstraintWeightIsScaledByItsRigAndRigLayer) {
    TestWorld world;
    GameObject* body = world.Make("Body");
    auto* builder = body->AddComponent<RigBuilder>();
    GameObject* aimRigObject = world.Make("AimRig", body->transform());
    auto* rig = aimRigObject->AddComponent<Rig>();
    GameObject* head = world.Make("HeadAim", aimRigObject->transform());
    auto* aim = head->AddComponent<MultiAimConstraint>();
    // Woken before the rig existed, the builder found nothing; the list is filled by hand.
    ASSERT_EQ(builder->layers.size(), 0u);
    builder->layers.push_back({Ref<Rig>(rig), true});

    struct Case {
        float rigWeight, constraintWeight, expect;
    };
    // The two weights multiply, so 0.5 and 0.5 give 0.25. A rig weight of 2 counts as 1 and one of
    // -1 as 0; NaN must also come out as 0, or it would spread into whatever is blended by it.
    for (Case k : {Case{1, 1, 1}, Case{0.5f, 0.5f, 0.25f}, Case{2, 1, 1}, Case{-1, 1, 0}, Case{NAN, 1, 0}}) {
        rig->weight = k.rigWeight;
        aim->weight = k.constraintWeight;
        EXPECT_FLOAT_EQ(aim->EffectiveWeight(), k.expect) << k.rigWeight << " " << k.constraintWeight;
    }
    // The last case left the rig at NaN. With both weights at 1 again, a zero below can only come
    // from the layer or the rig being switched off.
    rig->weight = 1;
    builder->layers[0].active = false;
    EXPECT_EQ(aim->EffectiveWeight(), 0.0f);
    builder->layers[0].active = true;
    rig->SetEnabled(false);
    EXPECT_EQ(aim->EffectiveWeight(), 0.0f);
}

TEST(Rig, BuilderCollectsTheRigsBelowItWhenItWakesWithNoList) {
    TestWorld world;
    GameObject* body = world.Make("Body");
    // The body stays inactive while the tree is put together, so the builder wakes at
    // SetActive(true), with both rigs already below it.
    body->SetActive(false);
    auto* hands = world.Make("Hands", body->transform())->AddComponent<Rig>();
    auto* legs = world.Make("Legs", body->transform())->AddComponent<Rig>();
    auto* builder = body->AddComponent<RigBuilder>();
    body->SetActive(true);
    ASSERT_EQ(builder->layers.size(), 2u);
    EXPECT_EQ(builder->layers[0].rig.get(), hands);
    EXPECT_EQ(builder->layers[1].rig.get(), legs);
    // The result points into the list itself, not at a copy.
    EXPECT_EQ(builder->FindLayer(legs), &builder->layers[1]);
}

TEST(Rig, AimTargetIsTheWeightedAverageOfTheSourcesThatCount) {
    TestWorld world;
    auto* aim = world.Make("Aim")->AddComponent<MultiAimConstraint>();
    GameObject* a = world.Make("A");
    GameObject* b = world.Make("B");
    GameObject* gone = world.Make("Gone");
    a->transform()->SetPosition({0, 0, 0});
    b->transform()->SetPosition({4, 0, 0});
    // The destroyed source and the one of weight 0 drop out, leaving (0 * 1 + 4 * 3) / (1 + 3) =
    // 3. Were the lost 5 still in the divisor, x would be 12 / 9.
    aim->sourceObjects = {{Ref<Transform>(a->transform()), 1},
                          {Ref<Transform>(b->transform()), 3},
                          {Ref<Transform>(gone->transform()), 5},
                          {Ref<Transform>(a->transform()), 0}};
    DestroyImmediate(gone);
    Vector3 p;
    ASSERT_TRUE(aim->TargetPosition(p));
    EXPECT_FLOAT_EQ(p.x, 3.0f);
    // With no source left there is no target, so callers must check the result before they use p.
    aim->sourceObjects.clear();
    EXPECT_FALSE(aim->TargetPosition(p));

    auto* ik = world.Make("Hand")->AddComponent<TwoBoneIKConstraint>();
    EXPECT_FALSE(ik->complete());
    // Root and mid are the same transform and no hint is set: complete() asks for neither distinct
    // bones nor a hint.
    ik->root = a->transform();
    ik->mid = a->transform();
    ik->tip = b->transform();
    ik->target = b->transform();
    EXPECT_TRUE(ik->complete());
}
