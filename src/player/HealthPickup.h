#pragma once
// A spinning health pickup: touching it heals the player, plays its sound and uses it up (also at
// full health).
#include "platform/audio/AudioClip.h"
#include "platform/scene/Core.h"

namespace kd {

class HealthPickup : public Component {
public:
    float healAmount = 50;
    AudioClipPtr pickupSound;
    float rotateSpeed = 45;  // degrees per second

    void Update() override;
    void OnTriggerEnter(Collider& other) override;
};

}  // namespace kd
