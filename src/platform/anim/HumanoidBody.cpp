/*
 * Builds a character's bones and simple visible parts as child objects, poses them every frame and
 * can hand them over to physics. The bones are made once, on waking or at the first request for
 * one, and the rest rotations and hips position recorded then are the base of each later pose.
 * Each late update turns the animator's state and the character's flags into a pose, lays it over
 * the rest pose and then solves the collected rig constraints on top. Turning the body into a
 * ragdoll ends that path for good, because nothing here clears the flag.
 */
#include "platform/anim/HumanoidBody.h"

#include <algorithm>

#include "platform/anim/Animator.h"
#include "platform/anim/MultiAimConstraint.h"
#include "platform/anim/RigBuilder.h"
#include "platform/anim/RigSolver.h"
#include "platform/anim/TwoBoneIKConstraint.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterJoint.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Material.h"
#include "platform/render/Mesh.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"

namespace kd {
namespace {
// The position is in the parent's space. The layer is copied from the parent, so the whole chain
// gets the layer the body has at build time.
Transform* MakeBone(const char* name, Transform* parent, Vector3 local) {
    GameObject* g = GameObject::Create(name, parent);
    g->SetLayer(parent->gameObject()->layer());
    g->transform()->SetLocalPosition(local);
    return g->transform();
}
// The mesh sits on a child of its own, so its uneven scale never reaches the bones further down
// the chain.
void AddPart(Transform* bone, PrimitiveType type, Vector3 center, Vector3 scale, Color color) {
    GameObject* g = GameObject::Create("Visual", bone);
    g->SetLayer(bone->gameObject()->layer());
    g->transform()->SetLocalPosition(center);
    g->transform()->SetLocalScale(scale);
    g->AddComponent<MeshFilter>()->sharedMesh = Mesh::Primitive(type);
    g->AddComponent<MeshRenderer>()->SetSharedMaterial(Material::Create("Body", color));
}
}  // namespace

Transform* HumanoidBody::bone(HumanBone b) const {
    // Asked for before the body woke (a builder putting rigs on its bones): built now, with the
    // height set by then.
    if (!built_) const_cast<HumanoidBody*>(this)->Build();
    return bones_[static_cast<size_t>(b)].get();
}

HumanoidBody::HumanoidBody() {
    // Two motions per layer is what FromAnimator writes during a blend: the current state and the
    // next one.
    poseInput_.layers.resize(2);
    for (PoseLayer& layer : poseInput_.layers) layer.motions.reserve(2);
}

void HumanoidBody::Awake() {
    if (!built_) Build();
    // The search goes upwards first, so an animator on the character above wins over one found
    // below the body.
    animator_ = GetComponentInParent<Animator>(true);
    if (!animator_) animator_ = GetComponentInChildren<Animator>(true);
}

void HumanoidBody::Start() { CollectRigs(); }

// A null bone belongs to no body; CollectRigs relies on this to drop constraints that gave it no
// bone.
bool HumanoidBody::OwnsBone(const Transform* t) const { return t && t->IsChildOf(transform()); }

void HumanoidBody::CollectRigs() {
    constraints_.clear();
    Transform* parent = transform()->parent();
    // A body without a parent has only its own object to search.
    GameObject* scope = parent ? parent->gameObject() : gameObject();
    if (RigBuilder* builder = GetComponentInParent<RigBuilder>(true)) scope = builder->gameObject();
    for (RigConstraint* c : scope->GetComponentsInChildren<RigConstraint>(true)) {
        // Only these two constraint kinds name a bone. Any other kind leaves it null and is not
        // collected.
        const Transform* bone = nullptr;
        if (auto* ik = dynamic_cast<TwoBoneIKConstraint*>(c))
            bone = ik->root.get();
        else if (auto* aim = dynamic_cast<MultiAimConstraint*>(c))
            bone = aim->constrainedObject.get();
        if (OwnsBone(bone)) constraints_.push_back(c);
    }
    // A bone turns its children with it: solve the constraints nearest the hips first (the spine
    // before the head and the arms), keeping the rigs' order among bones of one depth.
    auto depth = [this](const Ref<RigConstraint>& c) {
        // The bone is chosen as in the loop above. A constraint kind added only there would get
        // depth 0 here and be solved before all the others.
        const Transform* bone = nullptr;
        if (auto* ik = dynamic_cast<const TwoBoneIKConstraint*>(c.get()))
            bone = ik->root.get();
        else if (auto* aim = dynamic_cast<const MultiAimConstraint*>(c.get()))
            bone = aim->constrainedObject.get();
        // Counts the steps up to the body: hips 1, spine 2, head and upper arms 3. An aim on the
        // spine therefore solves before an arm's IK, which would otherwise be carried off its
        // target when the spine turns.
        int d = 0;
        for (; bone && bone != transform(); bone = bone->parent()) ++d;
        return d;
    };
    std::stable_sort(constraints_.begin(), constraints_.end(),
                     [&](const Ref<RigConstraint>& a, const Ref<RigConstraint>& b) { return depth(a) < depth(b); });
}

void HumanoidBody::Build() {
    // Set before the bones are made, so a request through bone() during the build cannot start a
    // second one.
    built_ = true;
    // All lengths below are for a body 1.8 high; a height of 0.9 gives 0.5 and puts the hips at
    // 0.475. Set the height before the build: the bones keep this scale, while LateUpdate and
    // MakeRagdoll read the height again.
    float k = height / 1.8f;
    Transform* root = transform();
    auto idx = [](HumanBone b) { return static_cast<size_t>(b); };
    // At full scale the feet end up 0.95 - 0.04 - 0.44 - 0.46 = 0.01 above the object's origin, so
    // the origin belongs at ground level.
    Transform* hips = MakeBone("Hips", root, Vector3(0, 0.95f, 0) * k);
    Transform* spine = MakeBone("Spine", hips, Vector3(0, 0.08f, 0) * k);
    Transform* head = MakeBone("Head", spine, Vector3(0, 0.62f, 0) * k);
    Transform* lua = MakeBone("LeftUpperArm", spine, Vector3(-0.23f, 0.52f, 0) * k);
    Transform* lla = MakeBone("LeftLowerArm", lua, Vector3(0, -0.3f, 0) * k);
    Transform* rua = MakeBone("RightUpperArm", spine, Vector3(0.23f, 0.52f, 0) * k);
    Transform* rla = MakeBone("RightLowerArm", rua, Vector3(0, -0.3f, 0) * k);
    Transform* lul = MakeBone("LeftUpperLeg", hips, Vector3(-0.1f, -0.04f, 0) * k);
    Transform* lll = MakeBone("LeftLowerLeg", lul, Vector3(0, -0.44f, 0) * k);
    Transform* rul = MakeBone("RightUpperLeg", hips, Vector3(0.1f, -0.04f, 0) * k);
    Transform* rll = MakeBone("RightLowerLeg", rul, Vector3(0, -0.44f, 0) * k);
    Transform* lh = MakeBone("LeftHand", lla, Vector3(0, -0.3f, 0) * k);
    Transform* rh = MakeBone("RightHand", rla, Vector3(0, -0.3f, 0) * k);
    Transform* lf = MakeBone("LeftFoot", lll, Vector3(0, -0.46f, 0) * k);
    Transform* rf = MakeBone("RightFoot", rll, Vector3(0, -0.46f, 0) * k);
    // The order must match the values of HumanBone, which index both arrays, and the hips must
    // stay first because LateUpdate takes them from slot 0.
    Transform* all[kHumanBoneCount] = {hips, spine, head, lua, lla, rua, rla, lul, lll, rul, rll, lh, rh, lf, rf};
    for (int i = 0; i < kHumanBoneCount; ++i) {
        bones_[static_cast<size_t>(i)] = all[i];
        rest_[static_cast<size_t>(i)] = all[i]->localRotation();
    }
    // The hips are the only bone whose position is animated; the others only turn, so limb lengths
    // stay fixed.
    hipsRest_ = hips->localPosition();
    AddPart(hips, PrimitiveType::Capsule, {0, 0, 0}, Vector3(0.34f, 0.12f, 0.2f) * k, trouserColor);
    AddPart(spine, PrimitiveType::Capsule, Vector3(0, 0.3f, 0) * k, Vector3(0.4f, 0.3f, 0.24f) * k, shirtColor);
    AddPart(head, PrimitiveType::Sphere, Vector3(0, 0.1f, 0) * k, Vector3(0.24f, 0.27f, 0.25f) * k, skinColor);
    for (Transform* upper : {lua, rua})
        AddPart(upper, PrimitiveType::Capsule, Vector3(0, -0.15f, 0) * k, Vector3(0.11f, 0.17f, 0.11f) * k, shirtColor);
    for (Transform* lower : {lla, rla})
        AddPart(lower, PrimitiveType::Capsule, Vector3(0, -0.14f, 0) * k, Vector3(0.09f, 0.16f, 0.09f) * k, skinColor);
    for (Transform* upper : {lul, rul})
        AddPart(upper, PrimitiveType::Capsule, Vector3(0, -0.22f, 0) * k, Vector3(0.15f, 0.23f, 0.15f) * k,
                trouserColor);
    for (Transform* lower : {lll, rll})
        AddPart(lower, PrimitiveType::Capsule, Vector3(0, -0.23f, 0) * k, Vector3(0.12f, 0.24f, 0.12f) * k,
                trouserColor);
    (void)idx;
}

void HumanoidBody::MakeRagdoll(Vector3 velocity, float totalMass) {
    // A second call does nothing, so its velocity and mass are ignored.
    if (ragdoll_) return;
    // From here on LateUpdate returns at once; otherwise it would overwrite the rotations that
    // physics gives the limbs.
    ragdoll_ = true;
    float k = height / 1.8f;
    // Limb shapes (radius, length) in the bone's space, hanging down from the joint, the share
    // of the body's mass, and the joint at the bone's origin: the limb it hangs from and how far
    // it turns there (degrees; twist about the limb's length, swing1 bending forward and back,
    // swing2 to the side), from the pose it has now.
    struct Part {
        HumanBone bone;
        float radius, length, share;
        Vector3 center;
        // The hips name themselves here and are skipped when the joints are made.
        HumanBone parent;
        float lowTwist, highTwist, swing1, swing2;
    };
    using B = HumanBone;
    // Hands and feet have no row: they stay children of the lower limbs and move with them. With a
    // total mass of 70 the spine weighs 21 and a lower arm 1.75.
    const Part parts[] = {
        {B::Hips, 0.16f, 0.34f, 0.18f, {0, 0, 0}, B::Hips, 0, 0, 0, 0},
        {B::Spine, 0.18f, 0.6f, 0.3f, {0, 0.3f, 0}, B::Hips, -30, 30, 30, 20},
        {B::Head, 0.13f, 0.27f, 0.08f, {0, 0.1f, 0}, B::Spine, -45, 45, 40, 30},
        {B::LeftUpperArm, 0.055f, 0.34f, 0.035f, {0, -0.15f, 0}, B::Spine, -45, 45, 80, 80},
        {B::LeftLowerArm, 0.045f, 0.32f, 0.025f, {0, -0.14f, 0}, B::LeftUpperArm, -30, 30, 70, 10},
        {B::RightUpperArm, 0.055f, 0.34f, 0.035f, {0, -0.15f, 0}, B::Spine, -45, 45, 80, 80},
        {B::RightLowerArm, 0.045f, 0.32f, 0.025f, {0, -0.14f, 0}, B::RightUpperArm, -30, 30, 70, 10},
        {B::LeftUpperLeg, 0.075f, 0.46f, 0.1f, {0, -0.22f, 0}, B::Hips, -30, 30, 70, 40},
        {B::LeftLowerLeg, 0.06f, 0.48f, 0.05f, {0, -0.23f, 0}, B::LeftUpperLeg, -10, 10, 60, 8},
        {B::RightUpperLeg, 0.075f, 0.46f, 0.1f, {0, -0.22f, 0}, B::Hips, -30, 30, 70, 40},
        {B::RightLowerLeg, 0.06f, 0.48f, 0.05f, {0, -0.23f, 0}, B::RightUpperLeg, -10, 10, 60, 8},
    };
    // All limbs are detached before any gets a rigid body, so no limb is moved both by its own
    // body and by a parent limb. Going through bone() also builds a body that has not woken yet.
    for (const Part& p : parts) {
        Transform* b = bone(p.bone);
        if (!b) continue;
        // Free the limb from its parent limb but keep it under the body's object.
        b->SetParent(transform(), true);
    }
    for (const Part& p : parts) {
        Transform* b = bone(p.bone);
        if (!b) continue;
        auto* col = b->gameObject()->AddComponent<CapsuleCollider>();
        col->SetRadius(p.radius * k);
        // A capsule's height includes its round ends, so it cannot be less than twice the radius.
        // Every row meets this already (the head has 0.27 against 0.26); the floor matters when
        // the table is edited.
        col->SetHeight(Mathf::Max(p.length * k, 2 * p.radius * k));
        col->SetCenter(p.center * k);
        auto* rb = b->gameObject()->AddComponent<Rigidbody>();
        rb->SetMass(totalMass * p.share);
        // All limbs start with the same velocity, so the body leaves as one piece instead of
        // tugging at its joints.
        rb->SetVelocity(velocity);
    }
    // Each limb held to the one it hung from, at its joint, as the limbs are posed now: the
    // rest of the joints is the pose the body had when it fell.
    for (const Part& p : parts) {
        if (p.bone == HumanBone::Hips) continue;
        Transform* b = bone(p.bone);
        Transform* up = bone(p.parent);
        if (!b || !up) continue;
        // The parent's rigid body must exist by now, which is why this runs after the loop that
        // adds them. The zero anchor puts the joint at the limb's own origin, the shoulder, hip,
        // elbow or knee.
        CharacterJoint::AddLimb(b->gameObject(), up->GetComponent<Rigidbody>(), Vector3::zero(), p.lowTwist,
                                p.highTwist, p.swing1, p.swing2);
    }
    // Touching limbs do not push each other apart.
    std::vector<Collider*> cols;
    // Every pair is ignored, not just neighbours: 11 limbs make 55 pairs.
    for (const Part& p : parts)
        if (Transform* b = bone(p.bone)) cols.push_back(b->GetComponent<CapsuleCollider>());
    for (size_t i = 0; i < cols.size(); ++i)
        for (size_t j = i + 1; j < cols.size(); ++j) Physics::IgnoreCollision(cols[i], cols[j], true);
}

void HumanoidBody::LateUpdate() {
    if (ragdoll_) return;
    HumanoidPoseInput& in = poseInput_;
    if (Animator* a = animator_.get()) {
        HumanoidPoseInput::FromAnimator(*a, in);
        in.speed = a->GetFloat(speedParameter);
    } else {
        // With no layers the pose function falls back to idle breathing, and the flags below still
        // apply.
        in.layers.clear();
        in.speed = 0;
    }
    in.grounded = grounded;
    in.swimming = swimming;
    in.sitting = sitting;
    in.aiming = aiming;
    in.dead = dead;
    in.time = Time::time();
    HumanoidPose pose = ProceduralHumanoidPose(in);
    // Each rotation is set afresh from the rest pose, so nothing builds up over time and last
    // frame's constraint results are wiped before the constraints are solved again.
    for (int i = 0; i < kHumanBoneCount; ++i)
        if (Transform* b = bones_[static_cast<size_t>(i)].get())
            b->SetLocalRotation(rest_[static_cast<size_t>(i)] * pose.rotations[static_cast<size_t>(i)]);
    // Pose offsets are for a height of 1.8 as well: sitting lowers the hips by 0.45, or by 0.225
    // for a height of 0.9.
    if (Transform* hips = bones_[0].get()) hips->SetLocalPosition(hipsRest_ + pose.hipsOffset * (height / 1.8f));
    // Must follow the pose, which would overwrite the result. Disabled constraints are skipped but
    // stay in the list, so enabling one takes effect without collecting again.
    for (const Ref<RigConstraint>& c : constraints_)
        if (const RigConstraint* rc = c.get(); rc && rc->enabled()) SolveConstraint(*rc);
}

}  // namespace kd
