#pragma once
// A ribbon left behind a moving object: a point is recorded whenever the object has moved
// minVertexDistance, and points older than `time` seconds (game time) fade out and go.
// The newest end has startWidth and startColor.
#include <vector>

#include "platform/base/Math.h"
#include "platform/scene/Component.h"

namespace kd {

class TrailRenderer : public Component {
public:
    float time = 5.0f;
    float startWidth = 1.0f;
    float endWidth = 0.0f;
    float widthMultiplier = 1.0f;
    Color startColor = Color::white();
    Color endColor{1, 1, 1, 0};
    float minVertexDistance = 0.1f;
    bool emitting = true;

    void Clear() { points_.clear(); }
    int positionCount() const { return static_cast<int>(points_.size()); }
    Vector3 GetPosition(int i) const { return points_.at(static_cast<size_t>(i)).position; }

    // Records the object's position at game time `now` and drops old points (the render
    // system does this once a frame).
    void Sample(float now);
    struct Point {
        Vector3 position;
        float time;
    };
    const std::vector<Point>& points() const { return points_; }
    // The width and colour of a point of the given age.
    float WidthAt(float age) const;
    Color ColorAt(float age) const;

    void OnEnable() override;
    void OnDisable() override;
    static const std::vector<TrailRenderer*>& All();

private:
    std::vector<Point> points_;  // oldest first
};

}  // namespace kd
