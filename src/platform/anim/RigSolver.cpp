#include "platform/anim/RigSolver.h"

#include <cmath>

#include "platform/anim/MultiAimConstraint.h"
#include "platform/anim/TwoBoneIKConstraint.h"
#include "platform/base/Mathf.h"

namespace kd {
namespace {

constexpr float kEpsilon = 1e-5f;

float Weight01(float w) { return std::isfinite(w) ? Mathf::Clamp01(w) : 0.0f; }

// The part of v at right angles to the unit vector n.
Vector3 Perpendicular(Vector3 v, Vector3 n) { return v - n * Vector3::Dot(v, n); }

// Any unit vector at right angles to the unit vector n.
Vector3 AnyPerpendicular(Vector3 n) {
    Vector3 p = Vector3::Cross(n, Vector3::forward());
    if (p.sqrMagnitude() < 1e-6f) p = Vector3::Cross(n, Vector3::right());
    return p.normalized();
}

void Blend(Transform* t, Quaternion solved, float w) {
    if (w >= 1.0f)
        t->SetRotation(solved);
    else
        t->SetRotation(Quaternion::Slerp(t->rotation(), solved, w));
}

}  // namespace

void SolveTwoBoneIK(const TwoBoneIKConstraint& c, float weight) {
    if (!c.complete()) return;
    float w = Weight01(weight);
    if (w <= 0) return;
    Transform* root = c.root.get();
    Transform* mid = c.mid.get();
    Transform* tip = c.tip.get();
    Transform* target = c.target.get();
    Transform* hint = c.hint.get();
    const Quaternion rootStart = root->rotation(), midStart = mid->rotation(), tipStart = tip->rotation();

    float wp = w * Weight01(c.targetPositionWeight);
    if (wp > 0) {
        Vector3 a = root->position(), b = mid->position(), t = target->position();
        Vector3 ab = b - a, bc = tip->position() - b;
        float lab = ab.magnitude(), lbc = bc.magnitude();
        Vector3 at = t - a;
        if (lab > kEpsilon && lbc > kEpsilon && at.magnitude() > kEpsilon) {
            // The elbow's angle that puts the tip at the target's distance (law of cosines),
            // kept inside what the two bones can reach.
            float reach = Mathf::Clamp(at.magnitude(), Mathf::Abs(lab - lbc) + kEpsilon, lab + lbc - kEpsilon);
            float cosMid = Mathf::Clamp((lab * lab + lbc * lbc - reach * reach) / (2 * lab * lbc), -1.0f, 1.0f);
            float midAngle = std::acos(cosMid);

            // Bend in the plane the limb already bends in; a straight limb bends towards the hint,
            // else towards any side.
            Vector3 e1 = (-ab).normalized();
            Vector3 e2 = Perpendicular(bc, e1);
            if (e2.sqrMagnitude() < 1e-8f && hint) e2 = Perpendicular(hint->position() - b, e1);
            e2 = e2.sqrMagnitude() < 1e-8f ? AnyPerpendicular(e1) : e2.normalized();
            Vector3 wanted = e1 * cosMid + e2 * std::sin(midAngle);
            mid->SetRotation(Quaternion::FromToRotation(bc, wanted) * mid->rotation());

            // Swing the whole limb so that the tip lies on the line to the target.
            Vector3 toTip = tip->position() - a;
            root->SetRotation(Quaternion::FromToRotation(toTip, at) * root->rotation());

            // Turn the limb about that line so that the middle joint lies on the hint's side.
            float wh = Weight01(c.hintWeight);
            if (hint && wh > 0) {
                Vector3 axis = at.normalized();
                Vector3 joint = Perpendicular(mid->position() - a, axis);
                Vector3 side = Perpendicular(hint->position() - a, axis);
                if (joint.sqrMagnitude() > 1e-8f && side.sqrMagnitude() > 1e-8f) {
                    float angle = Vector3::SignedAngle(joint, side, axis);
                    root->SetRotation(Quaternion::AngleAxis(angle * wh, axis) * root->rotation());
                }
            }
            Quaternion rootSolved = root->rotation(), midSolved = mid->rotation();
            root->SetRotation(rootStart);
            mid->SetRotation(midStart);
            Blend(root, rootSolved, wp);
            Blend(mid, midSolved, wp);
        }
    }
    float wr = w * Weight01(c.targetRotationWeight);
    if (wr > 0) tip->SetRotation(Quaternion::Slerp(tipStart, target->rotation(), wr));
}

void SolveMultiAim(const MultiAimConstraint& c, float weight) {
    Transform* bone = c.constrainedObject.get();
    float w = Weight01(weight);
    Vector3 goal;
    if (!bone || w <= 0 || !c.TargetPosition(goal)) return;
    Vector3 axis = bone->rotation() * c.aimAxis;
    Vector3 to = goal - bone->position();
    if (axis.sqrMagnitude() < 1e-8f || to.sqrMagnitude() < 1e-8f) return;
    Quaternion turn = Quaternion::FromToRotation(axis, to);
    float limit = Mathf::Max(Mathf::Abs(c.minLimit), Mathf::Abs(c.maxLimit));
    if (std::isfinite(limit) && limit < 180.0f) turn = Quaternion::RotateTowards(Quaternion::identity(), turn, limit);
    Quaternion solved = turn * bone->rotation();
    if (c.offset.sqrMagnitude() > 0) solved = solved * Quaternion::Euler(c.offset);
    Blend(bone, solved, w);
}

void SolveConstraint(const RigConstraint& c) {
    if (auto* ik = dynamic_cast<const TwoBoneIKConstraint*>(&c)) {
        SolveTwoBoneIK(*ik, ik->EffectiveWeight());
    } else if (auto* aim = dynamic_cast<const MultiAimConstraint*>(&c)) {
        SolveMultiAim(*aim, aim->EffectiveWeight());
    }
}

}  // namespace kd
