/*
 * Computes a humanoid pose by formula from animator states, without animation clips. FromAnimator
 * copies the current and next state of each layer into the pose input; ProceduralHumanoidPose
 * sorts each state into a motion kind by words in its name, computes that motion's pose, blends
 * motions and then layers, and lets the character's flags override the result. The pose functions
 * keep no state between calls, so the same input gives the same pose. Angles are in degrees.
 */
#include "platform/anim/HumanoidPose.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "platform/anim/Animator.h"
#include "platform/base/Mathf.h"

namespace kd {

namespace {
using B = HumanBone;
constexpr float kTau = 2.0f * Mathf::PI;

Quaternion Pitch(float deg) { return Quaternion::Euler(deg, 0, 0); }
Quaternion Rot(float pitch, float yaw, float roll) { return Quaternion::Euler(pitch, yaw, roll); }

// Position within the current cycle: 2.25 gives 0.25 and -0.25 gives 0.75. Anything not finite
// gives 0, which keeps NaN out of the sines.
float Frac(float t) {
    if (!std::isfinite(t)) return 0;
    return t - std::floor(t);
}

// Whether the word (lower case) appears in s, ignoring case; no copy of s is made.
bool Has(const std::string& s, const char* word) {
    const size_t n = std::strlen(word);
    // A word longer than the text cannot match.
    if (n > s.size()) return false;
    for (size_t i = 0; i + n <= s.size(); ++i) {
        // Counts the matching characters from position i. The cast to unsigned char is needed
        // because tolower is undefined for negative char values.
        size_t k = 0;
        while (k < n && std::tolower(static_cast<unsigned char>(s[i + k])) == word[k]) ++k;
        if (k == n) return true;
    }
    return false;
}

// With equal lengths the word can only be found at position 0, so containing it means being equal
// to it.
bool EqualsNoCase(const std::string& s, const char* word) { return s.size() == std::strlen(word) && Has(s, word); }

// Thigh swing in degrees for a locomotion value: 25 at a walk, 40 at a run, 50 at a sprint.
float StrideAmplitude(float s) {
    // Negative and non-finite speeds count as standing. The pieces below meet at 25 and 40
    // degrees, so the stride grows without a jump: 0.25 gives 12.5, 0.75 gives 32.5, 1.5 gives 45,
    // and from 2 upwards it stays at 50.
    s = std::isfinite(s) ? std::max(0.0f, s) : 0.0f;
    if (s <= 0.5f) return 50.0f * s;
    if (s <= 1.0f) return 25.0f + 30.0f * (s - 0.5f);
    return 40.0f + 10.0f * std::min(s - 1.0f, 1.0f);
}

HumanoidPose Blend(const HumanoidPose& a, const HumanoidPose& b, float t) {
    // Weights at or beyond the ends return one pose unchanged, so the blend never overshoots.
    if (t <= 0) return a;
    if (t >= 1) return b;
    HumanoidPose r;
    for (size_t i = 0; i < r.rotations.size(); ++i)
        r.rotations[i] = Quaternion::Slerp(a.rotations[i], b.rotations[i], t);
    r.hipsOffset = Vector3::Lerp(a.hipsOffset, b.hipsOffset, t);
    return r;
}

HumanoidPose Idle(float nt) {
    HumanoidPose p;
    // One breath per unit of nt. MotionPose passes seconds divided by 3.5, so a breath takes 3.5
    // seconds.
    const float breath = std::sin(kTau * Frac(nt));
    p[B::Spine] = Pitch(1.2f * breath);
    p[B::Head] = Pitch(-0.8f * breath);
    // Left and right rolls have opposite signs to mirror each other; the arms move between 3 and 5
    // degrees from the sides.
    p[B::LeftUpperArm] = Rot(0, 0, -4.0f - 1.0f * breath);
    p[B::RightUpperArm] = Rot(0, 0, 4.0f + 1.0f * breath);
    p[B::LeftLowerArm] = p[B::RightLowerArm] = Pitch(-8.0f);
    return p;
}

HumanoidPose Locomotion(float nt, float s) {
    const float a = StrideAmplitude(s);
    // Below a speed of 0.02 the stride is under one degree and the body just breathes. Non-finite
    // speeds leave here too, so the lines below only see finite positive ones.
    if (a < 1.0f) return Idle(nt);
    const float phi = kTau * Frac(nt);
    const float sn = std::sin(phi), cs = std::cos(phi);
    HumanoidPose p;
    // Legs in opposite phase; each knee bends while its leg swings forward.
    p[B::LeftUpperLeg] = Pitch(-a * sn);
    p[B::RightUpperLeg] = Pitch(a * sn);
    // The cosine is positive while the left thigh swings forward. At a run (a = 40) the left knee
    // bends 56 degrees at nt = 0 and is straight at nt = 0.25, when the thigh is at its furthest.
    p[B::LeftLowerLeg] = Pitch(1.4f * a * std::max(0.0f, cs));
    p[B::RightLowerLeg] = Pitch(1.4f * a * std::max(0.0f, -cs));
    // Each arm swings against the leg on its side.
    p[B::LeftUpperArm] = Rot(0.8f * a * sn, 0, -4.0f);
    p[B::RightUpperArm] = Rot(-0.8f * a * sn, 0, 4.0f);
    // The elbows bend 10 degrees up to a walk, 40 at a run and 70 from a speed of 1.5.
    const float elbow = -(10.0f + 60.0f * Mathf::Clamp01(s - 0.5f));
    p[B::LeftLowerArm] = p[B::RightLowerArm] = Pitch(elbow);
    // At a run the spine twists by up to 6 degrees and the head turns back by 3, so the face
    // swings only half as far as the shoulders.
    const float twist = 0.15f * a * sn;
    p[B::Spine] = Rot(-(3.0f + 7.0f * std::min(s, 1.5f)), twist, 0);
    p[B::Head] = Rot(0, -0.5f * twist, 0);
    // The hips sink as the legs spread, twice per cycle, by 0.04 at most at a run.
    p.hipsOffset = {0, -0.04f * (a / 40.0f) * std::fabs(sn), 0};
    return p;
}

HumanoidPose Jump(float nt) {
    // The tuck is complete halfway through the state and is held from there on. At nt = 0.25, t is
    // 0.5: thighs at -30 degrees, knees at 45.
    const float t = Mathf::Clamp01(2.0f * (std::isfinite(nt) ? nt : 0.0f));
    HumanoidPose p;
    p[B::LeftUpperLeg] = p[B::RightUpperLeg] = Pitch(-60.0f * t);
    p[B::LeftLowerLeg] = p[B::RightLowerLeg] = Pitch(90.0f * t);
    p[B::LeftUpperArm] = Rot(-100.0f * t, 0, -10.0f);
    p[B::RightUpperArm] = Rot(-100.0f * t, 0, 10.0f);
    p[B::LeftLowerArm] = p[B::RightLowerArm] = Pitch(-30.0f * t);
    p[B::Spine] = Pitch(-10.0f * t);
    return p;
}

HumanoidPose Fall(float nt) {
    // Two arm waves per unit of nt. The arms move between 55 and 85 degrees from the sides while
    // the legs paddle in opposite directions.
    const float wave = std::sin(2.0f * kTau * Frac(nt));
    HumanoidPose p;
    p[B::LeftUpperArm] = Rot(-20.0f, 0, -70.0f - 15.0f * wave);
    p[B::RightUpperArm] = Rot(-20.0f, 0, 70.0f + 15.0f * wave);
    p[B::LeftLowerArm] = p[B::RightLowerArm] = Pitch(-25.0f);
    p[B::LeftUpperLeg] = Pitch(-20.0f + 10.0f * wave);
    p[B::RightUpperLeg] = Pitch(-20.0f - 10.0f * wave);
    p[B::LeftLowerLeg] = p[B::RightLowerLeg] = Pitch(30.0f);
    p[B::Head] = Pitch(15.0f);
    return p;
}

HumanoidPose Land(float nt) {
    // The crouch is deepest at the start and gone at nt = 1; at 0.5 the knees bend 40 degrees and
    // the hips are 0.125 lower. A non-finite time counts as already landed.
    const float c = 1.0f - Mathf::Clamp01(std::isfinite(nt) ? nt : 1.0f);
    HumanoidPose p;
    p[B::LeftUpperLeg] = p[B::RightUpperLeg] = Pitch(-50.0f * c);
    p[B::LeftLowerLeg] = p[B::RightLowerLeg] = Pitch(80.0f * c);
    p[B::Spine] = Pitch(-20.0f * c);
    p[B::LeftUpperArm] = Rot(-30.0f * c, 0, -15.0f * c);
    p[B::RightUpperArm] = Rot(-30.0f * c, 0, 15.0f * c);
    p.hipsOffset = {0, -0.25f * c, 0};
    return p;
}

HumanoidPose Swim(float nt) {
    // The stroke turns a full 360 degrees per cycle, so the wrap from 1 back to 0 does not show.
    const float f = Frac(nt);
    HumanoidPose p;
    p[B::Hips] = Pitch(-80.0f);  // lying face down along the surface
    p[B::Head] = Pitch(55.0f);   // looking ahead
    // Crawl: each arm turns a full circle per cycle, half a circle apart.
    p[B::LeftUpperArm] = Pitch(360.0f * f);
    p[B::RightUpperArm] = Pitch(360.0f * f + 180.0f);
    p[B::LeftLowerArm] = p[B::RightLowerArm] = Pitch(-20.0f);
    // Two leg kicks for each full turn of the arms.
    const float kick = std::sin(2.0f * kTau * f);
    p[B::LeftUpperLeg] = Pitch(15.0f * kick);
    p[B::RightUpperLeg] = Pitch(-15.0f * kick);
    p[B::LeftLowerLeg] = p[B::RightLowerLeg] = Pitch(10.0f);
    return p;
}

HumanoidPose Sit() {
    HumanoidPose p;
    // Thighs at -90 and knees at +90 cancel out, so the lower legs hang straight down from level
    // thighs.
    p[B::LeftUpperLeg] = p[B::RightUpperLeg] = Pitch(-90.0f);
    p[B::LeftLowerLeg] = p[B::RightLowerLeg] = Pitch(90.0f);
    p[B::Spine] = Pitch(5.0f);
    p[B::LeftUpperArm] = Rot(-20.0f, 0, -5.0f);
    p[B::RightUpperArm] = Rot(-20.0f, 0, 5.0f);
    p[B::LeftLowerArm] = p[B::RightLowerArm] = Pitch(-40.0f);
    p.hipsOffset = {0, -0.45f, 0};
    return p;
}

HumanoidPose Aim() {
    HumanoidPose p;
    p[B::RightUpperArm] = Rot(-85.0f, 0, 0);
    p[B::RightLowerArm] = Pitch(-10.0f);
    p[B::LeftUpperArm] = Rot(-80.0f, 25.0f, 0);
    p[B::LeftLowerArm] = Pitch(-40.0f);
    p[B::Spine] = Rot(0, 10.0f, 0);
    // Undoes the spine's 10 degree turn, so the face still looks straight ahead.
    p[B::Head] = Rot(0, -10.0f, 0);
    return p;
}

HumanoidPose Dead() {
    HumanoidPose p;
    p[B::Hips] = Pitch(90.0f);  // on the back
    p[B::Head] = Rot(0, 20.0f, 0);
    p[B::LeftUpperArm] = Rot(0, 0, -40.0f);
    p[B::RightUpperArm] = Rot(0, 0, 40.0f);
    p[B::LeftLowerArm] = p[B::RightLowerArm] = Pitch(-15.0f);
    p[B::LeftUpperLeg] = Rot(0, 0, -10.0f);
    p[B::RightUpperLeg] = Rot(0, 0, 10.0f);
    p[B::LeftLowerLeg] = p[B::RightLowerLeg] = Pitch(10.0f);
    // The hips rest 0.95 above the origin at a height of 1.8, so this leaves them 0.05 above the
    // ground.
    p.hipsOffset = {0, -0.9f, 0};
    return p;
}

// Only whole names count as empty; a longer name that merely contains one of these words is still
// a motion.
bool IsEmptyState(const std::string& name) {
    return name.empty() || EqualsNoCase(name, "empty") || EqualsNoCase(name, "none");
}
}  // namespace

// Words match anywhere in the name and the first hit wins, so the order is a priority: "RunJump"
// is a jump and "AimWalk" an aim. A name with none of the words becomes idle.
PoseMotionKind ClassifyPoseState(const std::string& s) {
    if (Has(s, "death") || Has(s, "dying") || Has(s, "dead") || Has(s, "die")) return PoseMotionKind::Dead;
    if (Has(s, "swim")) return PoseMotionKind::Swim;
    if (Has(s, "sit")) return PoseMotionKind::Sit;
    if (Has(s, "jump")) return PoseMotionKind::Jump;
    if (Has(s, "fall")) return PoseMotionKind::Fall;
    if (Has(s, "land")) return PoseMotionKind::Land;
    if (Has(s, "aim") || Has(s, "shoot")) return PoseMotionKind::Aim;
    if (Has(s, "run") || Has(s, "sprint")) return PoseMotionKind::Run;
    if (Has(s, "walk")) return PoseMotionKind::Walk;
    if (Has(s, "move") || Has(s, "locomotion")) return PoseMotionKind::Locomotion;
    return PoseMotionKind::Idle;
}

HumanoidPose MotionPose(PoseMotionKind kind, float normalizedTime, float speed, float time) {
    switch (kind) {
        case PoseMotionKind::Idle:
            // Idle runs on the clock rather than the state's time, so breathing stays in step when
            // one idle state blends into another.
            return Idle(time / 3.5f);
        case PoseMotionKind::Locomotion:
            return Locomotion(normalizedTime, speed);
        case PoseMotionKind::Walk:
            // A walk state keeps the 25 degree stride whatever the speed parameter says.
            return Locomotion(normalizedTime, 0.5f);
        case PoseMotionKind::Run:
            // A run state never drops below the 40 degree stride, even at speed 0. NaN has to be
            // tested first, because std::max would return it here.
            return Locomotion(normalizedTime, std::isfinite(speed) ? std::max(speed, 1.0f) : 1.0f);
        case PoseMotionKind::Jump:
            return Jump(normalizedTime);
        case PoseMotionKind::Fall:
            return Fall(normalizedTime);
        case PoseMotionKind::Land:
            return Land(normalizedTime);
        case PoseMotionKind::Swim:
            return Swim(normalizedTime);
        case PoseMotionKind::Sit:
            return Sit();
        case PoseMotionKind::Aim:
            return Aim();
        case PoseMotionKind::Dead:
            return Dead();
    }
    // Reached only for a value outside the listed kinds.
    return HumanoidPose{};
}

HumanoidPose ProceduralHumanoidPose(const HumanoidPoseInput& in) {
    const float time = std::isfinite(in.time) ? in.time : 0.0f;
    // Death wins over every state and flag and is not blended in.
    if (in.dead) return Dead();

    // The states, layer over layer; a layer in an empty state adds nothing.
    HumanoidPose pose = Idle(time / 3.5f);
    bool airborneMotion = false;
    // One stroke takes 1.6 seconds, unless a swim state below supplies its own time.
    float swimTime = time / 1.6f;
    for (size_t l = 0; l < in.layers.size(); ++l) {
        const PoseLayer& layer = in.layers[l];
        // The first layer ignores its stored weight and plays in full; on other layers a
        // non-finite weight hides the layer.
        const float layerWeight = l == 0 ? 1.0f : (std::isfinite(layer.weight) ? Mathf::Clamp01(layer.weight) : 0.0f);
        if (layerWeight <= 0) continue;
        // The layer's motions blended as they come, each by its share of the weight so far.
        float shown = 0, all = 0;
        HumanoidPose layerPose;
        bool any = false;
        for (const PoseMotion& m : layer.motions) {
            const float w = std::isfinite(m.weight) ? std::max(0.0f, m.weight) : 0.0f;
            // Empty states count towards the total but not towards what is shown. When "Aim" at
            // 0.75 blends into "Empty" at 0.25, the layer covers only 75 percent of the layers
            // below and so fades out smoothly.
            all += w;
            if (IsEmptyState(m.state) || w <= 0) continue;
            const PoseMotionKind kind = ClassifyPoseState(m.state);
            // Any jump or fall state with some weight, on any visible layer, stops the forced fall
            // further down.
            if (kind == PoseMotionKind::Jump || kind == PoseMotionKind::Fall) airborneMotion = true;
            if (kind == PoseMotionKind::Swim) swimTime = m.normalizedTime;
            shown += w;
            const HumanoidPose motion = MotionPose(kind, m.normalizedTime, in.speed, time);
            // Dividing by the weight so far keeps the shares right: three equal motions blend in
            // at 1, 1/2 and 1/3, so each ends up with about a third.
            layerPose = any ? Blend(layerPose, motion, w / shown) : motion;
            any = true;
        }
        if (!any) continue;
        pose = Blend(pose, layerPose, layerWeight * (all > 0 ? shown / all : 0.0f));
    }

    // The body's facts.
    if (in.swimming) return Swim(swimTime);
    // Replaces whatever the layers gave, and also keeps a seated character that is off the ground
    // from falling.
    if (in.sitting) pose = Sit();
    // Applies when the character is off the ground but no state shows it. The time is in seconds
    // here, so the arms wave twice a second.
    if (!in.grounded && !in.sitting && !airborneMotion) pose = Fall(time);
    if (in.aiming) {
        const HumanoidPose aim = Aim();
        // Only the upper body aims; hips and legs keep their motion. The spine's turn is added to
        // its current rotation so its tilt survives, while head and arms are replaced.
        for (B b : {B::Spine, B::Head, B::LeftUpperArm, B::LeftLowerArm, B::RightUpperArm, B::RightLowerArm})
            pose[b] = b == B::Spine ? pose[b] * aim[b] : aim[b];
    }
    return pose;
}

HumanoidPoseInput HumanoidPoseInput::FromAnimator(const Animator& animator) {
    HumanoidPoseInput in;
    FromAnimator(animator, in);
    return in;
}

// Only the layers are written; speed, time and the flags keep the values the caller set.
void HumanoidPoseInput::FromAnimator(const Animator& animator, HumanoidPoseInput& in) {
    // Layers and motions are overwritten in place, so a caller that keeps `in` between frames
    // reuses their storage.
    size_t layers = 0;
    // Hands out the next layer's cleared motion list and advances the count, so the layer just
    // taken is at layers - 1. The reference lasts only until the layer list grows again.
    auto motionsOf = [&]() -> std::vector<PoseMotion>& {
        if (in.layers.size() <= layers) {
            in.layers.emplace_back();
            in.layers.back().motions.reserve(2);  // a layer shows two states at most (in a blend)
        }
        PoseLayer& layer = in.layers[layers++];
        layer.motions.clear();
        return layer.motions;
    };
    auto add = [](std::vector<PoseMotion>& motions, const std::string& state, float time, float weight) {
        motions.emplace_back();
        PoseMotion& m = motions.back();
        m.state = state;
        m.normalizedTime = time;
        m.weight = weight;
    };
    if (animator.hasController()) {
        if (in.layers.capacity() < static_cast<size_t>(animator.layerCount()))
            in.layers.reserve(static_cast<size_t>(animator.layerCount()));
        for (int l = 0; l < animator.layerCount(); ++l) {
            std::vector<PoseMotion>& motions = motionsOf();
            in.layers[layers - 1].weight = l == 0 ? 1.0f : animator.GetLayerWeight(l);
            const AnimatorStateInfo cur = animator.GetCurrentAnimatorStateInfo(l);
            const AnimatorTransitionInfo tr = animator.GetAnimatorTransitionInfo(l);
            // At 30 percent of a transition the current state gets 0.7 and the next 0.3; without a
            // transition the current state gets it all.
            const float blend = tr.active ? tr.normalizedTime : 0.0f;
            // A state without a name is not added and takes no share, unlike one named "Empty",
            // whose weight fades the layer.
            if (cur.valid()) add(motions, cur.name, cur.normalizedTime, 1.0f - blend);
            if (tr.active) {
                const AnimatorStateInfo next = animator.GetNextAnimatorStateInfo(l);
                if (next.valid()) add(motions, next.name, next.normalizedTime, blend);
            }
        }
    }
    // Drops layers left over from an earlier call; without a controller the count is 0 and none
    // remain.
    in.layers.resize(layers);
}

}  // namespace kd
