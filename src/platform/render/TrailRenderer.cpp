/*
 * Records where a moving object has been and drops points by age. Enabled trails enter a shared
 * registry and leave it when disabled.
 */
#include "platform/render/TrailRenderer.h"

#include <algorithm>

#include "platform/scene/GameObject.h"

namespace kd {
namespace {
std::vector<TrailRenderer*>& Registry() {
    static std::vector<TrailRenderer*> r;
    return r;
}
}  // namespace

void TrailRenderer::OnEnable() { Registry().push_back(this); }

void TrailRenderer::OnDisable() {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

const std::vector<TrailRenderer*>& TrailRenderer::All() { return Registry(); }

void TrailRenderer::Sample(float now) {
    const float life = Mathf::Max(time, 0.0f);
    // Points are oldest first, so the first one young enough ends the erase. With time 5 at now
    // 12, a point from 6 goes and one from 7 stays.
    auto old = std::find_if(points_.begin(), points_.end(), [&](const Point& p) { return now - p.time <= life; });
    points_.erase(points_.begin(), old);
    if (!emitting) return;
    Vector3 here = transform()->position();
    // The floor keeps a resting object from adding a point every call when minVertexDistance is 0.
    if (points_.empty() || Vector3::Distance(points_.back().position, here) >= Mathf::Max(minVertexDistance, 1e-4f))
        points_.push_back({here, now});
}

float TrailRenderer::WidthAt(float age) const {
    // A time of 0 gives the end width instead of dividing by zero.
    float t = time > 0.0f ? Mathf::Clamp01(age / time) : 1.0f;
    return Mathf::Lerp(startWidth, endWidth, t) * widthMultiplier;
}

Color TrailRenderer::ColorAt(float age) const {
    float t = time > 0.0f ? Mathf::Clamp01(age / time) : 1.0f;
    return Color::Lerp(startColor, endColor, t);
}

}  // namespace kd
