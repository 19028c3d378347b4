#pragma once
// A procedural pose for the game's people: given what an animator is playing (state names,
// normalised times, blend and layer weights) and a few facts about the body, it returns local
// rotations for the main bones. The renderer puts them on the skeleton; nothing in the game logic
// reads them.
//
// Rotations are relative to a rest pose standing upright, arms hanging at the sides, legs straight
// down, facing +z. Pitch (about x) is positive when a limb swings backwards (a thigh behind the
// body, an upper arm behind the back) and negative when it swings forwards; a positive knee pitch
// bends the shin back, a negative elbow pitch bends the forearm forward.
#include <array>
#include <string>
#include <vector>

#include "platform/base/Math.h"

namespace kd {

class Animator;

enum class HumanBone {
    Hips,
    Spine,
    Head,
    LeftUpperArm,
    LeftLowerArm,
    RightUpperArm,
    RightLowerArm,
    LeftUpperLeg,
    LeftLowerLeg,
    RightUpperLeg,
    RightLowerLeg,
    // The ends of the limbs, where hands and feet sit: what a rig's two-bone chain reaches with.
    // The pose never turns them; only the rigs do.
    LeftHand,
    RightHand,
    LeftFoot,
    RightFoot,
};
inline constexpr int kHumanBoneCount = 15;

// What a state's name says it shows.
enum class PoseMotionKind { Idle, Locomotion, Walk, Run, Jump, Fall, Land, Swim, Sit, Aim, Dead };
// By words in the name, case ignored: "idle"; "walk"; "run"/"sprint"; "move"/"locomotion" (speed
// decides); "jump"; "fall"; "land"; "swim"; "sit"; "aim"/"shoot"; "death"/"die"/"dying"/"dead".
// Anything else counts as idle.
PoseMotionKind ClassifyPoseState(const std::string& stateName);

struct PoseMotion {
    std::string state;
    float normalizedTime = 0;
    float weight = 1;
};

struct PoseLayer {
    float weight = 1;  // the first layer always counts fully
    std::vector<PoseMotion> motions;
};

struct HumanoidPoseInput {
    std::vector<PoseLayer> layers;
    float speed = 0;  // the locomotion value: 0 stands, 0.5 walks, 1 runs, 2 sprints
    bool grounded = true;
    bool swimming = false;
    bool sitting = false;
    bool aiming = false;
    bool dead = false;
    float time = 0;  // seconds; drives breathing

    // The animator's layers: each layer's current state (weight 1 − blend) and, during a
    // transition, the next state (weight blend), with the layer weights.
    static HumanoidPoseInput FromAnimator(const Animator& animator);
    // The same into `out`'s layers (the other fields are left as they are).
    static void FromAnimator(const Animator& animator, HumanoidPoseInput& out);
};

struct HumanoidPose {
    std::array<Quaternion, kHumanBoneCount> rotations;
    Vector3 hipsOffset = Vector3::zero();  // metres, in the body's space

    HumanoidPose() { rotations.fill(Quaternion::identity()); }
    const Quaternion& operator[](HumanBone b) const { return rotations[static_cast<size_t>(b)]; }
    Quaternion& operator[](HumanBone b) { return rotations[static_cast<size_t>(b)]; }
};

// Pure: the same input gives the same pose. The body's facts win over the states: dead lies
// down, swimming strokes, sitting sits, off the ground without a jump or fall state falls; aiming
// raises the arms and steadies the spine over whatever the legs do.
HumanoidPose ProceduralHumanoidPose(const HumanoidPoseInput& input);

// One motion on its own, at a normalised time (speed used by locomotion).
HumanoidPose MotionPose(PoseMotionKind kind, float normalizedTime, float speed, float time);

}  // namespace kd
