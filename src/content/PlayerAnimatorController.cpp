#include "content/PlayerAnimatorController.h"

namespace kd::content {

AnimatorControllerPtr MakePlayerAnimatorController(const PlayerAnimatorBehaviours& behaviours) {
    using Mode = AnimatorConditionMode;
    auto c = std::make_shared<AnimatorController>("Player");
    c->AddFloat("Horizontal");
    c->AddFloat("Vertical");
    c->AddFloat("SwimSpeed");
    c->AddBool("isJumping");
    c->AddBool("isGrounded", true);
    c->AddBool("isInteracting");
    c->AddBool("isSwimming");
    c->AddBool("Die");
    c->AddBool("pistolActive");
    c->AddBool("rifleActive");
    c->AddTrigger("Sit");
    c->AddTrigger("Stand");

    auto resetInteracting = [&](AnimatorState& s) {
        if (behaviours.resetBool) {
            auto make = behaviours.resetBool;
            s.AddBehaviour([make] { return make("isInteracting", false); });
        }
    };
    auto resetJumping = [&](AnimatorState& s) {
        if (behaviours.resetIsJumping) s.AddBehaviour(behaviours.resetIsJumping);
    };

    auto& base = c->AddLayer("Base Layer");
    // Walk, run and sprint come from "Vertical" (0.5, 1, 2) in one looping state.
    auto& movement = base.AddState("Movement", 1.0f, true);
    auto& jump = base.AddState("Jump", 0.8f, false);
    auto& falling = base.AddState("Falling", 1.0f, true);
    auto& landing = base.AddState("Landing", 0.5f, false);
    auto& death = base.AddState("Death", 2.0f, false);
    auto& swimming = base.AddState("Swimming", 1.2f, true);
    auto& sit = base.AddState("Sit", 1.0f, false);
    auto& stand = base.AddState("Stand", 1.0f, false);
    base.defaultState = "Movement";
    death.tag = "Dead";
    resetInteracting(movement);
    resetInteracting(swimming);
    resetJumping(jump);
    resetJumping(landing);

    // A jump that goes on dropping becomes a fall; touching down ends either.
    jump.AddTransition("Falling").ExitTime(1.0f).When(Mode::IfNot, "isGrounded").Fixed(0.15f);
    jump.AddTransition("Movement").When(Mode::If, "isGrounded").When(Mode::IfNot, "isJumping").Fixed(0.15f);
    falling.AddTransition("Movement").When(Mode::If, "isGrounded").When(Mode::IfNot, "isInteracting").Fixed(0.15f);
    landing.AddTransition("Movement").ExitTime(0.8f).Fixed(0.2f);
    // Leaving the water without a cross-fade from the swim code.
    swimming.AddTransition("Movement").When(Mode::IfNot, "isSwimming").Fixed(0.1f);
    // Seats: the triggers name the states that the seat waits for.
    sit.AddTransition("Stand").When(Mode::If, "Stand").Fixed(0.1f);
    stand.AddTransition("Movement").ExitTime(0.95f).Fixed(0.1f);
    base.AddAnyStateTransition("Sit").When(Mode::If, "Sit").When(Mode::IfNot, "Die").Fixed(0.15f).ToSelf(false);
    base.AddAnyStateTransition("Death").When(Mode::If, "Die").Fixed(0.2f).ToSelf(false);

    auto& fallLayer = c->AddLayer("New Layer", 1.0f);
    auto& fallIdle = fallLayer.AddState("Movement", 1.0f, true);
    auto& fallLoop = fallLayer.AddState("Falling", 1.0f, true);
    fallLayer.defaultState = "Movement";
    // The airborne overlay follows the ground flag; the swim code leaves it by a cross-fade.
    fallIdle.AddTransition("Falling")
        .When(Mode::IfNot, "isGrounded")
        .When(Mode::IfNot, "isJumping")
        .When(Mode::IfNot, "isSwimming")
        .Fixed(0.2f);
    fallLoop.AddTransition("Movement").When(Mode::If, "isGrounded").Fixed(0.1f);
    resetInteracting(fallIdle);
    return c;
}

}  // namespace kd::content
