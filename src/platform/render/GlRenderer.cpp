#include "platform/render/GlRenderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "platform/base/Log.h"
#include "platform/render/Frustum.h"

namespace kd {
namespace {

// Diffuse light is worked out per vertex (the world is flat faces under one directional light,
// so this matches per-pixel results); the shadow test and the fog distance run per pixel (fog
// interpolated across big ground cells shows their edges).
const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 4) in vec4 iM0;
layout(location = 5) in vec4 iM1;
layout(location = 6) in vec4 iM2;
layout(location = 7) in vec4 iM3;
layout(location = 8) in vec4 iColor;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
out vec4 vColor;
out vec3 vAmbient;
out vec3 vSun;
out float vNdl;
out vec3 vWorld;
out vec4 vLight;
void main() {
    mat4 m = mat4(iM0, iM1, iM2, iM3);
    vec4 w = m * vec4(aPos, 1.0);
    vec3 n = normalize(mat3(m) * aNormal);
    vNdl = max(dot(n, -uSunDir), 0.0);
    vColor = aColor * iColor;
    vAmbient = vColor.rgb * uAmbient;
    vSun = vColor.rgb * uSunColor * vNdl;
    vWorld = w.xyz;
    vLight = uLightViewProj * w;
    gl_Position = uViewProj * w;
}
)";

const char* kLitFragment = R"(#version 330 core
in vec4 vColor;
in vec3 vAmbient;
in vec3 vSun;
in float vNdl;
in vec3 vWorld;
in vec4 vLight;
uniform vec3 uCameraPos;
uniform int uFog;
uniform vec2 uFogRange;
uniform vec3 uFogColor;
uniform int uShadows;
uniform sampler2DShadow uShadowMap;
out vec4 fragColor;
float Shadow() {
    vec3 p = vLight.xyz / vLight.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float z = p.z - mix(0.0015, 0.0004, vNdl);
    // Hard shadows compare one texel; soft ones let the sampler filter a 2 x 2 comparison.
    return texture(uShadowMap, vec3(p.xy, z));
}
void main() {
    vec3 c = vAmbient + vSun;
    if (uShadows == 1 && vNdl > 0.0) c = vAmbient + vSun * Shadow();
    if (uFog == 1) {
        float f = clamp((uFogRange.y - distance(vWorld, uCameraPos)) / max(uFogRange.y - uFogRange.x, 1e-4), 0.0, 1.0);
        c = mix(uFogColor, c, f);
    }
    fragColor = vec4(c, vColor.a);
}
)";

const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 4) in vec4 iM0;
layout(location = 5) in vec4 iM1;
layout(location = 6) in vec4 iM2;
layout(location = 7) in vec4 iM3;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0)); }
)";

const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

const char* kUnlitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec4 aColor;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProj;
out vec4 vColor;
out vec2 vUv;
out vec3 vWorld;
void main() {
    vColor = aColor;
    vUv = aUv;
    vWorld = aPos;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)";

// Particles carry uv in [-1, 1] and fade to a soft disc; trails carry uv 0 and stay solid.
const char* kUnlitFragment = R"(#version 330 core
in vec4 vColor;
in vec2 vUv;
in vec3 vWorld;
uniform vec3 uCameraPos;
uniform int uFog;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
out vec4 fragColor;
void main() {
    float a = vColor.a * (1.0 - smoothstep(0.55, 1.0, length(vUv)));
    if (a <= 0.002) discard;
    vec3 c = vColor.rgb;
    if (uFog == 1) {
        float d = distance(vWorld, uCameraPos);
        float f = clamp((uFogRange.y - d) / max(uFogRange.y - uFogRange.x, 1e-4), 0.0, 1.0);
        c = mix(uFogColor, c, f);
    }
    fragColor = vec4(c, a);
}
)";

const char* kOverlayVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kOverlayFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * vColor; }
)";

struct Program {
    GLuint id = 0;
    std::unordered_map<std::string, GLint> uniforms;
    GLint operator[](const char* name) {
        auto it = uniforms.find(name);
        if (it != uniforms.end()) return it->second;
        GLint loc = glGetUniformLocation(id, name);
        uniforms.emplace(name, loc);
        return loc;
    }
};

