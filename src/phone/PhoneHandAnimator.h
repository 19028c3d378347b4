#pragma once
// On the player: moves the right hand between the pocket and the hold pose in front of the
// chest by driving the arm rig's weight and its hand target, and shows the phone in the hand
// once it is on its way out. Real time, so it also runs while the game is paused.
#include "platform/anim/Rig.h"
#include "platform/scene/Core.h"

namespace kd {

class Rig;

class PhoneHandAnimator : public Component {
public:
    Ref<Rig> phoneRig;
    Ref<GameObject> phone3DModel;
    Ref<Transform> pocketTarget, holdTarget;
    Ref<Transform> ikTarget;
    Vector3 pocketPosOffsetLocal, pocketRotOffsetEuler;
    Vector3 holdPosOffsetLocal, holdRotOffsetEuler;
    Vector3 holdPalmUpEuler{-90, 0, 0};
    float drawSpeed = 6;
    float holsterSpeed = 9;
    float showAt = 0.25f;

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

    void DrawPhone();
    void HolsterPhone();
    void HardResetImmediate(bool snapToPocket);

    float weight() const { return w_; }
    bool drawn() const { return drawn_; }
    bool modelShown() const;

private:
    bool Ready() const { return phoneRig && ikTarget && pocketTarget && holdTarget; }
    void StartMove(float target, float speed);
    Sequence Move(float target, float speed);
    void Apply(float w);
    void SnapToPocket();
    void ShowModel(bool on);
    SequenceHandle move_;
    float w_ = 0;
    bool drawn_ = false;
};

}  // namespace kd
