/*
 * Seats the player on a nearby seat spot and stands them up again, with a prompt for each step.
 * RequestSit locks the player's movement, hangs the player on the sit point and starts the sit
 * animation; OnSitAnimEnd marks them seated; RequestStand and OnStandAnimEnd undo it. The waiting
 * flags make each end handler act once per request, and requests are refused while a step is under
 * way. LateUpdate holds the player on the seat throughout.
 */
#include "metro/PlayerSeat.h"

#include "metro/SeatSpot.h"
#include "metro/SeatUI.h"
#include "metro/TrainCoachTrigger.h"
#include "platform/anim/Animator.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Rigidbody.h"

namespace kd {

void PlayerSeat::Awake() {
    if (!animator) animator = GetComponentInChildren<Animator>(true);
    rb_ = GetComponent<Rigidbody>();
    rbHad_ = static_cast<bool>(rb_);
    cc_ = GetComponent<CharacterController>();
    ccHad_ = static_cast<bool>(cc_);
}

void PlayerSeat::Update() {
    SeatUI* u = ui.get();
    if (!u || seated || Waiting()) return;
    SeatSpot* n = nearby.get();
    if (n && n->sitPoint)
        u->ShowSit(this);
    else
        u->HideAll();
}

void PlayerSeat::SetNearbySeat(SeatSpot* spot) {
    if (seated || Waiting() || !spot || !spot->sitPoint) return;
    nearby = spot;
}

void PlayerSeat::ClearNearbySeat(SeatSpot* spot) {
    // Only the spot currently on offer can withdraw itself: with overlapping seats A then B,
    // leaving A does not take B away.
    if (seated || Waiting() || nearby.get() != spot) return;
    nearby = nullptr;
}

void PlayerSeat::RequestSit() {
    SeatSpot* n = nearby.get();
    if (seated || Waiting() || !n || !n->sitPoint) return;
    current = n;
    nearby = nullptr;
    // The parent has to be saved before the player is hung on the seat, because standing up
    // outside a coach returns to it.
    preParent = transform()->parent();
    if (SeatUI* u = ui.get()) u->HideAll();
    Lock(true);
    transform()->SetParent(n->sitPoint.get(), false);
    transform()->SetLocalPositionAndRotation(Vector3::zero(), Quaternion::identity());
    // Set before the animator branch, since OnSitAnimEnd does nothing unless a sit is pending.
    waitingSitEnd = true;
    if (Animator* a = animator.get()) {
        a->SetTrigger(sitTrigger);
        StartSequence(WaitForAnimEnd(sitTrigger, true));
    } else {
        OnSitAnimEnd();  // nothing to wait for
    }
}

void PlayerSeat::OnSitAnimEnd() {
    if (!waitingSitEnd) return;
    seated = true;
    waitingSitEnd = false;
    if (SeatUI* u = ui.get()) u->ShowStand(this);
}

void PlayerSeat::RequestStand() {
    if (!seated || waitingStandEnd) return;
    if (SeatUI* u = ui.get()) u->HideAll();
    waitingStandEnd = true;
    if (Animator* a = animator.get()) {
        a->SetTrigger(standTrigger);
        StartSequence(WaitForAnimEnd(standTrigger, false));
    } else {
        OnStandAnimEnd();
    }
}

// Climbs from the seat and returns the first ancestor with a TrainCoachTrigger on a direct child:
// the coach's root, not the trigger's own object. Null means the seat is not in a coach.
Transform* PlayerSeat::CoachOf(Transform* seat) {
    for (Transform* a = seat; a; a = a->parent())
        for (Transform* c : a->children())
            if (c->gameObject()->GetComponent<TrainCoachTrigger>()) return a;
    return nullptr;
}

void PlayerSeat::OnStandAnimEnd() {
    if (!waitingStandEnd) return;
    waitingStandEnd = false;
    seated = false;
    // A seat in a coach leaves the player in that coach, carried on with it, whatever the player
    // stood on when sitting down; elsewhere the earlier parent comes back.
    SeatSpot* spot = current.get();
    Transform* coach = spot && spot->sitPoint ? CoachOf(spot->sitPoint.get()) : nullptr;
    transform()->SetParent(coach ? coach : preParent.get(), true);
    Lock(false);
    // The seat just left is offered again at once, without the player having to re-enter its
    // trigger.
    nearby = current;
    current = nullptr;
    preParent = nullptr;
}

// Calls must come in pairs: a second Lock(true) would save the locked state as the one to restore.
// The components in disableWhileSeated are the exception, as unlocking enables them whatever they
// were before.
void PlayerSeat::Lock(bool on) {
    for (const Ref<Component>& b : disableWhileSeated)
        if (Component* c = b.get()) c->SetEnabled(!on);
    if (CharacterController* cc = cc_.get()) {
        if (on) {
            ccWasEnabled_ = cc->enabled();
            cc->SetEnabled(false);
        } else {
            cc->SetEnabled(ccWasEnabled_);
        }
    }
    if (Rigidbody* rb = rb_.get()) {
        if (on) {
            rbWasKinematic_ = rb->isKinematic();
            // Motion is cleared before the body turns kinematic, so no old speed is left when it
            // is released.
            rb->SetVelocity(Vector3::zero());
            rb->SetAngularVelocity(Vector3::zero());
            rb->SetIsKinematic(true);
        } else {
            rb->SetIsKinematic(rbWasKinematic_);
        }
    }
    if (Animator* a = animator.get()) {
        if (!rootMotionSaved_) {
            savedRootMotion_ = a->applyRootMotion;
            rootMotionSaved_ = true;
        }
        a->applyRootMotion = on ? false : savedRootMotion_;
    }
}

// Pins the player after the frame's updates, so a moving train or the animation cannot shift them
// off the seat.
void PlayerSeat::LateUpdate() {
    SeatSpot* spot = current.get();
    if (!spot || !spot->sitPoint || !(seated || Waiting())) return;
    Transform* p = spot->sitPoint.get();
    transform()->SetPositionAndRotation(p->position(), p->rotation());
}

Sequence PlayerSeat::WaitForAnimEnd(std::string state, bool sit) {
    const int hash = Animator::StringToHash(state);
    // The trigger needs a moment to take effect, so the state is not looked at for two frames.
    co_await NextFrame();
    co_await NextFrame();
    float waited = 0;
    auto current = [&] {
        Animator* a = animator.get();
        return a && a->GetCurrentAnimatorStateInfo(0).shortNameHash == hash;
    };
    while (!current()) {
        waited += Time::deltaTime();
        // If the state is not entered within 6 s of game time, the step is finished anyway, so the
        // player is not left locked.
        if (waited >= 6) {
            sit ? OnSitAnimEnd() : OnStandAnimEnd();
            co_return;
        }
        co_await NextFrame();
    }
    while (current()) {
        Animator* a = animator.get();
        // Ends at 95% of the clip, or earlier if the animator leaves the state.
        if (!a || a->GetCurrentAnimatorStateInfo(0).normalizedTime >= 0.95f) break;
        co_await NextFrame();
    }
    sit ? OnSitAnimEnd() : OnStandAnimEnd();
}

}  // namespace kd
