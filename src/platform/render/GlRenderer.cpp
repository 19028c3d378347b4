/*
 * Owns the GL objects for meshes, textures and targets, and draws whole frames with them.
 * GlRenderer checks ids and readiness while Impl makes the GL calls; both work on the same id
 * tables, where 0 stands for no object. Initialize must succeed with a context current before
 * anything can be uploaded or drawn. Render then clears, draws the cameras from the lowest depth
 * up, stretches a reduced-scale picture over the window if there is one, and puts the overlay on
 * top. ReadPixels fetches the result.
 */
#include "platform/render/GlRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <numeric>

#include "platform/base/Log.h"
#include "platform/render/GlRendererImpl.h"

namespace kd {
using gl::GpuTexture;
using gl::kMeshStride;
using gl::SetInstanceAttributes;

// Needs the context that made the objects to be current. GL ignores the name 0 in these deletes,
// so objects that were never made, such as fontTexture without a font, need no test.
GlRenderer::Impl::~Impl() {
    if (!ready) return;
    for (auto& [id, m] : meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ebo);
    }
    for (auto& [id, t] : textures) FreeTexture(t);
    for (GlProgram* p : {&lit, &depth, &unlit, &overlay})
        if (p->id) glDeleteProgram(p->id);
    GLuint buffers[] = {instanceVbo, unlitVbo, overlayVbo};
    glDeleteBuffers(3, buffers);
    GLuint vaos[] = {unlitVao, overlayVao};
    glDeleteVertexArrays(2, vaos);
    GLuint tex[] = {white, fontTexture, shadowTexture, sceneColor};
    glDeleteTextures(4, tex);
    GLuint fbos[] = {shadowFbo, sceneFbo};
    glDeleteFramebuffers(2, fbos);
    glDeleteRenderbuffers(1, &sceneDepth);
}

// Serves plain textures and render targets alike, since unused names are 0. The reset at the end
// makes a second call do nothing.
void GlRenderer::Impl::FreeTexture(GpuTexture& t) {
    if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
    if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    if (t.texture) glDeleteTextures(1, &t.texture);
    t = {};
}

// Packs each vertex as twelve floats: position, normal, colour, uv. The order must match the
// attribute offsets set in Upload. Missing normals, colours and uvs get up, white and zero; those
// present are indexed by position, so both callers run Validate first.
void GlRenderer::Impl::FillMesh(GpuMesh& g, const MeshData& m) {
    std::vector<float> v;
    v.reserve(m.positions.size() * kMeshStride);
    for (size_t i = 0; i < m.positions.size(); ++i) {
        Vector3 p = m.positions[i];
        Vector3 n = m.normals.empty() ? Vector3::up() : m.normals[i];
        Color c = m.colors.empty() ? Color::white() : m.colors[i];
        Vector2 uv = m.uvs.empty() ? Vector2::zero() : m.uvs[i];
        v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z, c.r, c.g, c.b, c.a, uv.x, uv.y});
    }
    // The index buffer binding is stored in the vertex array, so the array is bound before the
    // buffer is attached and released after the data is in.
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(uint32_t)),
                 m.indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    g.indexCount = static_cast<GLsizei>(m.indices.size());
    g.bounds = m.CalculateBounds();
    // Goes up whenever the set of mesh bounds may have changed, here and in DestroyMesh.
    ++meshBoundsVersion;
}

// Returns the new id, or 0 with the reason in error, which may be null. Nothing is created on the
// GPU until the mesh has passed Validate.
MeshId GlRenderer::Impl::Upload(const MeshData& m, std::string* error) {
    std::string why = m.Validate();
    if (!why.empty()) {
        if (error) *error = why;
        return 0;
    }
    GpuMesh g;
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ebo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    // One vertex's size in bytes. Normal, colour and uv start 3, 6 and 10 floats in, at bytes 12,
    // 24 and 40.
    const GLsizei stride = kMeshStride * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(6 * sizeof(float)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(10 * sizeof(float)));
    // Attributes 4 to 8 come from the instance buffer that all meshes share, and divisor 1 moves
    // them on once per instance instead of once per vertex. The buffer must therefore exist before
    // the first upload.
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    for (int a = 4; a <= 8; ++a) {
        glEnableVertexAttribArray(static_cast<GLuint>(a));
        glVertexAttribDivisor(static_cast<GLuint>(a), 1);
    }
    SetInstanceAttributes(0);
    glBindVertexArray(0);
    FillMesh(g, m);
    MeshId id = nextMesh++;
    meshes.emplace(id, g);
    return id;
}

