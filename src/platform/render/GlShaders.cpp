/*
 * Holds the GLSL source of four shader programs and turns it into linked GL programs.
 * BuildGlPrograms hands each vertex and fragment pair to LinkProgram, which compiles both stages
 * through CompileShader and links them. The first stage that fails stops the chain and leaves the
 * driver's message in the shared error string. Once a program is linked, drawing code sets its
 * uniforms through GlProgram's index operator, which remembers each location by name.
 */
#include "platform/render/GlShaders.h"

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

// Shadow() divides by w and maps light clip space from [-1, 1] to [0, 1], the range of texture
// coordinates and stored depth. Points outside the map count as lit. The depth bias grows as the
// surface turns away from the sun: 0.0004 when facing it, 0.00095 at vNdl 0.5. Only the sun term
// is shadowed, so ambient light stays. With a fog range of 50 to 100, a point at distance 75 gets
// f = 0.5, half fog colour; the 1e-4 floor prevents division by zero when both ends are equal.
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

// The position and the four matrix columns use the same attribute locations as in the lit program,
// so one vertex layout can feed both. Moving a location here means moving it there too.
const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 4) in vec4 iM0;
layout(location = 5) in vec4 iM1;
layout(location = 6) in vec4 iM2;
layout(location = 7) in vec4 iM3;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * (mat4(iM0, iM1, iM2, iM3) * vec4(aPos, 1.0)); }
)";

// Depth is written by the fixed pipeline, so the stage has nothing to output; the shadow
// framebuffer has no colour buffer either.
const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

// Positions arrive in world space already, so there is no instance matrix. Location 1 is the
// colour here but the normal in the lit program, so the two need different vertex layouts.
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

// Maps screen units to clip space with the origin at the bottom left. With uScreen 800 x 600, (0,
// 0) becomes (-1, -1) and (400, 300) becomes (0, 0). uScreen must not be zero on either axis.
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

// The texel and the vertex colour are multiplied, alpha included, so a white opaque texel leaves
// the vertex colour unchanged.
const char* kOverlayFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 fragColor;
void main() { fragColor = texture(uTexture, vUv) * vColor; }
)";

// Returns a shader the caller must delete, or 0, which GL never uses as a shader name. The error
// string is written only on failure.
GLuint CompileShader(GLenum type, const char* source, std::string& error) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        // A longer log is cut to fit with its terminator; zeroing the buffer keeps it a valid
        // string even if the driver writes nothing.
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader does not compile: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Expects p with an empty uniform cache, because locations belong to the program they were read
// from. p.id is not touched until both stages have compiled.
bool LinkProgram(GlProgram& p, const char* vs, const char* fs, std::string& error) {
    GLuint v = CompileShader(GL_VERTEX_SHADER, vs, error);
    if (!v) return false;
    GLuint f = CompileShader(GL_FRAGMENT_SHADER, fs, error);
    if (!f) {
        // The vertex stage did compile, so it has to be released here.
        glDeleteShader(v);
        return false;
    }
    p.id = glCreateProgram();
    glAttachShader(p.id, v);
    glAttachShader(p.id, f);
    glLinkProgram(p.id);
    // Deleting an attached shader only marks it; GL frees it along with the program, so nobody has
    // to keep the shader names.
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

}  // namespace

// The program must be linked before the first look-up. A name GL does not know gives -1, which is
// cached as well; glUniform calls ignore that location, so setting a uniform the linker dropped
// does nothing.
GLint GlProgram::operator[](const char* name) {
    auto it = uniforms.find(name);
    if (it != uniforms.end()) return it->second;
    GLint loc = glGetUniformLocation(id, name);
    uniforms.emplace(name, loc);
    return loc;
}

// The && chain stops at the first failure, so the message belongs to that program and the ones
// after it are not attempted.
bool BuildGlPrograms(GlProgram& lit, GlProgram& depth, GlProgram& unlit, GlProgram& overlay, std::string& error) {
    return LinkProgram(lit, kLitVertex, kLitFragment, error) &&
           LinkProgram(depth, kDepthVertex, kDepthFragment, error) &&
           LinkProgram(unlit, kUnlitVertex, kUnlitFragment, error) &&
           LinkProgram(overlay, kOverlayVertex, kOverlayFragment, error);
}

}  // namespace kd
