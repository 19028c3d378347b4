#pragma once
// A plain chase view: while it follows a car it places the main camera behind and above it,
// looking a little ahead; when it stops it gives the camera back its own local pose. The
// vehicle's own camera replaces it once vehicles carry one.
#include "core/ExecutionOrder.h"
#include "platform/scene/Core.h"

namespace kd {

class VehicleChaseView : public Component {
public:
    static constexpr int kExecutionOrder = ExecutionOrder::VehicleChaseView;
    static Ref<VehicleChaseView> Instance;

    float distance = 7.5f;
    float height = 2.8f;
    float lookHeight = 1.2f;
    float followSharpness = 6;  // 1/s
    float presetDistances[3] = {7.5f, 11, 5};
    int preset = 0;

    void Awake() override;
    void OnDestroy() override;
    void LateUpdate() override;

    void Follow(Transform* car);
    void Stop();
    void CyclePreset();
    Transform* target() const { return target_.get(); }

private:
    Ref<Transform> target_;
    Ref<Transform> camera_;
    Vector3 savedLocalPos_;
    Quaternion savedLocalRot_;
    bool placed_ = false;
};

}  // namespace kd
