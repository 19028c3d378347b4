#pragma once
// A simple body for a character: hips, spine, head, arms and legs as capsules under the object,
// posed every frame from the character's animator, so walking, running, jumping, swimming,
// sitting, aiming and dying read on screen. The body is only seen; nothing in the game reads it.
// After the pose the body solves the rig constraints that act on its bones (two-bone IK, multi-aim)
// at their effective weights: hands on a gun or a handlebar, the head and spine turned to an aim.
#include <array>
#include <string>
#include <vector>

#include "platform/anim/HumanoidPose.h"
#include "platform/scene/Core.h"

namespace kd {

class Animator;
class RigConstraint;

class HumanoidBody : public Component {
public:
    Color skinColor{0.78f, 0.57f, 0.42f, 1};
    Color shirtColor{0.85f, 0.45f, 0.2f, 1};
    Color trouserColor{0.2f, 0.22f, 0.3f, 1};
    float height = 1.8f;
    // The animator float that says how fast the character moves (0 stands, 1 runs).
    std::string speedParameter = "Vertical";
    // Facts the character's code may set; they win over the states.
    bool grounded = true, swimming = false, sitting = false, aiming = false, dead = false;

    // Poses after the other late updates, so the cameras and aim markers of this frame are placed
    // when the rigs solve.
    static constexpr int kExecutionOrder = 150;

    // Makes room for the pose input of two layers as the body is made, so that a body a pool made
    // switched off allocates nothing for it on its first outing.
    HumanoidBody();
    void Awake() override;
    void Start() override;
    void LateUpdate() override;

    // Gathers the rig constraints whose bones belong to this body: those below the nearest
    // RigBuilder above the body, else below the body's parent (the character), inactive ones
    // included, solved nearest the hips first and else in hierarchy order. Runs on the first
    // frame; call it again after adding rigs later.
    void CollectRigs();
    size_t rigConstraintCount() const { return constraints_.size(); }

    // Turns the body into a ragdoll: each limb becomes a rigid body with a capsule at its
    // current pose, jointed to the limb it hung from (the hips hold the spine and the legs),
    // thrown with the given velocity, and the body stops following the animator. Pose the body
    // first: the joints take the pose it has now as their rest.
    // The parts keep their place under this object; destroying it removes them.
    void MakeRagdoll(Vector3 velocity = Vector3::zero(), float totalMass = 70.0f);
    bool isRagdoll() const { return ragdoll_; }
    // The bone's transform; the first ask builds the bones (see the height before asking).
    Transform* bone(HumanBone b) const;

private:
    void Build();
    bool OwnsBone(const Transform* t) const;
    std::vector<Ref<RigConstraint>> constraints_;
    std::array<Ref<Transform>, kHumanBoneCount> bones_;
    std::array<Quaternion, kHumanBoneCount> rest_;
    Vector3 hipsRest_;
    Ref<Animator> animator_;
    HumanoidPoseInput poseInput_;  // kept between frames for its storage
    bool ragdoll_ = false;
    bool built_ = false;
};

}  // namespace kd
