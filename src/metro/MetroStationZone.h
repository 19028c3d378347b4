#pragma once
// A station's zone: tells the metro manager when the player walks in and out of it.
#include <string>

#include "platform/scene/Core.h"

namespace kd {

class Collider;
class MetroSystemManager;

class MetroStationZone : public Component {
public:
    Ref<MetroSystemManager> metro;
    Ref<Transform> stationPoint;
    std::string playerTag = "Player";
    bool inside = false;

    void Awake() override;
    void OnDisable() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerStay(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    Vector3 StationPosition() const;

private:
    bool IsPlayer(const Collider& c) const;
};

}  // namespace kd
