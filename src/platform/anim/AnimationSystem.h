#pragma once
// Steps every enabled animator on an active object once a frame, after Update and the sequences
// that follow it, with the scaled frame time (so a time scale of 0 freezes them). Animators join
// and leave the list themselves when they are switched on and off.
#include <cstddef>

#include "platform/scene/Engine.h"

namespace kd {

class Animator;

class AnimationSystem : public EngineSystem {
public:
    void Animate(float dt) override;

    static void Register(Animator* animator);
    static void Unregister(Animator* animator);
    // Animators switched on now, in the order they were switched on.
    static size_t registeredCount();
};

}  // namespace kd
