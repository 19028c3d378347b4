// The lit pass of one camera: culling and batching the draw items into instanced groups, the
// opaque and see-through draws, then particles and trails.
#include <algorithm>
#include <cmath>

#include "platform/render/GlRendererImpl.h"

namespace kd {
using gl::SetInstanceAttributes;

namespace {
// The shadow map follows the render scale, so a shadow texel covers as many pixels on screen at
// every scale. The sun's depth pass is the biggest fill of a shadowed frame (a 2048 map has
// four times the pixels of a 1280 x 720 window), so without this a reduced scale saves little
// and its copy to the window makes it cost more than the full one.
int ShadowMapSize(const RenderFrame& frame) {
    // The scale never enlarges the map: a mapSize of 2048 gives 1536 at a render scale of 0.75,
    // 1024 at 0.5 or below, and stays 2048 at 1 or above.
    const float scale = Mathf::Clamp(frame.renderScale, 0.5f, 1.0f);
    const int size = static_cast<int>(static_cast<float>(frame.shadows.mapSize) * scale + 0.5f);
    // Clamped after scaling, so a zero or negative mapSize still gives a 256 map.
    return std::clamp(size, 256, 4096);
}

}  // namespace

// Replaces the whole instance buffer. Group::first counts into this buffer, so the lists in groups
// and blended hold only until the next BuildGroups call.
void GlRenderer::Impl::UploadInstances() {
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)), instances.data(),
                 GL_STREAM_DRAW);
}

// eye: where distances are measured from for the draw order; cullDistance: items wholly
// further away are left out (0 keeps everything).
void GlRenderer::Impl::BuildGrid(const RenderFrame& frame) {
    const uint32_t count = static_cast<uint32_t>(frame.items.size());
    // Items [0, statics) are the static ones and the rest are moving; GridOf relies on this split.
    // The min keeps a staticCount larger than the item list from reading past its end.
    const uint32_t statics = std::min(frame.staticCount, count);
    auto file = [&](RenderGrid& grid, int* perLayer, uint32_t from, uint32_t to) {
        grid.Clear();
        std::fill(perLayer, perLayer + 33, 0);
        for (uint32_t i = from; i < to; ++i) {
            const DrawItem& item = frame.items[i];
            auto it = meshes.find(item.mesh);
            // An item whose mesh is unknown enters neither the grid nor the layer counts, so it is
            // never drawn and never counted as culled.
            if (it == meshes.end()) continue;
            grid.Add(i, Frustum::TransformBounds(it->second.bounds, item.world));
            ++perLayer[item.layer >= 0 && item.layer < 32 ? item.layer : 32];
        }
    };
    // The grid stores world boxes made from mesh bounds and item transforms. A change of mesh
    // bounds shows up in meshBoundsVersion, but a static item that moves is noticed only if the
    // frame's staticVersion changes too.
    if (!staticGridFiled || statics != staticGridCount || frame.staticVersion != staticGridVersion ||
        meshBoundsVersion != staticGridBounds) {
        file(staticGrid, staticPerLayer, 0, statics);
        staticGridFiled = true;
        staticGridCount = statics;
        staticGridVersion = frame.staticVersion;
        staticGridBounds = meshBoundsVersion;
    }
    // Filing zeroes itemsPerLayer first, so the static counts have to be added afterwards.
    file(movingGrid, itemsPerLayer, statics, count);
    for (int l = 0; l < 33; ++l) itemsPerLayer[l] += staticPerLayer[l];
}

