// The rig solve: a two-bone chain reaching, pointing and bending towards its hint; an aimed bone
// turning by weight; and the body applying its rigs after its pose.
#include <gtest/gtest.h>

#include "platform/anim/HumanoidBody.h"
#include "platform/anim/MultiAimConstraint.h"
#include "platform/anim/Rig.h"
#include "platform/anim/RigSolver.h"
#include "platform/anim/TwoBoneIKConstraint.h"
#include "support/TestWorld.h"

using namespace kd;
using kd::test::TestWorld;

namespace {

// An arm hanging straight down from a shoulder at 1.5 m: upper and lower bones of 0.3 m each.
struct Arm {
    explicit Arm(TestWorld& w) {
        GameObject* s = w.Make("Shoulder");
        s->transform()->SetPosition({0, 1.5f, 0});
        GameObject* e = w.Make("Elbow", s->transform());
        e->transform()->SetLocalPosition({0, -0.3f, 0});
        GameObject* h = w.Make("Hand", e->transform());
        h->transform()->SetLocalPosition({0, -0.3f, 0});
        target = w.Make("Target")->transform();
        hint = w.Make("Hint")->transform();
        ik = w.Make("IK")->AddComponent<TwoBoneIKConstraint>();
        ik->root = s->transform();
        ik->mid = e->transform();
        ik->tip = h->transform();
        ik->target = target;
    }
    Vector3 shoulder() const { return ik->root->position(); }
    Vector3 elbow() const { return ik->mid->position(); }
    Vector3 hand() const { return ik->tip->position(); }
    TwoBoneIKConstraint* ik;
    Transform* target;
    Transform* hint;
};

}  // namespace

TEST(RigSolver, TwoBoneChainReachesReachableTargetsBentTowardsTheHint) {
    struct Case {
        Vector3 target, hint;
    };
    // In front and to the side, close and nearly stretched; the straight starting arm has no bend
    // of its own, so the hint alone decides where the elbow goes.
    const Case cases[] = {
        {{0.2f, 1.3f, 0.35f}, {0, 1.2f, -1}},
        {{-0.3f, 1.1f, 0.2f}, {1, 1.2f, 0}},
        {{0, 1.5f, 0.55f}, {0, 0, 0.2f}},
        {{0.1f, 1.45f, 0.1f}, {0, 1.3f, 1}},
    };
    for (const Case& k : cases) {
        TestWorld w;
        Arm arm(w);
        arm.target->SetPosition(k.target);
        arm.hint->SetPosition(k.hint);
        arm.ik->hint = arm.hint;
        SolveTwoBoneIK(*arm.ik, 1);
        EXPECT_LT(Vector3::Distance(arm.hand(), k.target), 0.01f) << k.target.x << " " << k.target.z;
        // The bones keep their lengths.
        EXPECT_NEAR(Vector3::Distance(arm.shoulder(), arm.elbow()), 0.3f, 1e-3f);
        EXPECT_NEAR(Vector3::Distance(arm.elbow(), arm.hand()), 0.3f, 1e-3f);
        // The elbow lies on the hint's side of the shoulder-to-target line.
        Vector3 axis = (k.target - arm.shoulder()).normalized();
        auto across = [&](Vector3 p) {
            Vector3 v = p - arm.shoulder();
            return v - axis * Vector3::Dot(v, axis);
        };
        EXPECT_GT(Vector3::Dot(across(arm.elbow()), across(k.hint)), 0.0f) << k.target.x << " " << k.target.z;
    }
}

TEST(RigSolver, TwoBoneChainPointsStraightAtATargetOutOfReach) {
    TestWorld w;
    Arm arm(w);
    arm.target->SetPosition({2, 1.5f, 1});
    SolveTwoBoneIK(*arm.ik, 1);
    Vector3 dir = (arm.target->position() - arm.shoulder()).normalized();
    EXPECT_LT(Vector3::Angle(arm.elbow() - arm.shoulder(), dir), 1.0f);
    EXPECT_LT(Vector3::Angle(arm.hand() - arm.shoulder(), dir), 1.0f);
    EXPECT_NEAR(Vector3::Distance(arm.hand(), arm.shoulder()), 0.6f, 0.005f);
}

TEST(RigSolver, TwoBoneWeightBlendsFromThePoseAndTheTipTakesTheTargetRotation) {
    TestWorld w;
    Arm arm(w);
    arm.target->SetPositionAndRotation({0.3f, 1.4f, 0.3f}, Quaternion::Euler(0, 90, 0));
    Vector3 before = arm.hand();
    SolveTwoBoneIK(*arm.ik, 0);
    EXPECT_LT(Vector3::Distance(arm.hand(), before), 1e-5f);
    EXPECT_LT(Quaternion::Angle(arm.ik->tip->rotation(), Quaternion::identity()), 0.01f);

    SolveTwoBoneIK(*arm.ik, 0.5f);
    float half = Vector3::Distance(arm.hand(), arm.target->position());
    EXPECT_GT(half, 0.02f);
    EXPECT_LT(half, Vector3::Distance(before, arm.target->position()));
    EXPECT_NEAR(Quaternion::Angle(arm.ik->tip->rotation(), arm.target->rotation()), 45.0f, 1.0f);

    // A missing target leaves the chain alone.
    TestWorld w2;
    Arm loose(w2);
    loose.ik->target = nullptr;
    Vector3 hand = loose.hand();
    SolveTwoBoneIK(*loose.ik, 1);
    EXPECT_EQ(loose.hand(), hand);
}

