/*
 * Places the arrow at its owner and then sets its rotation, in LateUpdate so that movement made in
 * Update this frame is already in. A fixed local rotation wins over the target, but only for a
 * parented arrow.
 */
#include "jobs/WorldArrow.h"

namespace kd {

void WorldArrow::LateUpdate() {
    Transform* o = owner.get();
    if (!o) return;
    Transform* t = transform();
    if (parentToOwner) {
        if (t->parent() != o) t->SetParent(o, false);
        t->SetLocalPosition(localOffset);
        t->SetLocalScale(localScale);
    } else {
        t->SetPosition(o->position() + localOffset);
    }
    if (parentToOwner && fixedLocalRotation) {
        t->SetLocalRotation(Quaternion::Euler(localFixedEuler));
        return;
    }
    if (Transform* tg = target.get()) {
        Vector3 v = tg->position() - t->position();
        if (v.sqrMagnitude() < 0.0001f) return;
        Quaternion goal;
        if (yawOnly) {
            Vector3 flat{v.x, 0, v.z};
            // The target is nearly straight above or below and gives no heading, so the owner's is
            // taken.
            if (flat.sqrMagnitude() < 0.0001f) {
                Vector3 f = o->forward();
                flat = {f.x, 0, f.z};
            }
            float len = flat.magnitude();
            flat = len > 0.00001f ? flat / len : Vector3::zero();
            goal = Quaternion::LookRotation(flat, Vector3::up());
            if (allowPitchWhenYawOnly) {
                // In the yaw frame z is the distance ahead: a target 3 up and 3 ahead gives p =
                // 45, and one overhead about 90, clamped to 80 by default.
                Vector3 local = Quaternion::Inverse(goal) * (v / v.magnitude());
                float lim = Mathf::Abs(pitchClamp);
                // Positive about x tips the nose down in this frame; a target above lifts it.
                float p = Mathf::Clamp(Mathf::Atan2(local.y, local.z) * Mathf::Rad2Deg, -lim, lim);
                goal = goal * Quaternion::Euler(-p, 0, 0);
            }
        } else {
            goal = Quaternion::LookRotation(v / v.magnitude(), Vector3::up());
        }
        // At 60 frames a second and rate 12, each frame turns 0.2 of the remaining angle; the
        // clamp prevents overshoot in long frames.
        t->SetRotation(rotationSlerp <= 0
                           ? goal
                           : Quaternion::Slerp(t->rotation(), goal, Mathf::Clamp01(Time::deltaTime() * rotationSlerp)));
        return;
    }
    if (parentToOwner) t->SetLocalRotation(Quaternion::identity());
}

}  // namespace kd
