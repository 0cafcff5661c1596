// Compiling and linking GL ES shaders; the caller's context is current.
#pragma once

#include <GLES2/gl2.h>

class ShaderUtil {
public:
    // The compiled shader of that type; 0 when it cannot be created or compiled.
    static GLuint loadShader(GLenum type, const char* source);
    static bool LinkProgram(GLuint program);
    static bool ValidateProgram(GLuint program);
};
