#pragma once
// The marker on every pooled traffic car. When something else switches the car off (the vehicle
// culling, above all) it hands the car back to its spawner, once.
#include "platform/scene/Core.h"

namespace kd {

class TrafficSpawner;

class TrafficPooledCar : public Component {
public:
    Ref<TrafficSpawner> spawner;
    bool pooled = true;      // the car sits in the pool
    bool returning = false;  // the spawner itself is switching the car off: ignore that one switch-off
    // The spawn clearance, measured once when the pool is built (metres).
    float clearanceRadius = 2.4f;
    // How long the car has stood still near one spot, and where (for the report).
    float standTime = 0;
    Vector3 standAnchor;

    void Bind(TrafficSpawner* owner) {
        spawner = owner;
        pooled = true;
        returning = false;
    }
    void MarkActive() { pooled = returning = false; }
    void MarkPooled() { pooled = returning = true; }

    void OnDisable() override;
};

}  // namespace kd
