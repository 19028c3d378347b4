/*
 * Passes a click on to the linked map; without one, nothing happens.
 */
#include "core/MapTap.h"

#include "core/MapUI.h"

namespace kd {

void MapTap::OnPointerClick(PointerEventData&) {
    MapUI* map = mapUI.get();
    if (!map) return;
    if (toggle)
        map->Toggle();
    else
        map->Open();
}

}  // namespace kd