// Null data only reserves the storage. Without mipmaps the minifying filter must be plain linear,
// because GL's default expects mipmaps and the texture would count as incomplete.
GLuint GlRenderer::Impl::MakeTexture(int w, int h, GLenum format, const void* data, bool mipmaps) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Rows are packed without gaps, while GL by default expects each to start on a multiple of 4
    // bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, format, GL_UNSIGNED_BYTE, data);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    return t;
}

// Creates only the names that are still 0 and reallocates the storage in any case, so the same
// call makes a target or resizes one. Returns whether GL accepts the framebuffer, and leaves the
// window's framebuffer bound.
bool GlRenderer::Impl::MakeColorTarget(int w, int h, GLuint& fbo, GLuint& color, GLuint& depthRb) {
    if (!color) color = MakeTexture(w, h, GL_RGBA, nullptr, false);
    glBindTexture(GL_TEXTURE_2D, color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    if (!depthRb) glGenRenderbuffers(1, &depthRb);
    glBindRenderbuffer(GL_RENDERBUFFER, depthRb);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    if (!fbo) glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthRb);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return ok;
}

// Only a failure to build the programs makes this return false. Without a font the renderer still
// works: fontTexture stays 0 and DrawOverlay skips the texts.
bool GlRenderer::Impl::Init(std::string* error) {
    std::string why;
    if (!BuildGlPrograms(lit, depth, unlit, overlay, why)) {
        if (error) *error = why;
        return false;
    }
    glGenBuffers(1, &instanceVbo);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
    // Reserves room for 256 instances without filling it.
    glBufferData(GL_ARRAY_BUFFER, sizeof(Instance) * 256, nullptr, GL_STREAM_DRAW);
    ready = true;  // from here the destructor frees what was made
    // Stored by enum value, which is how PrimitiveMesh looks them up. This has to follow the
    // creation of instanceVbo, which Upload ties into each vertex array.
    for (int t = 0; t < kPrimitiveTypeCount; ++t)
        primitives[t] = Upload(Primitives::Create(static_cast<PrimitiveType>(t)), nullptr);

    glGenVertexArrays(1, &unlitVao);
    glGenBuffers(1, &unlitVbo);
    glBindVertexArray(unlitVao);
    glBindBuffer(GL_ARRAY_BUFFER, unlitVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(UnlitVertex), reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(UnlitVertex),
                          reinterpret_cast<const void*>(offsetof(UnlitVertex, color)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(UnlitVertex),
                          reinterpret_cast<const void*>(offsetof(UnlitVertex, uv)));

    glGenVertexArrays(1, &overlayVao);
    glGenBuffers(1, &overlayVbo);
    glBindVertexArray(overlayVao);
    glBindBuffer(GL_ARRAY_BUFFER, overlayVbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex), reinterpret_cast<const void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex),
                          reinterpret_cast<const void*>(offsetof(OverlayVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex),
                          reinterpret_cast<const void*>(offsetof(OverlayVertex, color)));
    glBindVertexArray(0);

    const uint8_t whitePixel[4] = {255, 255, 255, 255};
    // Handed out by TextureFor wherever an item has no texture, so textured and plain quads go
    // through the same program.
    white = MakeTexture(1, 1, GL_RGBA, whitePixel, false);

    std::string fontError;
    if (font.LoadFromFile(KODRAVA_FONT_PATH, &fontError)) {
        // Widens each coverage byte to white with that coverage as alpha, leaving the colour to
        // the vertices. The atlas already runs from the bottom row, so it needs no flip, and
        // mipmaps serve text smaller than the baked size.
        std::vector<uint8_t> rgba(font.atlas().size() * 4);
        for (size_t i = 0; i < font.atlas().size(); ++i) {
            rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
            rgba[i * 4 + 3] = font.atlas()[i];
        }
        fontTexture = MakeTexture(font.atlasWidth(), font.atlasHeight(), GL_RGBA, rgba.data(), true);
    } else {
        Log::Warning("render: texts are not drawn: {}", fontError);
    }
    CheckErrors("initialising");
    return true;
}

// GL hands out one error per call, so the loop drains the queue. Every error is counted in stats,
// but only the first is logged, which keeps a fault in each frame from flooding the log.
void GlRenderer::Impl::CheckErrors(const char* where) {
    for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
        ++stats.glErrors;
        if (!loggedGlError) Log::Error("render: OpenGL error 0x{:x} while {}", static_cast<unsigned>(e), where);
        loggedGlError = true;
    }
}

// An id that is unknown or already destroyed also gives white, so a stale reference still draws.
GLuint GlRenderer::Impl::TextureFor(TextureId id) const {
    if (id == 0) return white;
    auto it = textures.find(id);
    return it == textures.end() ? white : it->second.texture;
}

