#pragma once
// Keeps a car's navigation obstacle switched on only while the car stands on the navigation
// mesh, checked every checkInterval seconds from a random first delay that spreads the cars.
#include "platform/scene/Core.h"

namespace kd {

class NavMeshObstacle;

class NavCarObstacle : public Component {
public:
    float checkInterval = 1;
    float sampleRadius = 2;
    int areaMask = -1;
    Ref<NavMeshObstacle> obstacle;
    bool lastOnNavMesh = false;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    // Stops the check and switches this component and the obstacle on or off together.
    void ForceEnableObstacle(bool enable);
    bool checking() const { return checking_; }

private:
    void Check();
    bool checking_ = false;
    float wait_ = 0;
};

}  // namespace kd
