#pragma once
// A zone of the ambience: a trigger volume with a zone type and a weight. The player's own contact
// with it registers an entry and an exit with the manager (unless useTrackerOnly); the player's
// tracker registers it too, and each path undoes only its own count.
#include <string>

#include "city/AmbientZoneManager.h"

namespace kd {

class AmbientZoneTrigger : public Component {
public:
    Ref<AmbientZoneManager> manager;
    AmbientZoneManager::ZoneType zone = AmbientZoneManager::ZoneType::City;
    std::string playerTag = "Player";
    bool useTrackerOnly = false;
    int32_t priorityWeight = 50;

    void Awake() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    void OnDisable() override;

    AmbientZoneManager::ZoneType GetZoneType() const { return zone; }
    int32_t GetPriorityWeight() const { return priorityWeight; }
    // Entries this trigger registered by contact and has not yet undone.
    int registeredEntries() const { return entries_; }

private:
    AmbientZoneManager* Manager();
    int entries_ = 0;
};

}  // namespace kd