// Reallocates only when the size changes. The size is stored even if the target is incomplete, so
// the error appears once per size and not once per frame.
void GlRenderer::Impl::EnsureSceneTarget(int w, int h) {
    if (sceneFbo && sceneWidth == w && sceneHeight == h) return;
    if (!MakeColorTarget(w, h, sceneFbo, sceneColor, sceneDepth)) Log::Error("render: scaled target is incomplete");
    sceneWidth = w;
    sceneHeight = h;
}

// Draws one frame into the back buffer; showing it is left to the caller. The stats are reset even
// when nothing can be drawn, so they describe this call only.
void GlRenderer::Impl::Render(const RenderFrame& frame, Vector2Int win) {
    stats = {};
    if (!ready || win.x <= 0 || win.y <= 0) return;
    // ReadPixels takes its size from here.
    lastWindow = win;
    float scale = Mathf::Clamp(frame.renderScale, 0.5f, 1.0f);
    Target windowTarget{0, win.x, win.y};
    bool scaled = scale < 0.999f;
    if (scaled) {
        // Rounds to the nearest pixel: 1001 at scale 0.75 is 750.75, so 751. The max keeps a tiny
        // window from giving a target of size 0.
        int sw = std::max(1, static_cast<int>(static_cast<float>(win.x) * scale + 0.5f));
        int sh = std::max(1, static_cast<int>(static_cast<float>(win.y) * scale + 0.5f));
        EnsureSceneTarget(sw, sh);
        windowTarget = {sceneFbo, sw, sh};
    }
    // At a reduced scale the window is cleared only if no camera's picture is stretched over it
    // (below): the blit writes every pixel, so clearing it first is a full-size pass for nothing.
    glDisable(GL_SCISSOR_TEST);
    // glClear obeys the depth mask, so with depth writes off the old depth values would survive
    // it.
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, scaled ? sceneFbo : 0);
    glViewport(0, 0, windowTarget.width, windowTarget.height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    BuildGrid(frame);
    // Sorts indices so the frame's cameras stay untouched. The sort is stable: depths 1, 0, 1 give
    // the order 1, 0, 2, and cameras of equal depth keep their place in the frame.
    order.resize(frame.cameras.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return frame.cameras[a].depth < frame.cameras[b].depth; });
    bool drewToWindow = false;
    for (size_t i : order) {
        const FrameCamera& cam = frame.cameras[i];
        if (cam.targetTexture != 0) {
            auto it = textures.find(cam.targetTexture);
            // A texture from CreateTexture has no framebuffer, so it cannot be drawn into and
            // counts as missing here. The camera is skipped and the warning given once.
            if (it == textures.end() || !it->second.fbo) {
                if (!loggedMissingTarget) Log::Warning("render: a camera renders into a texture that is gone");
                loggedMissingTarget = true;
                continue;
            }
            DrawCamera(frame, cam, Target{it->second.fbo, it->second.width, it->second.height}, false);
        } else {
            DrawCamera(frame, cam, windowTarget, true);
            drewToWindow = true;
        }
    }
    // Only colour is copied, as the overlay that follows does not use depth. Linear filtering
    // smooths the enlargement.
    if (scaled && drewToWindow) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, windowTarget.width, windowTarget.height, 0, 0, win.x, win.y, GL_COLOR_BUFFER_BIT,
                          GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else if (scaled) {
        // No camera drew to the window, so nothing was stretched over it and it still needs its
        // own clear before the overlay.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, win.x, win.y);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Comes after the blit so that texts and quads keep the window's full resolution at a reduced
    // render scale.
    DrawOverlay(frame, win);
    glUseProgram(0);
    CheckErrors("drawing a frame");
}

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
GlRenderer::~GlRenderer() = default;

// A repeated call after success does nothing and returns true. epoxy reports the version as major
// * 10 + minor, so 33 means 3.3, and it needs a current context to ask.
bool GlRenderer::Initialize(std::string* error) {
    if (impl_->ready) return true;
    if (epoxy_gl_version() < 33) {
        if (error) *error = "no OpenGL 3.3 context is current";
        return false;
    }
    return impl_->Init(error);
}

bool GlRenderer::initialized() const { return impl_->ready; }

MeshId GlRenderer::UploadMesh(const MeshData& mesh, std::string* error) {
    if (!impl_->ready) {
        if (error) *error = "renderer is not initialised";
        return 0;
    }
    return impl_->Upload(mesh, error);
}

// Replaces the contents under the same id. The mesh is validated before any buffer is touched, so
// on failure the old shape remains drawable.
bool GlRenderer::UpdateMesh(MeshId id, const MeshData& mesh, std::string* error) {
    auto it = impl_->meshes.find(id);
    if (it == impl_->meshes.end()) {
        if (error) *error = "no such mesh";
        return false;
    }
    std::string why = mesh.Validate();
    if (!why.empty()) {
        if (error) *error = why;
        return false;
    }
    impl_->FillMesh(it->second, mesh);
    return true;
}

