/*
 * Blends a hand target between a pocket pose and a hold pose by one weight, w_, which also becomes
 * the rig's weight. DrawPhone and HolsterPhone go through StartMove, which replaces the running
 * Move sequence; Move steps w_ each frame and Apply turns it into a pose. HardResetImmediate cuts
 * a move short and returns to the undrawn state.
 */
#include "phone/PhoneHandAnimator.h"

#include <cmath>
#include <limits>

#include "platform/anim/Rig.h"

namespace kd {

namespace {

bool NearlyEqual(float a, float b) {
    float diff = std::fabs(a - b);
    // The tolerance is relative, about 1e-6 near 1; the second test covers values at or next to 0,
    // where a relative one shrinks to nothing.
    float scale = std::fmax(std::fabs(a), std::fabs(b));
    return diff <= scale * 1e-6f || diff <= std::numeric_limits<float>::min() * 8;
}

}  // namespace

void PhoneHandAnimator::Awake() { HardResetImmediate(true); }
void PhoneHandAnimator::OnDisable() { HardResetImmediate(false); }
void PhoneHandAnimator::OnDestroy() { HardResetImmediate(false); }

bool PhoneHandAnimator::modelShown() const { return phone3DModel && phone3DModel->activeSelf(); }

void PhoneHandAnimator::ShowModel(bool on) {
    if (phone3DModel && phone3DModel->activeSelf() != on) phone3DModel->SetActive(on);
}

void PhoneHandAnimator::SnapToPocket() {
    if (!ikTarget || !pocketTarget) return;
    ikTarget->SetPositionAndRotation(pocketTarget->TransformPoint(pocketPosOffsetLocal),
                                     pocketTarget->rotation() * Quaternion::Euler(pocketRotOffsetEuler));
}

void PhoneHandAnimator::Apply(float w) {
    float t = Mathf::Clamp01(w);
    Vector3 pp = pocketTarget->TransformPoint(pocketPosOffsetLocal);
    Quaternion pr = pocketTarget->rotation() * Quaternion::Euler(pocketRotOffsetEuler);
    Vector3 hp = holdTarget->TransformPoint(holdPosOffsetLocal);
    Quaternion hr = holdTarget->rotation() * Quaternion::Euler(holdRotOffsetEuler) * Quaternion::Euler(holdPalmUpEuler);
    ikTarget->SetPositionAndRotation(Vector3::Lerp(pp, hp, t), Quaternion::Slerp(pr, hr, t));
    phoneRig->weight = t;
}

void PhoneHandAnimator::DrawPhone() { StartMove(1, drawSpeed); }
void PhoneHandAnimator::HolsterPhone() { StartMove(0, holsterSpeed); }

void PhoneHandAnimator::StartMove(float target, float speed) {
    if (!Ready()) return;
    StopSequence(move_);
    // With a speed of 0 w_ would not reach the target and Move would not end.
    if (speed < 0.01f) speed = 0.01f;
    // A draw asked for at weight 0.6 drops to 0 and starts over; at full weight the test fails and
    // the phone stays out. A holster keeps the current weight and moves down from there.
    if (target > w_) {
        // Every draw starts from the pocket.
        w_ = 0;
        drawn_ = false;
        phoneRig->weight = 0;
        ShowModel(false);
        SnapToPocket();
    }
    move_ = StartSequence(Move(target, speed));
}

Sequence PhoneHandAnimator::Move(float target, float speed) {
    while (true) {
        if (NearlyEqual(w_, target)) {
            w_ = target;
            Apply(w_);
            drawn_ = w_ >= 0.99f;
            ShowModel(drawn_);
            if (!drawn_) SnapToPocket();
            co_return;
        }
        w_ = Mathf::MoveTowards(w_, target, Time::unscaledDeltaTime() * speed);
        Apply(w_);
        // At drawSpeed 6 a draw reaches showAt 0.25 after about 0.04 s. A holster has target 0, so
        // the model is hidden from its first step on.
        ShowModel(target > 0 && w_ >= showAt);
        co_await NextFrame();
    }
}

void PhoneHandAnimator::HardResetImmediate(bool snapToPocket) {
    StopSequence(move_);
    w_ = 0;
    drawn_ = false;
    if (phoneRig) phoneRig->weight = 0;
    ShowModel(false);
    if (snapToPocket) SnapToPocket();
}

}  // namespace kd
