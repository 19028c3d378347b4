#pragma once
// A simple body for a character: hips, spine, head, arms and legs as capsules under the object,
// posed every frame from the character's animator, so walking, running, jumping, swimming,
// sitting, aiming and dying read on screen. The body is only seen; nothing in the game reads it.
#include <array>
#include <string>

#include "platform/anim/HumanoidPose.h"
#include "platform/scene/Core.h"

namespace kd {

class Animator;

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

    void Awake() override;
    void LateUpdate() override;

    // Builds the bones at once (else they are built when the body wakes), so a scene builder can
    // hang rig constraints on them; later calls do nothing.
    void BuildBones();

    // Turns the body into a ragdoll: each limb becomes a free rigid body with a capsule at its
    // current pose, thrown with the given velocity, and the body stops following the animator.
    // The parts keep their place under this object; destroying it removes them.
    void MakeRagdoll(Vector3 velocity = Vector3::zero(), float totalMass = 70.0f);
    bool isRagdoll() const { return ragdoll_; }
    Transform* bone(HumanBone b) const { return bones_[static_cast<size_t>(b)].get(); }

private:
    void Build();
    std::array<Ref<Transform>, kHumanBoneCount> bones_;
    std::array<Quaternion, kHumanBoneCount> rest_;
    Vector3 hipsRest_;
    Ref<Animator> animator_;
    bool ragdoll_ = false;
};

}  // namespace kd
