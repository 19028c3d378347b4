#pragma once
// A vehicle's own camera settings, on the vehicle or a parent: the identifier its stored view is
// kept under and its four views.
#include <algorithm>
#include <string>

#include "platform/scene/Core.h"
#include "vehicles/ViewPreset.h"

namespace kd {

class VehicleCameraProfile : public Component {
public:
    std::string vehicleId = "default";
    ViewPreset preset1 = ViewPreset::Best_Default1();
    ViewPreset preset2 = ViewPreset::Best_Back2();
    ViewPreset preset3 = ViewPreset::Best_High3();
    ViewPreset preset4 = ViewPreset::Best_Front4();
    int runtimeActivePresetIndex = -1;

    int RuntimeActivePresetIndex() const { return runtimeActivePresetIndex; }
    void SetRuntimeActivePresetIndex(int i) { runtimeActivePresetIndex = std::clamp(i, 0, 3); }
};

}  // namespace kd
