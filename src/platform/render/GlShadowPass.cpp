// The sun's shadow map: its texture, the light-space box around the camera's shadowed view,
// and the depth-only pass of the shadow casters.
#include <algorithm>
#include <cmath>

#include "platform/render/GlRendererImpl.h"

namespace kd {

// Must succeed before ShadowMatrix and DrawShadowPass, which both rely on shadowSize. A new size
// gives the same texture name new storage. On return the default framebuffer is bound.
bool GlRenderer::Impl::EnsureShadowMap(int size) {
    if (shadowTexture && shadowSize == size) return true;
    if (!shadowTexture) glGenTextures(1, &shadowTexture);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
    // The default minifying filter needs mipmaps, and only level 0 exists. With depth comparison
    // on, linear filtering blends the comparison results, which softens edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // sampler2DShadow needs comparison mode. A lookup gives 1, lit, when the point's depth is at
    // most the stored one.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    if (!shadowFbo) glGenFramebuffers(1, &shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Zero after a failure makes the next call try again instead of taking the early return.
    shadowSize = ok ? size : 0;
    return ok;
}

// A light-space box around the part of the camera's view that gets shadows.
Matrix4x4 GlRenderer::Impl::ShadowMatrix(const FrameCamera& cam, float aspect, const RenderFrame& frame) {
    Vector3 dir = frame.sun.direction.normalized();
    // A zero direction cannot be normalised, so the sun then shines straight down.
    if (dir == Vector3::zero()) dir = Vector3::down();
    float far = Mathf::Min(frame.shadows.distance, cam.farClip);
    float near = Mathf::Max(cam.nearClip, 0.01f);
    // Half the view's height at depth 1: a 90 degree field of view gives 1. The clamp keeps the
    // tangent positive and finite.
    float ty = std::tan(Mathf::Clamp(cam.fieldOfView, 1.0f, 170.0f) * Mathf::Deg2Rad * 0.5f);
    float a = cam.aspect > 0 ? cam.aspect : aspect;
    Quaternion rot = cam.rotation.normalized();
    Vector3 centre;
    Vector3 corners[8];
    int k = 0;
    for (float z : {near, far})
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f}) corners[k++] = cam.position + rot * Vector3{sx * z * ty * a, sy * z * ty, z};
    for (const Vector3& c : corners) centre += c / 8.0f;
    float radius = 0;
    for (const Vector3& c : corners) radius = Mathf::Max(radius, Vector3::Distance(c, centre));
    // A sphere around the corners keeps its size when the camera turns, and rounding up hides
    // small float differences, so the texel size stays steady.
    radius = Mathf::Ceil(radius);
    // Looking almost straight up or down, the up vector would be nearly parallel to the direction
    // and leave the roll undefined.
    Quaternion lightRot = Quaternion::LookRotation(dir, Mathf::Abs(dir.y) > 0.99f ? Vector3::forward() : Vector3::up());
    // Snap the centre to whole shadow texels so that edges do not crawl as the camera moves.
    Matrix4x4 toLight = Matrix4x4::Rotate(lightRot).inverse();
    Vector3 lc = toLight.MultiplyPoint3x4(centre);
    // The box is 2 * radius wide: radius 32 over 2048 texels gives 0.03125, and an x of 10.05 then
    // snaps down to 10.03125.
    float texel = 2.0f * radius / static_cast<float>(shadowSize);
    lc.x = Mathf::Floor(lc.x / texel) * texel;
    lc.y = Mathf::Floor(lc.y / texel) * texel;
    const float behind = 150.0f;  // tall casters outside the view still throw shadows into it
    // lc is in light space, so the rotation has to come first and the shift after it.
    Matrix4x4 view = Matrix4x4::Translate(-lc) * toLight;
    return Matrix4x4::Ortho(-radius, radius, -radius, radius, -radius - behind, radius) * view;
}

void GlRenderer::Impl::DrawShadowPass(const RenderFrame& frame, const FrameCamera& cam,
                                      const Matrix4x4& lightViewProj) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, shadowSize, shadowSize);
    // The scissor box would also limit glClear and leave old depth outside it.
    glDisable(GL_SCISSOR_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes stored depth away from the light, more on steep slopes, so that surfaces do not
    // shadow themselves.
    glPolygonOffset(1.5f, 3.0f);
    glUseProgram(depth.id);
    glUniformMatrix4fv(depth["uViewProj"], 1, GL_FALSE, lightViewProj.m);
    // Culling uses the light's box, not the camera's frustum, because casters out of view can
    // still shadow what is in it.
    BuildGroups(frame, Frustum(lightViewProj), cam.cullingMask, true, false, cam.position, 0.0f);
    DrawGroups(groups);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

}  // namespace kd