GLuint CompileShader(GLenum type, const char* source, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

bool LinkProgram(Program& p, const char* vs, const char* fs, std::string& error) {
    GLuint v = CompileShader(GL_VERTEX_SHADER, vs, error);
    if (!v) return false;
    GLuint f = CompileShader(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        glDeleteShader(v);
        return false;
    }
    p.id = glCreateProgram();
    glAttachShader(p.id, v);
    glAttachShader(p.id, f);
    glLinkProgram(p.id);
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p.id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p.id, sizeof log, nullptr, log);
        error = std::string("shader program does not link: ") + log;
        return false;
    }
    return true;
}

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ebo = 0;
    GLsizei indexCount = 0;
    Bounds bounds;
};

struct GpuTexture {
    GLuint texture = 0;
    int width = 0, height = 0;
    GLuint fbo = 0, depth = 0;  // render textures only
};

struct Target {
    GLuint fbo = 0;
    int width = 0, height = 0;
};

struct Instance {
    float m[16];
    float color[4];
};

struct UnlitVertex {
    float pos[3];
    float color[4];
    float uv[2];
};

struct OverlayVertex {
    float pos[2];
    float uv[2];
    float color[4];
};

constexpr int kMeshStride = 12;  // position 3, normal 3, colour 4, uv 2

void SetInstanceAttributes(size_t firstInstance) {
    const GLsizei stride = sizeof(Instance);
    const size_t base = firstInstance * sizeof(Instance);
    for (int c = 0; c < 4; ++c)
        glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(base + sizeof(float) * 4 * static_cast<size_t>(c)));
    glVertexAttribPointer(8, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(base + sizeof(float) * 16));
}

}  // namespace

struct GlRenderer::Impl {
    bool ready = false;
    Program lit, depth, unlit, overlay;
    std::unordered_map<MeshId, GpuMesh> meshes;
    MeshId nextMesh = 1;
    MeshId primitives[kPrimitiveTypeCount] = {};
    std::unordered_map<TextureId, GpuTexture> textures;
    TextureId nextTexture = 1;
    GLuint white = 0, fontTexture = 0;
    Font font;
    GLuint instanceVbo = 0;
    GLuint unlitVao = 0, unlitVbo = 0;
    GLuint overlayVao = 0, overlayVbo = 0;
    GLuint shadowFbo = 0, shadowTexture = 0;
    int shadowSize = 0;
    GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
    int sceneWidth = 0, sceneHeight = 0;
    RenderStats stats;
    Vector2Int lastWindow;
    bool loggedGlError = false;
    bool loggedMissingTarget = false;

    // Per-frame scratch.
    struct Visible {
        const DrawItem* item;
        float distanceSq;
        bool blended;
    };
    std::vector<Visible> visible;
    std::vector<Instance> instances;
    std::vector<UnlitVertex> unlitVerts;
    std::vector<OverlayVertex> overlayVerts;
    std::vector<GlyphQuad> glyphs;

