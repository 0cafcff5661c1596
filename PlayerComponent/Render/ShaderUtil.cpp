/*
 * Compiles shaders and links or validates programs, writing GL's own message to the player log
 * when there is one to report. Failure comes back as 0 or false, and the program stays the
 * caller's to delete.
 */
#include "Render/ShaderUtil.h"

#include <string>
#include <vector>

#include "QN/qnzv_log.h"

namespace {

// The length GL reports counts the closing zero, so 1 means an empty log as well as 0.
std::string info_log(GLuint object, bool program) {
    GLint length = 0;
    if (program) glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return "";
    std::vector<char> text(static_cast<size_t>(length));
    if (program) glGetProgramInfoLog(object, length, nullptr, text.data());
    else glGetShaderInfoLog(object, length, nullptr, text.data());
    return std::string(text.data());
}

}  // namespace

GLuint ShaderUtil::loadShader(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    if (shader == 0) return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;
    // The log has to be read before the shader is deleted, as it goes with it.
    qnzv_log_info(PAGE_PLAYER, "Shader compile log: %s", info_log(shader, false).c_str());
    glDeleteShader(shader);
    return 0;
}

bool ShaderUtil::LinkProgram(GLuint program) {
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) qnzv_log_info(PAGE_PLAYER, "Program link log: %s", info_log(program, true).c_str());
    return linked == GL_TRUE;
}

// Validation judges the program against the current GL state, so its answer holds for the moment
// of the call. The log can hold text even when the program is valid.
bool ShaderUtil::ValidateProgram(GLuint program) {
    glValidateProgram(program);
    const std::string log = info_log(program, true);
    if (!log.empty()) qnzv_log_info(PAGE_PLAYER, "Program validate log: %s", log.c_str());
    GLint valid = 0;
    glGetProgramiv(program, GL_VALIDATE_STATUS, &valid);
    return valid == GL_TRUE;
}
