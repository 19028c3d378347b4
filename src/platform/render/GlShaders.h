#pragma once
// The GL backend's shader programs: the lit pass, the depth-only shadow pass, the unlit pass of
// particles and trails, and the 2D overlay. Needs the window's GL context current.
#include <epoxy/gl.h>

#include <string>
#include <unordered_map>

namespace kd {

// A linked program with its uniform locations looked up once and kept.
struct GlProgram {
    GLuint id = 0;
    std::unordered_map<std::string, GLint> uniforms;
    GLint operator[](const char* name);
};

// Compiles and links the four programs. False with the compiler's or linker's message.
bool BuildGlPrograms(GlProgram& lit, GlProgram& depth, GlProgram& unlit, GlProgram& overlay, std::string& error);

}  // namespace kd
