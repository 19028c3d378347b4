#pragma once
// Dropped cash: it spins on the spot until the player walks into it (its amount goes to the
// wallet) or its lifetime ends.
#include "platform/scene/Core.h"

namespace kd {

class MoneyPickup : public Component {
public:
    int amount = 20;
    float spinSpeed = 180;  // degrees per second
    float lifetimeSeconds = 20;

    // Counters of the run, for the report.
    static int droppedSinceLoad;
    static int takenSinceLoad;

    void Start() override;
    void Update() override;
    void OnTriggerEnter(Collider& other) override;

    bool taken() const { return taken_; }

    // Makes cash from one of two templates at a point: the 100 note when chance100 (percent) beats
    // a uniform draw, else the 10 note. The pickup gets amount 100 or 10. Null without a template.
    static GameObject* Drop(const Template& note10, const Template& note100, float chance100, Vector3 at);

private:
    bool taken_ = false;
};

}  // namespace kd
