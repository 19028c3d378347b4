/*
 * Keeps the list of enabled cameras and converts points between world, viewport and screen space.
 * Conversions meet in viewport coordinates, where 0 to 1 spans the camera's pixel rectangle. Going
 * in uses the view and projection matrices; coming back uses the field of view and transform
 * directly, so a change to one side must be matched in the other. Matrices and rectangle are
 * worked out again on each call.
 */
#include "platform/render/Camera.h"

#include <algorithm>

#include "platform/render/Screen.h"
#include "platform/scene/GameObject.h"

namespace kd {
namespace {
// Holds plain pointers without owning them; OnDisable must take a camera out before it dies.
std::vector<Camera*>& Registry() {
    static std::vector<Camera*> r;
    return r;
}
}  // namespace

// The camera enabled earliest wins among several that match; null when none does.
Camera* Camera::main() {
    for (Camera* c : Registry())
        if (c->isActiveAndEnabled() && c->CompareTag("MainCamera")) return c;
    return nullptr;
}

const std::vector<Camera*>& Camera::allCameras() { return Registry(); }

void Camera::OnEnable() { Registry().push_back(this); }

void Camera::OnDisable() {
    auto& r = Registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

// Clamps the edges, not the size: x -0.25 with width 1 on a 1600 pixel target gives 0 to 1200. The
// one pixel minimum keeps later divisions by width and height off zero.
Rect Camera::pixelRect() const {
    float w = targetTexture ? static_cast<float>(targetTexture->width()) : static_cast<float>(Screen::width());
    float h = targetTexture ? static_cast<float>(targetTexture->height()) : static_cast<float>(Screen::height());
    float x0 = Mathf::Clamp01(rect.x), y0 = Mathf::Clamp01(rect.y);
    float x1 = Mathf::Clamp01(rect.x + rect.width), y1 = Mathf::Clamp01(rect.y + rect.height);
    return Rect(x0 * w, y0 * h, Mathf::Max(1.0f, (x1 - x0) * w), Mathf::Max(1.0f, (y1 - y0) * h));
}

int Camera::pixelWidth() const { return static_cast<int>(pixelRect().width); }
int Camera::pixelHeight() const { return static_cast<int>(pixelRect().height); }

float Camera::aspect() const {
    if (aspectOverride > 0.0f) return aspectOverride;
    Rect r = pixelRect();
    return r.width / r.height;
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    return Matrix4x4::TRS(transform()->position(), transform()->rotation(), Vector3::one()).inverse();
}

Matrix4x4 Camera::projectionMatrix() const {
    float n = Mathf::Max(nearClipPlane, 1e-4f);
    float f = Mathf::Max(farClipPlane, n + 1e-3f);
    return Matrix4x4::Perspective(Mathf::Clamp(fieldOfView, 1e-2f, 179.0f), aspect(), n, f);
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    Vector3 view = worldToCameraMatrix().MultiplyPoint3x4(world);
    Vector4 clip = projectionMatrix() * Vector4(view, 1.0f);
    // Keeps the division finite for points level with the camera.
    float w = Mathf::Abs(clip.w) < 1e-8f ? 1e-8f : clip.w;
    return {clip.x / w * 0.5f + 0.5f, clip.y / w * 0.5f + 0.5f, view.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 v) const {
    Rect r = pixelRect();
    return {r.x + v.x * r.width, r.y + v.y * r.height, v.z};
}

Vector3 Camera::ScreenToViewportPoint(Vector3 s) const {
    Rect r = pixelRect();
    return {(s.x - r.x) / r.width, (s.y - r.y) / r.height, s.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

Ray Camera::ViewportPointToRay(Vector3 v) const {
    // A point in view space at depth 1 for the viewport position, then out into the world.
    float ty = std::tan(Mathf::Clamp(fieldOfView, 1e-2f, 179.0f) * Mathf::Deg2Rad * 0.5f);
    // With a 90 degree field of view and aspect 2, viewport (1, 0.5) gives (2, 0, 1).
    Vector3 dirView{(v.x * 2.0f - 1.0f) * ty * aspect(), (v.y * 2.0f - 1.0f) * ty, 1.0f};
    Quaternion rot = transform()->rotation();
    Vector3 dir = (rot * dirView).normalized();
    // Uses dirView before normalizing: its z is 1, so the origin lies at depth nearClipPlane.
    Vector3 origin = transform()->position() + rot * (dirView * nearClipPlane);
    return Ray(origin, dir);
}

Ray Camera::ScreenPointToRay(Vector3 s) const { return ViewportPointToRay(ScreenToViewportPoint(s)); }

// v.z is depth along the view axis, not distance; at 0 every x and y gives the camera's position.
Vector3 Camera::ViewportToWorldPoint(Vector3 v) const {
    float ty = std::tan(Mathf::Clamp(fieldOfView, 1e-2f, 179.0f) * Mathf::Deg2Rad * 0.5f);
    Vector3 view{(v.x * 2.0f - 1.0f) * ty * aspect() * v.z, (v.y * 2.0f - 1.0f) * ty * v.z, v.z};
    return transform()->position() + transform()->rotation() * view;
}

Vector3 Camera::ScreenToWorldPoint(Vector3 s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

}  // namespace kd
