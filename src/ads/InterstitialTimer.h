#pragma once
// Shows the timed interstitial at long intervals of real time.
#include "platform/scene/Core.h"

namespace kd {

class InterstitialTimer : public Component {
public:
    float intervalMinutes = 20;
    float firstDelayMinutes = 3;
    float _timer = 0;
    bool _firstDelayDone = false;
    void Update() override;
};

}  // namespace kd