    ~Impl() {
        if (!ready) return;
        for (auto& [id, m] : meshes) {
            glDeleteVertexArrays(1, &m.vao);
            glDeleteBuffers(1, &m.vbo);
            glDeleteBuffers(1, &m.ebo);
        }
        for (auto& [id, t] : textures) FreeTexture(t);
        for (Program* p : {&lit, &depth, &unlit, &overlay})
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

    static void FreeTexture(GpuTexture& t) {
        if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
        if (t.depth) glDeleteRenderbuffers(1, &t.depth);
        if (t.texture) glDeleteTextures(1, &t.texture);
        t = {};
    }

    void FillMesh(GpuMesh& g, const MeshData& m) {
        std::vector<float> v;
        v.reserve(m.positions.size() * kMeshStride);
        for (size_t i = 0; i < m.positions.size(); ++i) {
            Vector3 p = m.positions[i];
            Vector3 n = m.normals.empty() ? Vector3::up() : m.normals[i];
            Color c = m.colors.empty() ? Color::white() : m.colors[i];
            Vector2 uv = m.uvs.empty() ? Vector2::zero() : m.uvs[i];
            v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z, c.r, c.g, c.b, c.a, uv.x, uv.y});
        }
        glBindVertexArray(g.vao);
        glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(uint32_t)),
                     m.indices.data(), GL_STATIC_DRAW);
        glBindVertexArray(0);
        g.indexCount = static_cast<GLsizei>(m.indices.size());
        g.bounds = m.CalculateBounds();
    }

    MeshId Upload(const MeshData& m, std::string* error) {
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
        const GLsizei stride = kMeshStride * sizeof(float);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(0));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(6 * sizeof(float)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(10 * sizeof(float)));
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

    GLuint MakeTexture(int w, int h, GLenum format, const void* data, bool mipmaps) {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, format, GL_UNSIGNED_BYTE, data);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
        return t;
    }

    bool MakeColorTarget(int w, int h, GLuint& fbo, GLuint& color, GLuint& depthRb) {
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

    bool EnsureShadowMap(int size) {
        if (shadowTexture && shadowSize == size) return true;
        if (!shadowTexture) glGenTextures(1, &shadowTexture);
        glBindTexture(GL_TEXTURE_2D, shadowTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        if (!shadowFbo) glGenFramebuffers(1, &shadowFbo);
        glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        shadowSize = ok ? size : 0;
        return ok;
    }

    bool Init(std::string* error) {
        std::string why;
        if (!LinkProgram(lit, kLitVertex, kLitFragment, why) || !LinkProgram(depth, kDepthVertex, kDepthFragment, why) ||
            !LinkProgram(unlit, kUnlitVertex, kUnlitFragment, why) ||
            !LinkProgram(overlay, kOverlayVertex, kOverlayFragment, why)) {
            if (error) *error = why;
            return false;
        }
        glGenBuffers(1, &instanceVbo);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        glBufferData(GL_ARRAY_BUFFER, sizeof(Instance) * 256, nullptr, GL_STREAM_DRAW);
        ready = true;  // from here the destructor frees what was made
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
        white = MakeTexture(1, 1, GL_RGBA, whitePixel, false);

        std::string fontError;
        if (font.LoadFromFile(KODRAVA_FONT_PATH, &fontError)) {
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

    void CheckErrors(const char* where) {
        for (GLenum e = glGetError(); e != GL_NO_ERROR; e = glGetError()) {
            ++stats.glErrors;
            if (!loggedGlError) Log::Error("render: OpenGL error 0x{:x} while {}", static_cast<unsigned>(e), where);
            loggedGlError = true;
        }
    }

    GLuint TextureFor(TextureId id) const {
        if (id == 0) return white;
        auto it = textures.find(id);
        return it == textures.end() ? white : it->second.texture;
    }

    void EnsureSceneTarget(int w, int h) {
        if (sceneFbo && sceneWidth == w && sceneHeight == h) return;
        if (!MakeColorTarget(w, h, sceneFbo, sceneColor, sceneDepth)) Log::Error("render: scaled target is incomplete");
        sceneWidth = w;
        sceneHeight = h;
    }

    void UploadInstances() {
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)), instances.data(),
                     GL_STREAM_DRAW);
    }

    // Culls the items for one view, then sorts them into batches and fills the instances:
    // `groups` are the opaque batches (first instance, count, mesh), `blended` the see-through
    // items (colour alpha below 1), far to near, as runs of the same mesh.
    struct Group {
        size_t first, count;
        const GpuMesh* mesh;
        float nearestSq;
    };

    std::vector<Group> groups, blended;

    // eye: where distances are measured from for the draw order; cullDistance: items wholly
    // further away are left out (0 keeps everything).
    void BuildGroups(const RenderFrame& frame, const Frustum& frustum, uint32_t mask, bool shadowCastersOnly,
                     bool countStats, Vector3 eye, float cullDistance) {
        visible.clear();
        const float cullSq = cullDistance * cullDistance;
        for (const DrawItem& item : frame.items) {
            if (item.layer >= 0 && item.layer < 32 && !(mask & (1u << item.layer))) continue;
            if (shadowCastersOnly && !item.castShadows) continue;
            auto it = meshes.find(item.mesh);
            if (it == meshes.end()) continue;
            Bounds b = Frustum::TransformBounds(it->second.bounds, item.world);
            float sq = b.SqrDistance(eye);
            if ((cullDistance > 0.0f && sq > cullSq) || !frustum.Intersects(b)) {
                if (countStats) ++stats.culledItems;
                continue;
            }
            if (countStats) ++stats.visibleItems;
            visible.push_back({&item, sq, !shadowCastersOnly && item.finalColor().a < 0.999f});
        }
        // Opaque first: same mesh and material together for instancing, inside a batch near to
        // far so that the depth test throws away hidden pixels before they are shaded. Then the
        // see-through ones far to near.
        std::sort(visible.begin(), visible.end(), [](const Visible& a, const Visible& b) {
            if (a.blended != b.blended) return b.blended;
            if (a.blended) return a.distanceSq > b.distanceSq;
            if (a.item->mesh != b.item->mesh) return a.item->mesh < b.item->mesh;
            if (a.item->material != b.item->material) return a.item->material < b.item->material;
            return a.distanceSq < b.distanceSq;
        });
        instances.clear();
        groups.clear();
        blended.clear();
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
            bool sameRun = i > 0 && visible[i - 1].blended == visible[i].blended &&
                           visible[i - 1].item->mesh == d.mesh &&
                           (visible[i].blended || visible[i - 1].item->material == d.material);
            if (!sameRun) out.push_back({i, 0, &meshes.at(d.mesh), visible[i].distanceSq});
            ++out.back().count;
        }
        // Batches whose nearest item is closest go first.
        std::stable_sort(groups.begin(), groups.end(),
                         [](const Group& a, const Group& b) { return a.nearestSq < b.nearestSq; });
        UploadInstances();
    }

    void DrawGroups(const std::vector<Group>& list) {
        for (const Group& g : list) {
            glBindVertexArray(g.mesh->vao);
            glBindBuffer(GL_ARRAY_BUFFER, instanceVbo);
            SetInstanceAttributes(g.first);
            glDrawElementsInstanced(GL_TRIANGLES, g.mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                                    static_cast<GLsizei>(g.count));
            ++stats.drawCalls;
            stats.triangles += static_cast<int64_t>(g.mesh->indexCount / 3) * static_cast<int64_t>(g.count);
        }
        glBindVertexArray(0);
    }

    // A light-space box around the part of the camera's view that gets shadows.
    Matrix4x4 ShadowMatrix(const FrameCamera& cam, float aspect, const RenderFrame& frame) {
        Vector3 dir = frame.sun.direction.normalized();
        if (dir == Vector3::zero()) dir = Vector3::down();
        float far = Mathf::Min(frame.shadows.distance, cam.farClip);
        float near = Mathf::Max(cam.nearClip, 0.01f);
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
        radius = Mathf::Ceil(radius);
        Quaternion lightRot = Quaternion::LookRotation(dir, Mathf::Abs(dir.y) > 0.99f ? Vector3::forward() : Vector3::up());
        // Snap the centre to whole shadow texels so that edges do not crawl as the camera moves.
        Matrix4x4 toLight = Matrix4x4::Rotate(lightRot).inverse();
        Vector3 lc = toLight.MultiplyPoint3x4(centre);
        float texel = 2.0f * radius / static_cast<float>(shadowSize);
        lc.x = Mathf::Floor(lc.x / texel) * texel;
        lc.y = Mathf::Floor(lc.y / texel) * texel;
        const float behind = 150.0f;  // tall casters outside the view still throw shadows into it
        Matrix4x4 view = Matrix4x4::Translate(-lc) * toLight;
        return Matrix4x4::Ortho(-radius, radius, -radius, radius, -radius - behind, radius) * view;
    }

    void SetLitUniforms(const RenderFrame& frame, const FrameCamera& cam, const Matrix4x4& viewProj,
                        const Matrix4x4& lightViewProj, bool shadows) {
        glUseProgram(lit.id);
        glUniformMatrix4fv(lit["uViewProj"], 1, GL_FALSE, viewProj.m);
        glUniformMatrix4fv(lit["uLightViewProj"], 1, GL_FALSE, lightViewProj.m);
        Vector3 dir = frame.sun.direction.normalized();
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
        if (shadows) {
            GLint filter = frame.shadows.soft ? GL_LINEAR : GL_NEAREST;
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        }
    }

    void BuildUnlit(const RenderFrame& frame, const FrameCamera& cam, bool additive) {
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
        if (additive) return;
        for (const TrailStrip& t : frame.trails) {
            if (t.points.size() < 2) continue;
            if (t.layer >= 0 && t.layer < 32 && !(cam.cullingMask & (1u << t.layer))) continue;
            const size_t n = t.points.size();
            std::vector<Vector3> left(n), rightSide(n);
            for (size_t i = 0; i < n; ++i) {
                Vector3 tangent = t.points[i + 1 < n ? i + 1 : i].position - t.points[i > 0 ? i - 1 : i].position;
                Vector3 toCam = cam.position - t.points[i].position;
                Vector3 side = Vector3::Cross(tangent, toCam).normalized();
                if (side == Vector3::zero()) side = right;
                side *= t.points[i].width * 0.5f;
                left[i] = t.points[i].position - side;
                rightSide[i] = t.points[i].position + side;
            }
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

    void DrawUnlit(const RenderFrame& frame, const FrameCamera& cam, const Matrix4x4& viewProj) {
        bool started = false;
        for (bool additive : {false, true}) {
            BuildUnlit(frame, cam, additive);
            if (unlitVerts.empty()) continue;
            if (!started) {
                started = true;
                glUseProgram(unlit.id);
                glUniformMatrix4fv(unlit["uViewProj"], 1, GL_FALSE, viewProj.m);
                glUniform3f(unlit["uCameraPos"], cam.position.x, cam.position.y, cam.position.z);
                glUniform1i(unlit["uFog"], frame.fog.enabled ? 1 : 0);
                glUniform3f(unlit["uFogColor"], frame.fog.color.r, frame.fog.color.g, frame.fog.color.b);
                glUniform2f(unlit["uFogRange"], frame.fog.start, frame.fog.end);
                glEnable(GL_BLEND);
                glDepthMask(GL_FALSE);
                glDisable(GL_CULL_FACE);
                glBindVertexArray(unlitVao);
                glBindBuffer(GL_ARRAY_BUFFER, unlitVbo);
            }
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

    void DrawCamera(const RenderFrame& frame, const FrameCamera& cam, const Target& target, bool allowShadows) {
        Rect vp = cam.viewport;
        int x = static_cast<int>(Mathf::Clamp01(vp.x) * static_cast<float>(target.width));
        int y = static_cast<int>(Mathf::Clamp01(vp.y) * static_cast<float>(target.height));
        int w = static_cast<int>(Mathf::Clamp01(vp.width) * static_cast<float>(target.width));
        int h = static_cast<int>(Mathf::Clamp01(vp.height) * static_cast<float>(target.height));
        w = std::min(w, target.width - x);
        h = std::min(h, target.height - y);
        if (w <= 0 || h <= 0) return;
        float aspect = static_cast<float>(w) / static_cast<float>(h);
        Matrix4x4 viewProj = cam.ProjectionMatrix(aspect) * cam.ViewMatrix();

        bool shadows = allowShadows && frame.shadows.enabled && frame.sun.enabled && frame.sun.shadows &&
                       frame.shadows.distance > 0.0f && EnsureShadowMap(std::clamp(frame.shadows.mapSize, 256, 4096));
        Matrix4x4 lightViewProj;
        if (shadows) {
            lightViewProj = ShadowMatrix(cam, aspect, frame);
            glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
            glViewport(0, 0, shadowSize, shadowSize);
            glDisable(GL_SCISSOR_TEST);
            glClear(GL_DEPTH_BUFFER_BIT);
            glEnable(GL_DEPTH_TEST);
            glDisable(GL_CULL_FACE);
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(1.5f, 3.0f);
            glUseProgram(depth.id);
            glUniformMatrix4fv(depth["uViewProj"], 1, GL_FALSE, lightViewProj.m);
            BuildGroups(frame, Frustum(lightViewProj), cam.cullingMask, true, false, cam.position, 0.0f);
            DrawGroups(groups);
            glDisable(GL_POLYGON_OFFSET_FILL);
        }

        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        glViewport(x, y, w, h);
        if (cam.clear != CameraClear::Nothing) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(x, y, w, h);
            glDepthMask(GL_TRUE);
            if (cam.clear == CameraClear::Color) {
                glClearColor(cam.background.r, cam.background.g, cam.background.b, cam.background.a);
                glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            } else {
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
        if (frame.fog.enabled && cam.clear == CameraClear::Color && frame.fog.end > frame.fog.start &&
            Mathf::Abs(cam.background.r - frame.fog.color.r) < 0.01f &&
            Mathf::Abs(cam.background.g - frame.fog.color.g) < 0.01f &&
            Mathf::Abs(cam.background.b - frame.fog.color.b) < 0.01f)
            cull = frame.fog.end;
        BuildGroups(frame, Frustum(viewProj), cam.cullingMask, false, true, cam.position, cull);
        DrawGroups(groups);
        if (!blended.empty()) {
            glEnable(GL_BLEND);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glDepthMask(GL_FALSE);
            DrawGroups(blended);
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
        }
        DrawUnlit(frame, cam, viewProj);
    }

    void AddOverlayQuad(Rect r, Rect uv, Color c) {
        float x0 = r.xMin(), y0 = r.yMin(), x1 = r.xMax(), y1 = r.yMax();
        float u0 = uv.xMin(), v0 = uv.yMin(), u1 = uv.xMax(), v1 = uv.yMax();
        OverlayVertex a{{x0, y0}, {u0, v0}, {c.r, c.g, c.b, c.a}};
        OverlayVertex b{{x1, y0}, {u1, v0}, {c.r, c.g, c.b, c.a}};
        OverlayVertex d{{x1, y1}, {u1, v1}, {c.r, c.g, c.b, c.a}};
        OverlayVertex e{{x0, y1}, {u0, v1}, {c.r, c.g, c.b, c.a}};
        overlayVerts.insert(overlayVerts.end(), {a, b, d, a, d, e});
    }

    void DrawOverlay(const RenderFrame& frame, Vector2Int win) {
        if (frame.overlay.empty()) return;
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, win.x, win.y);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(overlay.id);
        glUniform2f(overlay["uScreen"], static_cast<float>(win.x), static_cast<float>(win.y));
        glUniform1i(overlay["uTexture"], 0);
        glActiveTexture(GL_TEXTURE0);
        glBindVertexArray(overlayVao);
        glBindBuffer(GL_ARRAY_BUFFER, overlayVbo);

        // Consecutive items with the same texture and clip go out in one draw.
        overlayVerts.clear();
        GLuint batchTexture = 0;
        std::optional<Rect> batchClip;
        auto flush = [&]() {
            if (overlayVerts.empty()) return;
            if (batchClip) {
                glEnable(GL_SCISSOR_TEST);
                int sx = static_cast<int>(Mathf::Floor(batchClip->xMin()));
                int sy = static_cast<int>(Mathf::Floor(batchClip->yMin()));
                glScissor(sx, sy, std::max(0, static_cast<int>(Mathf::Ceil(batchClip->xMax())) - sx),
                          std::max(0, static_cast<int>(Mathf::Ceil(batchClip->yMax())) - sy));
            } else {
                glDisable(GL_SCISSOR_TEST);
            }
            glBindTexture(GL_TEXTURE_2D, batchTexture);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(overlayVerts.size() * sizeof(OverlayVertex)),
                         overlayVerts.data(), GL_STREAM_DRAW);
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(overlayVerts.size()));
            ++stats.drawCalls;
            stats.triangles += static_cast<int64_t>(overlayVerts.size() / 3);
            overlayVerts.clear();
        };
        auto sameClip = [](const std::optional<Rect>& a, const std::optional<Rect>& b) {
            if (a.has_value() != b.has_value()) return false;
            if (!a) return true;
            return a->x == b->x && a->y == b->y && a->width == b->width && a->height == b->height;
        };
        for (const OverlayItem& item : frame.overlay) {
            if (item.color.a <= 0.0f) continue;
            GLuint tex;
            if (item.kind == OverlayItem::Kind::Text) {
                if (!fontTexture || item.text.empty()) continue;
                tex = fontTexture;
            } else {
                tex = TextureFor(item.texture);
            }
            if (tex != batchTexture || !sameClip(item.clip, batchClip)) {
                flush();
                batchTexture = tex;
                batchClip = item.clip;
            }
            if (item.kind == OverlayItem::Kind::Text) {
                glyphs.clear();
                TextLayoutOptions o;
                o.size = item.fontSize;
                o.alignment = item.alignment;
                o.richText = item.richText;
                o.wrap = item.wrap;
                font.Layout(item.text, item.rect, item.color, o, glyphs);
                for (const GlyphQuad& g : glyphs) AddOverlayQuad(g.rect, g.uv, g.color);
            } else {
                AddOverlayQuad(item.rect, item.uv, item.color);
            }
        }
        flush();
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glBindVertexArray(0);
    }

    void Render(const RenderFrame& frame, Vector2Int win) {
        stats = {};
        if (!ready || win.x <= 0 || win.y <= 0) return;
        lastWindow = win;
        float scale = Mathf::Clamp(frame.renderScale, 0.5f, 1.0f);
        Target windowTarget{0, win.x, win.y};
        bool scaled = scale < 0.999f;
        if (scaled) {
            int sw = std::max(1, static_cast<int>(static_cast<float>(win.x) * scale + 0.5f));
            int sh = std::max(1, static_cast<int>(static_cast<float>(win.y) * scale + 0.5f));
            EnsureSceneTarget(sw, sh);
            windowTarget = {sceneFbo, sw, sh};
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, win.x, win.y);
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (scaled) {
            glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
            glViewport(0, 0, windowTarget.width, windowTarget.height);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }

        std::vector<size_t> order(frame.cameras.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return frame.cameras[a].depth < frame.cameras[b].depth; });
        bool drewToWindow = false;
        for (size_t i : order) {
            const FrameCamera& cam = frame.cameras[i];
            if (cam.targetTexture != 0) {
                auto it = textures.find(cam.targetTexture);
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
        if (scaled && drewToWindow) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, windowTarget.width, windowTarget.height, 0, 0, win.x, win.y, GL_COLOR_BUFFER_BIT,
                              GL_LINEAR);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        DrawOverlay(frame, win);
        glUseProgram(0);
        CheckErrors("drawing a frame");
    }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
GlRenderer::~GlRenderer() = default;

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
}

MeshId GlRenderer::PrimitiveMesh(PrimitiveType type) const {
    int t = static_cast<int>(type);
    return t >= 0 && t < kPrimitiveTypeCount ? impl_->primitives[t] : 0;
}

Bounds GlRenderer::MeshBounds(MeshId id) const {
    auto it = impl_->meshes.find(id);
    return it == impl_->meshes.end() ? Bounds{} : it->second.bounds;
}

TextureId GlRenderer::CreateTexture(int width, int height, const uint8_t* rgba) {
    if (!impl_->ready || width <= 0 || height <= 0 || width > 8192 || height > 8192 || !rgba) return 0;
    // Rows arrive from the top; GL wants them from the bottom.
    std::vector<uint8_t> flipped(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(rgba + static_cast<size_t>(y) * row, row, flipped.begin() + static_cast<ptrdiff_t>((height - 1 - y) * row));
    GpuTexture t;
    t.texture = impl_->MakeTexture(width, height, GL_RGBA, flipped.data(), false);
    t.width = width;
    t.height = height;
    TextureId id = impl_->nextTexture++;
    impl_->textures.emplace(id, t);
    return id;
}

TextureId GlRenderer::CreateRenderTexture(int width, int height) {
    if (!impl_->ready || width <= 0 || height <= 0 || width > 8192 || height > 8192) return 0;
    GpuTexture t;
    t.width = width;
    t.height = height;
    if (!impl_->MakeColorTarget(width, height, t.fbo, t.texture, t.depth)) {
        Impl::FreeTexture(t);
        Log::Error("render: cannot make a {}x{} render texture", width, height);
        return 0;
    }
    TextureId id = impl_->nextTexture++;
    impl_->textures.emplace(id, t);
    return id;
}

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
    for (int y = 0; y < height; ++y)
        std::copy_n(raw.begin() + static_cast<ptrdiff_t>(y * row), row,
                    rgba.begin() + static_cast<ptrdiff_t>((height - 1 - y) * row));
    return glGetError() == GL_NO_ERROR;
}

}  // namespace kd
