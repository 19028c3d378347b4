// Joints between bodies: two jointed bodies stay together under gravity and when a car hits
// them, the twist and swing limits hold, and the joint lives exactly as long as both bodies are
// in the world (bodies switched off and on, rebuilt, destroyed in any order).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/scene/Core.h"
#include "support/PhysicsScene.h"
#include "support/TestWorld.h"

namespace kd {
namespace {

constexpr float kDt = PhysicsWorld::kFixedStep;

float AnchorGap(const PhysicsWorld& w, JointId j) {
    Vector3 a, b;
    w.JointWorldAnchors(j, a, b);
    return Vector3::Distance(a, b);
}

// An upper box and a lower one jointed where they meet, 1 m above the ground.
struct Pair {
    PhysicsWorld w;
    BodyId upper = 0, lower = 0;
    JointId joint = 0;

    explicit Pair(BodyType upperType = BodyType::Dynamic, float gravity = -9.81f) {
        w.SetGravity({0, gravity, 0});
        test::AddGround(w, 200);
        upper = test::AddBoxBody(w, {0, 1.5f, 0}, 8, {0.3f, 0.4f, 0.3f});
        w.SetBodyType(upper, upperType);
        lower = test::AddBoxBody(w, {0, 1.0f, 0}, 8, {0.15f, 0.6f, 0.15f});
    }
    // Joint on the lower box at its top, twisting about its length.
    JointId Join(JointDesc d = {}) {
        d.body = lower;
        d.connectedBody = upper;
        d.anchor = {0, 0.3f, 0};
        d.axis = {0, 1, 0};
        d.swingAxis = {1, 0, 0};
        PhysicsWorld::AutoConnect(d, w.bodyPosition(lower), w.bodyRotation(lower), w.bodyPosition(upper),
                                  w.bodyRotation(upper));
        joint = w.CreateJoint(d);
        return joint;
    }
};

TEST(CharacterJoint, AHangingLimbSwingsOnItsAnchorAndLandsInOnePiece) {
    Pair p;
    p.w.SetBodyType(p.upper, BodyType::Kinematic);
    ASSERT_NE(p.Join(), 0u);
    EXPECT_NEAR(AnchorGap(p.w, p.joint), 0.0f, 1e-5f);
    // Swung hard sideways, it swings about the anchor instead of falling off.
    p.w.SetBodyVelocity(p.lower, {4, 0, 0});
    float worst = 0;
    for (int s = 0; s < 150; ++s) {
        p.w.Step(kDt);
        worst = std::max(worst, AnchorGap(p.w, p.joint));
    }
    EXPECT_LT(worst, 0.03f);
    EXPECT_GT(p.w.bodyPosition(p.lower).y, 0.6f);  // still hanging
    // Let go of the upper box: the two fall and lie together.
    p.w.SetBodyType(p.upper, BodyType::Dynamic);
    for (int s = 0; s < 150; ++s) {
        p.w.Step(kDt);
        worst = std::max(worst, AnchorGap(p.w, p.joint));
    }
    EXPECT_LT(worst, 0.03f);
    EXPECT_LT(p.w.bodyPosition(p.upper).y, 0.5f);
}

TEST(CharacterJoint, BodiesHitByACarAt25MetresASecondStayJointed) {
    Pair p;
    p.Join();
    for (int s = 0; s < 60; ++s) p.w.Step(kDt);  // lying on the ground
    BodyId car = test::AddBoxBody(p.w, {-8, 0.8f, 0}, 1200, {1.8f, 1.2f, 4.0f});
    p.w.SetBodyVelocity(car, {25, 0, 0});
    float worst = 0, settled = 0;
    for (int s = 0; s < 150; ++s) {
        p.w.Step(kDt);
        worst = std::max(worst, AnchorGap(p.w, p.joint));
        if (s > 100) settled = std::max(settled, AnchorGap(p.w, p.joint));
    }
    EXPECT_GT(p.w.bodyPosition(p.upper).x, 5.0f);  // the car did hit them
    EXPECT_LT(worst, 0.05f);
    EXPECT_LT(settled, 0.01f);
    EXPECT_LT(Vector3::Distance(p.w.bodyPosition(p.upper), p.w.bodyPosition(p.lower)), 1.0f);
}

TEST(CharacterJoint, TwistAndSwingStopAtTheirLimits) {
    // The lower box is spun (without gravity) about one axis of the joint from its rest, and
    // kept spinning: it turns until that limit and no further.
    struct Case {
        const char* name;
        Vector3 spin;  // in the joint's axes: twist, swing1, swing2
        float lowTwist, highTwist, swing1, swing2;
        int angle;    // 0 twist, 1 swing1, 2 swing2
        float limit;  // where it must stop
    } cases[] = {
        {"twist up to high", {1, 0, 0}, -20, 70, 40, 40, 0, 70},
        {"twist down to low", {-1, 0, 0}, -20, 70, 40, 40, 0, -20},
        {"one-sided twist", {-1, 0, 0}, -60, -10, 40, 40, 0, -60},
        {"swing1 forward", {0, 1, 0}, -20, 20, 45, 30, 1, 45},
        {"swing1 back", {0, -1, 0}, -20, 20, 45, 30, 1, -45},
        {"swing2 narrower", {0, 0, 1}, -20, 20, 60, 25, 2, 25},
        {"swing2 other way", {0, 0, -1}, -20, 20, 60, 25, 2, -25},
    };
    for (const Case& c : cases) {
        Pair p(BodyType::Kinematic, 0.0f);
        JointDesc d;
        d.lowTwistLimit = c.lowTwist;
        d.highTwistLimit = c.highTwist;
        d.swing1Limit = c.swing1;
        d.swing2Limit = c.swing2;
        p.Join(d);
        // Joint axes in the world: twist is the lower box's y, swing1 its x, swing2 their cross.
        Vector3 twist{0, 1, 0}, swing1{1, 0, 0}, swing2 = Vector3::Cross(twist, swing1);
        Vector3 spin = (twist * c.spin.x + swing1 * c.spin.y + swing2 * c.spin.z) * 2.0f;
        float reached = 0, beyond = 0;
        for (int s = 0; s < 100; ++s) {
            p.w.SetBodyAngularVelocity(p.lower, spin);
            p.w.Step(kDt);
            Vector3 a = p.w.JointAngles(p.joint);
            float v = c.angle == 0 ? a.x : c.angle == 1 ? a.y : a.z;
            float along = c.limit > 0 ? v : -v;
            reached = std::max(reached, along);
            beyond = std::max(beyond, along - std::fabs(c.limit));
        }
        EXPECT_GT(reached, std::fabs(c.limit) - 3) << c.name;
        EXPECT_LT(beyond, 4.0f) << c.name;
        EXPECT_LT(AnchorGap(p.w, p.joint), 0.03f) << c.name;
    }
}

TEST(CharacterJoint, ItActsOnlyWhileBothBodiesAreInTheWorld) {
    struct Case {
        const char* name;
        bool offUpper, offLower;
    } cases[] = {{"connected body off", true, false}, {"own body off", false, true}, {"both off", true, true}};
    for (const Case& c : cases) {
        Pair p;
        p.Join();
        ASSERT_TRUE(p.w.IsJointActive(p.joint)) << c.name;
        EXPECT_EQ(p.w.activeJointCount(), 1u);
        if (c.offUpper) p.w.SetBodyEnabled(p.upper, false);
        if (c.offLower) p.w.SetBodyEnabled(p.lower, false);
        EXPECT_FALSE(p.w.IsJointActive(p.joint)) << c.name;
        EXPECT_TRUE(p.w.IsValidJoint(p.joint)) << c.name;
        EXPECT_EQ(p.w.activeJointCount(), 0u) << c.name;
        for (int s = 0; s < 10; ++s) p.w.Step(kDt);
        p.w.SetBodyEnabled(p.upper, true);
        EXPECT_EQ(p.w.IsJointActive(p.joint), !c.offLower) << c.name;
        p.w.SetBodyEnabled(p.lower, true);
        EXPECT_TRUE(p.w.IsJointActive(p.joint)) << c.name;
        // A joint switched off lets go, and holds again when back on.
        p.w.SetJointEnabled(p.joint, false);
        EXPECT_EQ(p.w.activeJointCount(), 0u) << c.name;
        p.w.SetJointEnabled(p.joint, true);
        EXPECT_EQ(p.w.activeJointCount(), 1u) << c.name;
        for (int s = 0; s < 60; ++s) p.w.Step(kDt);
        EXPECT_LT(AnchorGap(p.w, p.joint), 0.03f) << c.name;
    }
}

TEST(CharacterJoint, ARebuiltBodyKeepsItsJointAtTheAnchor) {
    Pair p(BodyType::Kinematic);
    p.Join();
    // A second box low on the lower body moves its centre of mass: the body is built again.
    ColliderDesc extra;
    extra.shape = ShapeDesc::Box({0.4f, 0.2f, 0.4f}, {0, -0.3f, 0});
    Vector3 comBefore = p.w.bodyCenterOfMass(p.lower);
    p.w.CreateCollider(extra, p.lower);
    ASSERT_NE(p.w.bodyCenterOfMass(p.lower), comBefore);
    EXPECT_TRUE(p.w.IsJointActive(p.joint));
    p.w.SetBodyVelocity(p.lower, {3, 0, 0});
    float worst = 0;
    for (int s = 0; s < 100; ++s) {
        p.w.Step(kDt);
        worst = std::max(worst, AnchorGap(p.w, p.joint));
    }
    EXPECT_LT(worst, 0.03f);
    // So does one rebuilt while it is switched off.
    p.w.SetBodyEnabled(p.lower, false);
    p.w.SetBodyMass(p.lower, 30);
    p.w.SetBodyEnabled(p.lower, true);
    for (int s = 0; s < 50; ++s) p.w.Step(kDt);
    EXPECT_LT(AnchorGap(p.w, p.joint), 0.03f);
}

TEST(CharacterJoint, DestroyingEitherBodyOrTheJointFirstLeavesNothingBehind) {
    for (int order = 0; order < 3; ++order) {
        Pair p;
        p.Join();
        for (int s = 0; s < 5; ++s) p.w.Step(kDt);
        if (order == 0) p.w.DestroyBody(p.upper);
        if (order == 1) p.w.DestroyBody(p.lower);
        if (order == 2) p.w.DestroyJoint(p.joint);
        EXPECT_FALSE(p.w.IsValidJoint(p.joint)) << order;
        EXPECT_EQ(p.w.jointCount(), 0u) << order;
        EXPECT_EQ(p.w.activeJointCount(), 0u) << order;
        for (int s = 0; s < 5; ++s) p.w.Step(kDt);
        p.w.DestroyJoint(p.joint);  // gone already: nothing happens
        p.w.DestroyBody(p.upper);
        p.w.DestroyBody(p.lower);
    }
    // A world going away with its joints still made.
    Pair p;
    p.Join();
    EXPECT_EQ(p.w.CreateJoint({}), 0u);  // no bodies
    JointDesc self;
    self.body = self.connectedBody = p.lower;
    EXPECT_EQ(p.w.CreateJoint(self), 0u);
}

// ---- the component ----------------------------------------------------------------------------

// Two boxes as a ragdoll's parts: the joint on the lower one, under a root that a pool switches
// off and on.
struct Limbs {
    test::TestWorld tw;
    GameObject* root = nullptr;
    GameObject* upperObject = nullptr;
    GameObject* lowerObject = nullptr;
    Rigidbody* upper = nullptr;
    Rigidbody* lower = nullptr;
    CharacterJoint* joint = nullptr;

