#pragma once
// On the player: taking a seat and standing up again. Near a seat the Sit button shows; sitting
// locks the player onto the seat point (movement off, body kinematic) and plays "Sit"; the Stand
// button plays "Stand" and frees the player, who then belongs to the coach the seat is in.
#include <string>
#include <vector>

#include "platform/scene/Core.h"

namespace kd {

class Animator;
class CharacterController;
class Rigidbody;
class SeatSpot;
class SeatUI;

class PlayerSeat : public Component {
public:
    Ref<Animator> animator;
    Ref<SeatUI> ui;
    std::vector<Ref<Component>> disableWhileSeated;
    std::string sitTrigger = "Sit";
    std::string standTrigger = "Stand";

    Ref<SeatSpot> nearby;
    Ref<SeatSpot> current;
    Ref<Transform> preParent;
    bool seated = false;
    bool waitingSitEnd = false;
    bool waitingStandEnd = false;

    void Awake() override;
    void Update() override;
    void LateUpdate() override;

    void SetNearbySeat(SeatSpot* spot);
    void ClearNearbySeat(SeatSpot* spot);
    void RequestSit();
    void RequestStand();
    void OnSitAnimEnd();
    void OnStandAnimEnd();

private:
    void Lock(bool on);
    bool Waiting() const { return waitingSitEnd || waitingStandEnd; }
    Sequence WaitForAnimEnd(std::string state, bool sit);
    static Transform* CoachOf(Transform* seat);

    Ref<Rigidbody> rb_;
    bool rbHad_ = false;
    Ref<CharacterController> cc_;
    bool ccHad_ = false;
    bool rbWasKinematic_ = false;
    bool ccWasEnabled_ = false;
    bool savedRootMotion_ = false;
    bool rootMotionSaved_ = false;
};

}  // namespace kd
