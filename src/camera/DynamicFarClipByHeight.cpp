/*
 * Maps a height to a far plane by linear interpolation and eases the camera towards it in steps:
 * LateUpdate gathers frame time and acts once updateInterval is reached.
 */
#include "camera/DynamicFarClipByHeight.h"

#include "platform/render/Camera.h"
#include "platform/render/RenderSettings.h"

namespace kd {

void DynamicFarClipByHeight::Awake() {
    cam = GetComponent<Camera>();
    if (!heightSource) heightSource = transform();
}

// Heights outside the range clamp to its ends, and equal bounds give the low end instead of a
// division by zero. With the defaults a height of 60 gives t = 0.5 and 280 + 0.5 * 420 = 490.
float DynamicFarClipByHeight::TargetFar() const {
    const Transform* src = heightSource ? heightSource.get() : transform();
    float t = maxHeight == minHeight ? 0.0f : Mathf::Clamp01((src->position().y - minHeight) / (maxHeight - minHeight));
    return farAtMinHeight + t * (farAtMaxHeight - farAtMinHeight);
}

void DynamicFarClipByHeight::LateUpdate() {
    timer += Time::deltaTime();
    if (timer < updateInterval) return;
    timer = 0;
    Camera* c = cam.get();
    if (!c) return;
    c->farClipPlane = Mathf::SmoothDamp(c->farClipPlane, TargetFar(), farVel, Mathf::Max(0.01f, smoothTime),
                                        Mathf::Infinity, Time::deltaTime());
    if (driveFog) {
        RenderSettings::fog = true;
        RenderSettings::fogStartDistance = c->farClipPlane * Mathf::Clamp01(fogStartRatio);
        RenderSettings::fogEndDistance = c->farClipPlane * Mathf::Clamp01(fogEndRatio);
    }
}

}  // namespace kd
