#pragma once
// Carried by the player: five times a second it looks for ambience zone triggers around itself
// (a fixed buffer of 16 colliders on the zone layer) and registers the ones it enters and leaves
// with the manager.
#include <array>
#include <vector>

#include "city/AmbientZoneManager.h"

namespace kd {

class AmbientZoneTrigger;
class Collider;

class AmbientZoneTracker : public Component {
public:
    Ref<AmbientZoneManager> manager;
    float checkRadius = 2;
    float checkInterval = 0.2f;
    int zoneLayer = 1 << 10;
    int32_t activeZoneCount = 0;
    float checkTimer = 0;

    void Awake() override;
    void Update() override;
    void OnDisable() override;

    int32_t GetActiveZoneCount() const { return activeZoneCount; }
    void Check();

private:
    AmbientZoneManager* Manager();
    std::vector<Ref<AmbientZoneTrigger>> activeZones_;
    std::vector<AmbientZoneTrigger*> present_;
    std::array<Collider*, 16> hitBuffer_{};
};

}  // namespace kd