void GlRenderer::DestroyMesh(MeshId id) {
    for (MeshId p : impl_->primitives)
        if (p == id) return;  // the built-in meshes live as long as the renderer
    auto it = impl_->meshes.find(id);
    if (it == impl_->meshes.end()) return;
    glDeleteVertexArrays(1, &it->second.vao);
    glDeleteBuffers(1, &it->second.vbo);
    glDeleteBuffers(1, &it->second.ebo);
    impl_->meshes.erase(it);
    // The mesh's bounds are gone as well, so the counter moves just as it does after a fill.
    ++impl_->meshBoundsVersion;
}

MeshId GlRenderer::PrimitiveMesh(PrimitiveType type) const {
    int t = static_cast<int>(type);
    return t >= 0 && t < kPrimitiveTypeCount ? impl_->primitives[t] : 0;
}

// An unknown id gives default bounds, not an error.
Bounds GlRenderer::MeshBounds(MeshId id) const {
    auto it = impl_->meshes.find(id);
    return it == impl_->meshes.end() ? Bounds{} : it->second.bounds;
}

// rgba must hold width * height * 4 bytes. Sides run from 1 to 8192, and a refused request returns
// 0.
TextureId GlRenderer::CreateTexture(int width, int height, const uint8_t* rgba) {
    if (!impl_->ready || width <= 0 || height <= 0 || width > 8192 || height > 8192 || !rgba) return 0;
    // Rows arrive from the top; GL wants them from the bottom.
    std::vector<uint8_t> flipped(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    // Bytes in one row. In an image 3 rows high, row 0 is copied to row 2 and row 2 to row 0.
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(rgba + static_cast<size_t>(y) * row, row,
                    flipped.begin() + static_cast<ptrdiff_t>((height - 1 - y) * row));
    GpuTexture t;
    t.texture = impl_->MakeTexture(width, height, GL_RGBA, flipped.data(), false);
    t.width = width;
    t.height = height;
    TextureId id = impl_->nextTexture++;
    impl_->textures.emplace(id, t);
    return id;
}

// Unlike CreateTexture this also makes a framebuffer and a depth buffer, which is what lets a
// camera draw into it. The contents are undefined until one does.
TextureId GlRenderer::CreateRenderTexture(int width, int height) {
    if (!impl_->ready || width <= 0 || height <= 0 || width > 8192 || height > 8192) return 0;
    GpuTexture t;
    t.width = width;
    t.height = height;
    // On failure some of the three objects may already exist, so all are released before returning
    // 0.
    if (!impl_->MakeColorTarget(width, height, t.fbo, t.texture, t.depth)) {
        Impl::FreeTexture(t);
        Log::Error("render: cannot make a {}x{} render texture", width, height);
        return 0;
    }
    TextureId id = impl_->nextTexture++;
    impl_->textures.emplace(id, t);
    return id;
}

// An unknown id is ignored. Afterwards items that still use the id are drawn white, and cameras
// that target it are skipped.
void GlRenderer::DestroyTexture(TextureId id) {
    auto it = impl_->textures.find(id);
    if (it == impl_->textures.end()) return;
    Impl::FreeTexture(it->second);
    impl_->textures.erase(it);
}

Vector2Int GlRenderer::TextureSize(TextureId id) const {
    auto it = impl_->textures.find(id);
    return it == impl_->textures.end() ? Vector2Int{0, 0} : Vector2Int{it->second.width, it->second.height};
}

const Font& GlRenderer::font() const { return impl_->font; }

void GlRenderer::Render(const RenderFrame& frame, Vector2Int windowSize) { impl_->Render(frame, windowSize); }

const RenderStats& GlRenderer::stats() const { return impl_->stats; }

// Copies the last rendered window picture with the top row first. Call it after Render and before
// the swap, since the back buffer's contents are undefined once swapped. Before the first frame
// the stored size may be empty, and the result is then false.
bool GlRenderer::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) const {
    if (!impl_->ready) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    width = impl_->lastWindow.x;
    height = impl_->lastWindow.y;
    if (width <= 0 || height <= 0) return false;
    std::vector<uint8_t> raw(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    rgba.resize(raw.size());
    const size_t row = static_cast<size_t>(width) * 4;
    // GL returns the bottom row first, so the rows are turned over, the reverse of what
    // CreateTexture does on the way in.
    for (int y = 0; y < height; ++y)
        std::copy_n(raw.begin() + static_cast<ptrdiff_t>(y * row), row,
                    rgba.begin() + static_cast<ptrdiff_t>((height - 1 - y) * row));
    return glGetError() == GL_NO_ERROR;
}

}  // namespace kd