// eye: where distances are measured from for the draw order; cullDistance: items wholly
// further away are left out (0 keeps everything).
void GlRenderer::Impl::BuildGroups(const RenderFrame& frame, const Frustum& frustum, uint32_t mask,
                                   bool shadowCastersOnly, bool countStats, Vector3 eye, float cullDistance) {
    // Needs BuildGrid to have run for the same frame, since the candidates are indices into
    // frame.items. The lists it fills are shared scratch, so each call discards the groups of the
    // one before.
    visible.clear();
    candidates.clear();
    staticGrid.Query(frustum, candidates);
    movingGrid.Query(frustum, candidates);
    const float cullSq = cullDistance * cullDistance;
    for (uint32_t i : candidates) {
        const DrawItem& item = frame.items[i];
        // A layer outside 0..31 has no mask bit, so such an item passes for every mask; the range
        // check also keeps the shift valid.
        if (item.layer >= 0 && item.layer < 32 && !(mask & (1u << item.layer))) continue;
        if (shadowCastersOnly && !item.castShadows) continue;
        float sq = GridOf(i).bounds(i).SqrDistance(eye);
        if (cullDistance > 0.0f && sq > cullSq) continue;
        // In a shadow pass nothing counts as blended, so see-through casters are batched with the
        // opaque ones.
        visible.push_back({&item, sq, !shadowCastersOnly && item.finalColor().a < 0.999f});
    }
    if (countStats) {
        // Every item the camera's layers show is either drawn or culled.
        int shown = itemsPerLayer[32];
        // Starts from the items with no mask bit, which every camera shows. With 100 items shown
        // and 30 visible, culledItems grows by 70; both counters add up over the cameras.
        for (int l = 0; l < 32; ++l)
            if (mask & (1u << l)) shown += itemsPerLayer[l];
        stats.visibleItems += static_cast<int>(visible.size());
        stats.culledItems += shown - static_cast<int>(visible.size());
    }
    // Opaque first: same mesh and material together for instancing, inside a batch near to
    // far so that the depth test throws away hidden pixels before they are shaded. Then the
    // see-through ones far to near.
    std::sort(visible.begin(), visible.end(), [](const Visible& a, const Visible& b) {
        // True only when a is opaque and b is blended, which puts all opaque items in front.
        if (a.blended != b.blended) return b.blended;
        if (a.blended) return a.distanceSq > b.distanceSq;
        if (a.item->mesh != b.item->mesh) return a.item->mesh < b.item->mesh;
        if (a.item->material != b.item->material) return a.item->material < b.item->material;
        return a.distanceSq < b.distanceSq;
    });
    instances.clear();
    groups.clear();
    blended.clear();
    // Each visible item pushes exactly one instance, so index i means the same item in both lists
    // and can serve as the group's first instance.
    for (size_t i = 0; i < visible.size(); ++i) {
        const DrawItem& d = *visible[i].item;
        Instance inst;
        std::copy(std::begin(d.world.m), std::end(d.world.m), inst.m);
        Color c = d.finalColor();
        inst.color[0] = c.r;
        inst.color[1] = c.g;
        inst.color[2] = c.b;
        inst.color[3] = c.a;
        instances.push_back(inst);
        std::vector<Group>& out = visible[i].blended ? blended : groups;
        // Only neighbours are merged. Blended meshes sorted far to near as A A B A become runs of
        // 2, 1 and 1; joining the last A to the first run would draw it before the B behind it.
        // Blended runs may mix materials because the colour travels with each instance.
        bool sameRun = i > 0 && visible[i - 1].blended == visible[i].blended && visible[i - 1].item->mesh == d.mesh &&
                       (visible[i].blended || visible[i - 1].item->material == d.material);
        // For an opaque run the first item is also its nearest, so its distance serves as
        // nearestSq. BuildGrid filed only items with a known mesh, which the at() lookup depends
        // on.
        if (!sameRun) out.push_back({i, 0, &meshes.at(d.mesh), visible[i].distanceSq});
        ++out.back().count;
    }
    // Batches whose nearest item is closest go first.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const Group& a, const Group& b) { return a.nearestSq < b.nearestSq; });
    // Sorting the groups moved only the group records, not the instances, so every first index
    // still fits the uploaded order.
    UploadInstances();
}