TEST(RigSolver, MultiAimTurnsTheBoneTowardsItsTargetByWeight) {
    struct Case {
        float weight, expectAngle;  // degrees left between the aim axis and the target
    };
    for (Case k : {Case{1, 0}, Case{0.5f, 45}, Case{0, 90}}) {
        TestWorld w;
        GameObject* head = w.Make("Head");
        GameObject* target = w.Make("Target");
        target->transform()->SetPosition({5, 0, 0});  // 90 degrees to the right of the face
        auto* aim = w.Make("Aim")->AddComponent<MultiAimConstraint>();
        aim->constrainedObject = head->transform();
        aim->sourceObjects.push_back({target->transform(), 1});
        SolveMultiAim(*aim, k.weight);
        EXPECT_NEAR(Vector3::Angle(head->transform()->forward(), Vector3::right()), k.expectAngle, 0.5f) << k.weight;
    }
    // The limit caps the turn.
    TestWorld w;
    GameObject* head = w.Make("Head");
    auto* aim = w.Make("Aim")->AddComponent<MultiAimConstraint>();
    aim->constrainedObject = head->transform();
    GameObject* target = w.Make("Target");
    target->transform()->SetPosition({5, 0, 0});
    aim->sourceObjects.push_back({target->transform(), 1});
    aim->minLimit = -30;
    aim->maxLimit = 30;
    SolveMultiAim(*aim, 1);
    EXPECT_NEAR(Vector3::Angle(head->transform()->forward(), Vector3::forward()), 30.0f, 0.5f);
}

TEST(RigSolver, BodySolvesItsRigsAfterThePoseByTheRigWeight) {
    TestWorld w;
    GameObject* character = w.Make("Character");
    GameObject* bodyObj = w.Make("Body", character->transform());
    auto* body = bodyObj->AddComponent<HumanoidBody>();
    // A head rig and a left-arm rig beside the body, as a character's builder makes them.
    auto* rig = w.Make("AimRig", character->transform())->AddComponent<Rig>();
    GameObject* look = w.Make("LookAt", character->transform());
    look->transform()->SetPosition({3, 1.7f, 0});
    auto* aim = w.Make("HeadAim", rig->transform())->AddComponent<MultiAimConstraint>();
    aim->constrainedObject = body->bone(HumanBone::Head);
    aim->sourceObjects.push_back({look->transform(), 1});
    GameObject* grip = w.Make("Grip", character->transform());
    grip->transform()->SetPosition({0.1f, 1.3f, 0.4f});
    auto* ik = w.Make("LeftHandIK", rig->transform())->AddComponent<TwoBoneIKConstraint>();
    ik->root = body->bone(HumanBone::LeftUpperArm);
    ik->mid = body->bone(HumanBone::LeftLowerArm);
    ik->tip = body->bone(HumanBone::LeftHand);
    ik->target = grip->transform();
    // A constraint on bones of another body is not this body's to solve.
    GameObject* other = w.Make("Other");
    auto* stray = w.Make("Stray", rig->transform())->AddComponent<MultiAimConstraint>();
    stray->constrainedObject = other->transform();
    stray->sourceObjects.push_back({look->transform(), 1});

    rig->weight = 0;
    w.Step(2);
    EXPECT_EQ(body->rigConstraintCount(), 2u);
    Vector3 face = body->bone(HumanBone::Head)->forward();
    EXPECT_LT(Vector3::Angle(face, Vector3::forward()), 5.0f);
    EXPECT_GT(Vector3::Distance(body->bone(HumanBone::LeftHand)->position(), grip->transform()->position()), 0.2f);

    rig->weight = 1;
    w.Step(2);
    Vector3 toLook = look->transform()->position() - body->bone(HumanBone::Head)->position();
    EXPECT_LT(Vector3::Angle(body->bone(HumanBone::Head)->forward(), toLook), 1.0f);
    EXPECT_LT(Vector3::Distance(body->bone(HumanBone::LeftHand)->position(), grip->transform()->position()), 0.01f);
    EXPECT_EQ(other->transform()->rotation(), Quaternion::identity());
    // The pose is made anew each frame: the solve does not pile up.
    w.Step(3);
    EXPECT_LT(Vector3::Distance(body->bone(HumanBone::LeftHand)->position(), grip->transform()->position()), 0.01f);
}
