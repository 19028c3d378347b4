#pragma once
// A kill reported by a script: the virtual button "DebugWantedKill" (pressed only by --script
// timelines: the soak and the benchmarks) counts as one kill for the wanted level, so long runs
// raise the stars and the chase runs in them without depending on who is on the street.
#include "platform/scene/Core.h"

namespace kd {

class WantedLevel;

class WantedKillProbe : public Component {
public:
    static constexpr const char* kButton = "DebugWantedKill";
    int kills = 0;

    void Awake() override;
    void Update() override;

private:
    Ref<WantedLevel> wanted_;
};

}  // namespace kd
