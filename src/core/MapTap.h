#pragma once
// A tappable UI element (the small map) that opens the full map, or toggles it.
#include "platform/scene/Core.h"
#include "platform/ui/PointerEvents.h"

namespace kd {

class MapUI;

class MapTap : public Component, public IPointerClickHandler {
public:
    Ref<MapUI> mapUI;
    bool toggle = false;

    void OnPointerClick(PointerEventData& e) override;
};

}  // namespace kd
