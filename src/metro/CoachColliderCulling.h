#pragma once
// On a train: switches its coaches' colliders off while the player is far from the train and on
// again as the player nears it, so a train far away costs the physics nothing as it runs. The
// coaches are high above the streets: nothing but the player ever touches them.
#include <vector>

#include "platform/scene/Core.h"

namespace kd {

class Collider;
class Train;

class CoachColliderCulling : public Component {
public:
    Ref<Transform> player;
    float offDistance = 150;  // from the train's middle coach
    float onDistance = 120;
    float checkInterval = 0.25f;

    void Start() override;
    void Update() override;

    bool CollidersOn() const { return on_; }

private:
    void Switch(bool on);
    Ref<Train> train_;
    std::vector<Ref<Collider>> colliders_;
    bool on_ = true;
    float nextCheck_ = 0;
};

}  // namespace kd
