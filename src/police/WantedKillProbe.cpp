/*
 * Polls one virtual button and passes each press on as a single RegisterKill to the WantedLevel
 * found beside it.
 */
#include "police/WantedKillProbe.h"

#include "platform/input/VirtualInput.h"
#include "police/WantedLevel.h"

namespace kd {

void WantedKillProbe::Awake() { wanted_ = GetComponent<WantedLevel>(); }

void WantedKillProbe::Update() {
    if (!VirtualInput::GetButtonDown(kButton)) return;
    if (WantedLevel* w = wanted_.get()) {
        ++kills;
        w->RegisterKill();
    }
}

}  // namespace kd
