#pragma once
// On a train: keeps on only the coach colliders that can matter, so a running train costs the
// physics little. Far from the player (beyond offDistance of the middle coach, back on within
// onDistance) every coach collider is off. Near, each coach has its shell and its inside trigger;
// the doorway is one wall while the doors are shut and the two pieces beside it from the doors'
// end of opening until they start closing; the triggers inside (the coach's own and its seats')
// are on while the train stands at a station (from the doors' opening until they have closed) and,
// while it runs, only in the coach the player rides: nobody gets into a running coach. While the
// player rides one running coach, shut in, the train's other coaches have nothing on. The coaches
// are high above the streets: nothing but the player ever touches them.
#include <vector>

#include "platform/scene/Core.h"

namespace kd {

class Collider;
class PlayerTrainController;
class Train;

class CoachColliderCulling : public Component {
public:
    // The switched parts of one coach; every other collider under the coach's model is its shell.
    struct CoachParts {
        std::vector<Ref<Collider>> doorwayShut;  // across the doorway while the doors are shut
        std::vector<Ref<Collider>> doorwayOpen;  // beside the doorway while it is open
        std::vector<Ref<Collider>> inside;       // the coach's trigger and its seats' triggers
    };

    Ref<Transform> player;
    float offDistance = 150;  // from the train's middle coach
    float onDistance = 120;
    float checkInterval = 0.25f;
    // One for each of the train's coaches, in order; a coach without one has only a shell.
    std::vector<CoachParts> coachParts;

    void Start() override;
    void OnDestroy() override;
    void Update() override;

    bool CollidersOn() const { return on_; }
    bool DoorwaysOpen() const { return doorwayOpen_; }

private:
    void Apply();
    int RiddenCoach() const;
    Ref<Train> train_;
    Ref<PlayerTrainController> rider_;
    std::vector<std::vector<Ref<Collider>>> shells_;  // each coach's colliders not in its parts
    bool on_ = true;
    bool doorwayOpen_ = false;
    bool standing_ = false;  // at a station, from the doors' opening until they have closed
    float nextCheck_ = 0;
    EventToken opening_ = 0, opened_ = 0, closing_ = 0, closed_ = 0;
};

}  // namespace kd