    Limbs() {
        GameObject* ground = tw.Make("Ground");
        ground->transform()->SetPosition({0, -0.5f, 0});
        ground->AddComponent<BoxCollider>()->SetSize({100, 1, 100});
        root = tw.Make("Doll");
        upperObject = tw.Make("Spine", root->transform());
        upperObject->transform()->SetLocalPosition({0, 1.5f, 0});
        upperObject->transform()->SetLocalScale({0.3f, 0.4f, 0.3f});
        upperObject->AddComponent<BoxCollider>();
        upper = upperObject->AddComponent<Rigidbody>();
        lowerObject = tw.Make("Arm", root->transform());
        lowerObject->transform()->SetLocalPosition({0, 1.0f, 0});
        lowerObject->transform()->SetLocalScale({0.15f, 0.6f, 0.15f});
        lowerObject->AddComponent<BoxCollider>();
        lower = lowerObject->AddComponent<Rigidbody>();
        joint = lowerObject->AddComponent<CharacterJoint>();
        joint->SetAnchor({0, 0.5f, 0});  // the top of its unit box: 0.3 m up
        joint->SetAxis({0, 1, 0});
        joint->SetConnectedBody(upper);
    }
    PhysicsWorld& world() { return PhysicsSystem::Current()->world(); }
    // Between the arm's anchor and where it sits on the spine.
    float Gap() {
        Transform* u = upperObject->transform();
        return Vector3::Distance(lowerObject->transform()->TransformPoint({0, 0.5f, 0}),
                                 u->position() + u->rotation() * joint->connectedAnchor());
    }
};

TEST(CharacterJointComponent, TheAnchorIsInTheObjectsScaledSpaceAndTheConnectedOneIsWorkedOut) {
    Limbs l;
    ASSERT_TRUE(l.joint->isActing());
    // 0.3 m above the arm's centre, which is the bottom of the spine's box.
    EXPECT_LT(Vector3::Distance(l.joint->connectedAnchor(), {0, -0.2f, 0}), 1e-4f);
    l.lower->SetVelocity({0, 0, 5});
    l.tw.StepSeconds(3);
    EXPECT_LT(l.Gap(), 0.03f);
}

TEST(CharacterJointComponent, APoolSwitchingTheDollOffAndOnGetsTheSameJointBack) {
    Limbs l;
    JointId id = l.joint->physicsId();
    ASSERT_NE(id, 0u);
    for (int round = 0; round < 3; ++round) {
        l.root->SetActive(false);
        EXPECT_EQ(l.joint->physicsId(), id);
        EXPECT_FALSE(l.joint->isActing());
        EXPECT_EQ(l.world().activeJointCount(), 0u);
        l.tw.Step(3);
        // Back elsewhere, in its rest pose, and thrown.
        l.root->transform()->SetPosition({round * 5.0f, 0, 0});
        l.upperObject->transform()->SetLocalPositionAndRotation({0, 1.5f, 0}, Quaternion::identity());
        l.lowerObject->transform()->SetLocalPositionAndRotation({0, 1.0f, 0}, Quaternion::identity());
        l.root->SetActive(true);
        EXPECT_EQ(l.joint->physicsId(), id);
        EXPECT_TRUE(l.joint->isActing());
        l.lower->SetVelocity({6, 0, 0});
        l.tw.StepSeconds(2);
        EXPECT_LT(l.Gap(), 0.03f) << round;
    }
    // Only the arm switched off, then on.
    l.lowerObject->SetActive(false);
    EXPECT_FALSE(l.joint->isActing());
    l.lowerObject->SetActive(true);
    EXPECT_TRUE(l.joint->isActing());
}

TEST(CharacterJointComponent, AnyOrderOfTakingTheDollApartIsSafe) {
    // Each way of taking it apart, then a few frames: nothing dangles, nothing crashes.
    const char* ways[] = {"destroy connected object", "destroy own object",      "destroy joint",
                          "destroy connected body",   "destroy own body",        "destroy root",
                          "joint switched off",       "doll off, then destroyed"};
    for (int way = 0; way < static_cast<int>(std::size(ways)); ++way) {
        Limbs l;
        l.tw.Step(2);
        switch (way) {
            case 0:
                DestroyImmediate(l.upperObject);
                break;
            case 1:
                DestroyImmediate(l.lowerObject);
                break;
            case 2:
                DestroyImmediate(l.joint);
                break;
            case 3:
                DestroyImmediate(l.upper);
                break;
            case 4:
                DestroyImmediate(l.lower);
                break;
            case 5:
                DestroyImmediate(l.root);
                break;
            case 6:
                l.joint->SetEnabled(false);
                break;
            case 7:
                l.root->SetActive(false);
                DestroyImmediate(l.root);
                break;
        }
        l.tw.Step(3);
        EXPECT_EQ(l.world().activeJointCount(), 0u) << ways[way];
        EXPECT_EQ(l.world().jointCount(), 0u) << ways[way];
    }
}

TEST(CharacterJointComponent, ABodyMadeAgainGetsItsJointAgainAtTheFirstRest) {
    Limbs l;
    Vector3 rest = l.joint->connectedAnchor();
    // The connected body's component switched off and on: a new body, the same joint rest.
    l.upper->SetEnabled(false);
    EXPECT_FALSE(l.joint->isActing());
    l.upperObject->transform()->SetPosition({0, 1.6f, 0});  // moved meanwhile
    l.upper->SetEnabled(true);
    l.tw.Step(2);  // made again before the next physics step
    EXPECT_TRUE(l.joint->isActing());
    EXPECT_EQ(l.joint->connectedAnchor(), rest);
    l.tw.StepSeconds(2);
    EXPECT_LT(l.Gap(), 0.03f);
    // The joint switched off lets go; on again it holds.
    l.joint->SetEnabled(false);
    EXPECT_EQ(l.world().jointCount(), 0u);
    l.joint->SetEnabled(true);
    EXPECT_TRUE(l.joint->isActing());
}

TEST(CharacterJointComponent, AJointMadeBeforeItsConnectedBodyHoldsOnceThereIsOne) {
    test::TestWorld tw;
    GameObject* a = tw.Make("A");
    a->transform()->SetPosition({0, 3, 0});
    a->AddComponent<BoxCollider>();
    GameObject* b = tw.Make("B");
    b->transform()->SetPosition({0, 2, 0});
    b->AddComponent<BoxCollider>();
    b->AddComponent<Rigidbody>();
    auto* joint = b->AddComponent<CharacterJoint>();
    joint->SetAnchor({0, 0.5f, 0});
    EXPECT_FALSE(joint->isActing());  // nothing to hold to
    auto* body = a->AddComponent<Rigidbody>();
    body->SetIsKinematic(true);
    joint->SetConnectedBody(body);
    EXPECT_TRUE(joint->isActing());
    tw.StepSeconds(2);
    EXPECT_GT(b->transform()->position().y, 1.9f);  // held up by the kinematic box
}

}  // namespace
}  // namespace kd
