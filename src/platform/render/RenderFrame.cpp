/*
 * Derives a camera's matrices, forcing unusable lens values into range, and empties a frame for
 * refilling.
 */
#include "platform/render/RenderFrame.h"

namespace kd {

Matrix4x4 FrameCamera::ViewMatrix() const {
    return Matrix4x4::TRS(position, rotation.normalized(), Vector3::one()).inverse();
}

Matrix4x4 FrameCamera::ProjectionMatrix(float aspectRatio) const {
    float a = aspect > 0.0f ? aspect : aspectRatio;
    // Written as a negation so that NaN also falls back to 16:9.
    if (!(a > 0.0f)) a = 16.0f / 9.0f;
    float n = Mathf::Max(nearClip, 1e-4f);
    // Keeps far beyond near, so the depth range is not zero.
    float f = Mathf::Max(farClip, n + 1e-3f);
    float fov = Mathf::Clamp(fieldOfView, 1e-2f, 179.0f);
    return Matrix4x4::Perspective(fov, a, n, f);
}

void RenderFrame::Clear() {
    cameras.clear();
    items.clear();
    staticCount = 0;
    particles.clear();
    trails.clear();
    overlay.clear();
}

}  // namespace kd
