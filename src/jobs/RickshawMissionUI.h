#pragma once
// The passenger jobs' shared HUD: the mission button and the status line. Every rickshaw's job
// takes them from here when its own are not set. The last one made is the one found.
#include "platform/scene/Core.h"

namespace kd {

class Text;

class RickshawMissionUI : public Component {
public:
    static Ref<RickshawMissionUI> Instance;

    Ref<GameObject> autoMissionButtonGO;
    Ref<Text> missionStatusText;

    void Awake() override { Instance = this; }
    void OnDestroy() override {
        if (Instance.get() == this) Instance = nullptr;
    }
};

}  // namespace kd
