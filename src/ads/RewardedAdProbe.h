#pragma once
// A probe for scripted runs: a press of the virtual button "DebugRewardedAd" asks the ads
// manager on the same object for a rewarded show and counts what the show pays. No control of
// the game presses that button; a script does ({"button": "DebugRewardedAd"}), and the report
// shows the counts, so a whole-game run can prove that a rewarded ad pays once.
#include "platform/scene/Core.h"

namespace kd {

class AdsManager;

class RewardedAdProbe : public Component {
public:
    static constexpr const char* kButton = "DebugRewardedAd";

    int requests = 0;   // presses that reached the ads manager
    int rewards = 0;    // reward actions run
    int noRewards = 0;  // no-reward actions run

    void Awake() override;
    void Update() override;

private:
    Ref<AdsManager> ads_;
};

}  // namespace kd