// Draws each group with one instanced call, using whatever program and blend state the caller has
// set.
void GlRenderer::Impl::DrawGroups(const std::vector<Group>& list) {
    for (const Group& g : list) {
        glBindVertexArray(g.mesh->vao);
        // glVertexAttribPointer records the buffer bound at that moment into the bound vertex
        // array, so both binds must come before it.
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        // OpenGL 3.3 has no base instance for draws, so the attributes are pointed at the group's
        // first instance instead. An Instance is 20 floats or 80 bytes, so a group starting at 10
        // reads from byte 800.
        SetInstanceAttributes(g.first);
        glDrawElementsInstanced(GL_TRIANGLES, g.mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(g.count));
        ++stats.drawCalls;
        stats.triangles += static_cast<int64_t>(g.mesh->indexCount / 3) * static_cast<int64_t>(g.count);
    }
    glBindVertexArray(0);
}

void GlRenderer::Impl::SetLitUniforms(const RenderFrame& frame, const FrameCamera& cam, const Matrix4x4& viewProj,
                                      const Matrix4x4& lightViewProj, bool shadows) {
    // glUniform calls act on the program in use, so this comes first; the program stays bound for
    // the DrawGroups calls that follow.
    glUseProgram(lit.id);
    glUniformMatrix4fv(lit["uViewProj"], 1, GL_FALSE, viewProj.m);
    glUniformMatrix4fv(lit["uLightViewProj"], 1, GL_FALSE, lightViewProj.m);
    Vector3 dir = frame.sun.direction.normalized();
    // A sun direction of zero length falls back to shining straight down.
    if (dir == Vector3::zero()) dir = Vector3::down();
    glUniform3f(lit["uSunDir"], dir.x, dir.y, dir.z);
    Color sc = frame.sun.enabled ? frame.sun.color * frame.sun.intensity : Color::black();
    glUniform3f(lit["uSunColor"], sc.r, sc.g, sc.b);
    glUniform3f(lit["uAmbient"], frame.ambient.r, frame.ambient.g, frame.ambient.b);
    glUniform3f(lit["uCameraPos"], cam.position.x, cam.position.y, cam.position.z);
    glUniform1i(lit["uFog"], frame.fog.enabled ? 1 : 0);
    glUniform3f(lit["uFogColor"], frame.fog.color.r, frame.fog.color.g, frame.fog.color.b);
    glUniform2f(lit["uFogRange"], frame.fog.start, frame.fog.end);
    glUniform1i(lit["uShadows"], shadows ? 1 : 0);
    glUniform1i(lit["uShadowMap"], 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    // Filtering belongs to the bound texture, so it is set after the bind, and on every call so
    // that a change of the soft setting takes effect.
    if (shadows) {
        GLint filter = frame.shadows.soft ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
}

// Fills unlitVerts with plain triangles in world space for one blend mode. It makes no GL calls,
// so DrawUnlit can run it between draws without losing its bindings.
void GlRenderer::Impl::BuildUnlit(const RenderFrame& frame, const FrameCamera& cam, bool additive) {
    unlitVerts.clear();
    Quaternion rot = cam.rotation.normalized();
    Vector3 right = rot * Vector3::right(), up = rot * Vector3::up();
    auto push = [&](Vector3 p, Color c, float u, float v) {
        unlitVerts.push_back({{p.x, p.y, p.z}, {c.r, c.g, c.b, c.a}, {u, v}});
    };
    for (const ParticleBatch& b : frame.particles) {
        if (b.additive != additive) continue;
        if (b.layer >= 0 && b.layer < 32 && !(cam.cullingMask & (1u << b.layer))) continue;
        for (const BillboardParticle& p : b.particles) {
            // Half the size goes each way along the camera's own axes, so the quad faces the view:
            // a size of 2 reaches 1 unit from the centre. The uv runs from -1 to 1 and is 0 in the
            // middle.
            Vector3 r = right * (p.size * 0.5f), u = up * (p.size * 0.5f);
            Vector3 a = p.position - r - u, bb = p.position + r - u, c = p.position + r + u, d = p.position - r + u;
            push(a, p.color, -1, -1);
            push(bb, p.color, 1, -1);
            push(c, p.color, 1, 1);
            push(a, p.color, -1, -1);
            push(c, p.color, 1, 1);
            push(d, p.color, -1, 1);
        }
    }
    // Trails are built only in the alpha-blended round, behind the particles in the same vertex
    // list.
    if (additive) return;
    for (const TrailStrip& t : frame.trails) {
        if (t.points.size() < 2) continue;
        if (t.layer >= 0 && t.layer < 32 && !(cam.cullingMask & (1u << t.layer))) continue;
        const size_t n = t.points.size();
        std::vector<Vector3> left(n), rightSide(n);
        for (size_t i = 0; i < n; ++i) {
            // Inner points use the direction between their two neighbours, the ends use their
            // single segment. With three points: p1 - p0, p2 - p0, p2 - p1.
            Vector3 tangent = t.points[i + 1 < n ? i + 1 : i].position - t.points[i > 0 ? i - 1 : i].position;
            Vector3 toCam = cam.position - t.points[i].position;
            // Perpendicular to both the trail and the line to the camera, so the ribbon shows its
            // flat side. The cross product vanishes where points coincide or the trail runs
            // straight at the camera; the camera's right then stands in.
            Vector3 side = Vector3::Cross(tangent, toCam).normalized();
            if (side == Vector3::zero()) side = right;
            side *= t.points[i].width * 0.5f;
            left[i] = t.points[i].position - side;
            rightSide[i] = t.points[i].position + side;
        }
        // n points make n - 1 segments of six vertices, so 4 points give 18. Neighbouring segments
        // share their edge positions, which leaves no gaps at the bends.
        for (size_t i = 0; i + 1 < n; ++i) {
            Color c0 = t.points[i].color, c1 = t.points[i + 1].color;
            push(left[i], c0, 0, 0);
            push(rightSide[i], c0, 0, 0);
            push(rightSide[i + 1], c1, 0, 0);
            push(left[i], c0, 0, 0);
            push(rightSide[i + 1], c1, 0, 0);
            push(left[i + 1], c1, 0, 0);
        }
    }
}

void GlRenderer::Impl::DrawUnlit(const RenderFrame& frame, const FrameCamera& cam, const Matrix4x4& viewProj) {
    bool started = false;
    for (bool additive : {false, true}) {
        BuildUnlit(frame, cam, additive);
        if (unlitVerts.empty()) continue;
        // State is set up once, by the first round that has vertices, and stays bound for the
        // second. With nothing to draw, no GL state is touched.
        if (!started) {
            started = true;
            glUseProgram(unlit.id);
            glUniformMatrix4fv(unlit["uViewProj"], 1, GL_FALSE, viewProj.m);
            glUniform3f(unlit["uCameraPos"], cam.position.x, cam.position.y, cam.position.z);
            glUniform1i(unlit["uFog"], frame.fog.enabled ? 1 : 0);
            glUniform3f(unlit["uFogColor"], frame.fog.color.r, frame.fog.color.g, frame.fog.color.b);
            glUniform2f(unlit["uFogRange"], frame.fog.start, frame.fog.end);
            glEnable(GL_BLEND);
            // Particles and trails are still depth tested against the scene, but must not hide one
            // another.
            glDepthMask(GL_FALSE);
            glDisable(GL_CULL_FACE);
            glBindVertexArray(unlitVao);
            glBindBuffer(GL_ARRAY_BUFFER, unlitVbo);
        }
        // Additive particles add their colour times alpha to what is there, so their order among
        // themselves does not matter.
        glBlendFunc(GL_SRC_ALPHA, additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(unlitVerts.size() * sizeof(UnlitVertex)),
                     unlitVerts.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(unlitVerts.size()));
        ++stats.drawCalls;
        stats.triangles += static_cast<int64_t>(unlitVerts.size() / 3);
    }
    if (started) {
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glBindVertexArray(0);
    }
}

// Draws one camera into its part of the target: shadow map first, then clear, opaque groups,
// see-through groups, and particles with trails last. BuildGrid must have filed this frame's items
// beforehand.
void GlRenderer::Impl::DrawCamera(const RenderFrame& frame, const FrameCamera& cam, const Target& target,
                                  bool allowShadows) {
    Rect vp = cam.viewport;
    int x = static_cast<int>(Mathf::Clamp01(vp.x) * static_cast<float>(target.width));
    int y = static_cast<int>(Mathf::Clamp01(vp.y) * static_cast<float>(target.height));
    int w = static_cast<int>(Mathf::Clamp01(vp.width) * static_cast<float>(target.width));
    int h = static_cast<int>(Mathf::Clamp01(vp.height) * static_cast<float>(target.height));
    // Trims a viewport that runs over the edge: in a target 800 wide, x 0.75 and width 0.5 give
    // 600 and 400, cut to 200. The aspect below uses the trimmed size.
    w = std::min(w, target.width - x);
    h = std::min(h, target.height - y);
    // Also keeps the aspect from dividing by a zero height.
    if (w <= 0 || h <= 0) return;
    float aspect = static_cast<float>(w) / static_cast<float>(h);
    Matrix4x4 viewProj = cam.ProjectionMatrix(aspect) * cam.ViewMatrix();

    // EnsureShadowMap stands last so that the map is only requested when every other condition
    // holds; if it fails, the camera is drawn without shadows.
    bool shadows = allowShadows && frame.shadows.enabled && frame.sun.enabled && frame.sun.shadows &&
                   frame.shadows.distance > 0.0f && EnsureShadowMap(ShadowMapSize(frame));
    Matrix4x4 lightViewProj;
    if (shadows) {
        lightViewProj = ShadowMatrix(cam, aspect, frame);
        DrawShadowPass(frame, cam, lightViewProj);
    }

    // The shadow pass draws into its own map, so the target and viewport are set after it.
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(x, y, w, h);
    if (cam.clear != CameraClear::Nothing) {
        // glClear ignores the viewport but obeys the scissor box; without it, one camera's clear
        // would wipe the areas of other cameras in the same target.
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
        // A depth clear has no effect while depth writes are off.
        glDepthMask(GL_TRUE);
        if (cam.clear == CameraClear::Color) {
            glClearColor(cam.background.r, cam.background.g, cam.background.b, cam.background.a);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        } else {
            // Keeps the colours already in the target, so this camera draws over them with fresh
            // depth.
            glClear(GL_DEPTH_BUFFER_BIT);
        }
        glDisable(GL_SCISSOR_TEST);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);  // left-handed world, clockwise front faces
    SetLitUniforms(frame, cam, viewProj, lightViewProj, shadows);
    // Past the end of the fog everything is fog-coloured; when the background is the fog
    // colour too, such items cannot be seen at all.
    float cull = 0.0f;
    // With any other clear mode the pixels behind may differ from the fog colour, and a fully
    // fogged item would still show as a silhouette. With the fog ending at 100, an item whose box
    // is 120 away is dropped.
    if (frame.fog.enabled && cam.clear == CameraClear::Color && frame.fog.end > frame.fog.start &&
        Mathf::Abs(cam.background.r - frame.fog.color.r) < 0.01f &&
        Mathf::Abs(cam.background.g - frame.fog.color.g) < 0.01f &&
        Mathf::Abs(cam.background.b - frame.fog.color.b) < 0.01f)
        cull = frame.fog.end;
    // Has to follow the shadow pass, because it refills the group lists and the instance buffer
    // that the next two draws read.
    BuildGroups(frame, Frustum(viewProj), cam.cullingMask, false, true, cam.position, cull);
    DrawGroups(groups);
    if (!blended.empty()) {
        glEnable(GL_BLEND);
        // Alpha gets its own factors so that coverage builds up: 0.5 over 0.5 leaves 0.75, where
        // the colour factors would leave 0.5. This matters for render textures that are blended
        // later.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        // See-through items test against opaque depth without writing their own, so they cannot
        // cut holes in the particles and trails drawn after them.
        glDepthMask(GL_FALSE);
        DrawGroups(blended);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    DrawUnlit(frame, cam, viewProj);
}

}  // namespace kd
