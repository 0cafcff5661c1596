// The floor of the video view's memory: Mesa's software GL alone. Starts
// EGL on its software device (else the surfaceless platform with the
// software rasteriser), makes an OpenGL ES 2 context and draws a YUV 4:2:0
// picture of PW x PH pixels into a W x H framebuffer, DRAWS times, each
// read back as a present reads it, with nothing decoded, laid out or
// composed. Prints the peak resident memory (VmHWM) after EGL's start and
// after the drawing: "floor gl start-kib=<n> peak-kib=<n> renderer=<name>".
//   gl_floor W H PW PH DRAWS
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// VmHWM is the process's high-water mark, so a later reading is never below an earlier one. The
// number starts after the six characters of the label; atol skips the blanks and stops at the
// unit, so "VmHWM:   5120 kB" gives 5120. -1 when there is no such line.
long peak_kib() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

int fail(const char* why) {
    std::fprintf(stderr, "gl_floor: %s\n", why);
    return 1;
}

// The extension entry points are looked up at run time. Missing device queries only skip the
// device search, while a missing display getter rules out both routes and gives EGL_NO_DISPLAY.
EGLDisplay software_display() {
    auto get_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto query_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (get_display == nullptr) return EGL_NO_DISPLAY;
    EGLDeviceEXT devices[16];
    EGLint count = 0;
    if (query_devices != nullptr && query_string != nullptr && query_devices(16, devices, &count))
        for (EGLint i = 0; i < count; ++i) {
            const char* extensions = query_string(devices[i], EGL_EXTENSIONS);
            if (extensions != nullptr && std::strstr(extensions, "EGL_MESA_device_software") != nullptr)
                return get_display(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
        }
    // Has to be set before main calls eglInitialize, when Mesa picks its driver. It replaces a
    // value already in the environment.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    return get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// Returns 0 when compiling fails; GL never uses 0 as a shader's name, so the caller can test for
// it.
GLuint shader(GLenum kind, const char* source) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    return ok ? s : 0;
}

const char* const kVertex =
    "attribute vec4 position; attribute vec2 coord; varying vec2 v;"
    "void main() { gl_Position = position; v = coord; }";
// Chroma is stored around the middle of its range, hence the 0.5 taken off. The third plane's
// sampler is w because v is already the varying. With planes of 0, 50 and 100, l is 0, cb about
// -0.30 and cr about -0.11: red and blue fall below 0 and are clamped, green comes to about 0.18.
const char* const kFragment =
    "precision mediump float; varying vec2 v; uniform sampler2D y, u, w;"
    "void main() { float l = texture2D(y, v).r; float cb = texture2D(u, v).r - 0.5; float cr = texture2D(w, v).r - 0.5;"
    " gl_FragColor = vec4(l + 1.402 * cr, l - 0.344 * cb - 0.714 * cr, l + 1.772 * cb, 1.0); }";

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return fail("usage: gl_floor W H PW PH DRAWS");
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]), pw = std::atoi(argv[3]), ph = std::atoi(argv[4]);
    const int draws = std::atoi(argv[5]);
    // atoi gives 0 for text that is no number, which is refused here. The picture needs at least 2
    // each way so that its halved chroma planes keep at least one pixel.
    if (w < 1 || h < 1 || pw < 2 || ph < 2 || draws < 1) return fail("sizes and draws must be positive");

    EGLDisplay display = software_display();
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return fail("no software EGL display");
    // Read before the context, shaders and buffers exist, so their memory shows only in the final
    // peak.
    const long start = peak_kib();
    const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    // eglChooseConfig also succeeds when nothing matches, so the count is tested too.
    if (!eglChooseConfig(display, wanted, &config, 1, &found) || found < 1) return fail("no pbuffer config");
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
    // One pixel is enough: the surface only serves to make the context current, and drawing goes
    // to the framebuffer object.
    const EGLint one[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, one);
    if (context == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, context)) return fail("no context");

    GLuint vertex = shader(GL_VERTEX_SHADER, kVertex), fragment = shader(GL_FRAGMENT_SHADER, kFragment);
    if (vertex == 0 || fragment == 0) return fail("a shader did not compile");
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Locations take effect at linking, so they are bound before it; 0 and 1 are the indices the
    // vertex arrays use below.
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "coord");
    glLinkProgram(program);
    glUseProgram(program);

    GLuint framebuffer = 0, colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return fail("incomplete framebuffer");

    // Sized for the luma plane, the largest, and refilled for each of the three.
    std::vector<unsigned char> plane(static_cast<size_t>(pw) * ph, 128);
    GLuint textures[3];
    glGenTextures(3, textures);
    const char* const names[3] = {"y", "u", "w"};
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        // The default minifying filter wants mipmaps, and without them the texture would sample as
        // black. Clamping is what lets OpenGL ES 2 sample sizes that are not powers of two.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A sampler takes the texture unit's number, not the texture's name, and the program must
        // already be in use.
        glUniform1i(glGetUniformLocation(program, names[i]), i);
    }
    // Each corner is x, y, then the texture's s, t. The picture's first row (t = 0) lands at the
    // top (y = 1). GL reads this array from client memory at each draw, so it must outlive the
    // loop.
    const GLfloat quad[] = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), quad);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), quad + 2);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glViewport(0, 0, w, h);

    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    for (int n = 0; n < draws; ++n) {
        for (int i = 0; i < 3; ++i) {  // each picture's planes uploaded afresh, as a player does
            const int pw_i = i == 0 ? pw : pw / 2, ph_i = i == 0 ? ph : ph / 2;
            // The fill changes from draw to draw: 0, 50, 100 for the first, 7, 57, 107 for the
            // second, wrapping at 256.
            std::memset(plane.data(), (n * 7 + i * 50) & 0xff, static_cast<size_t>(pw_i) * ph_i);
            glActiveTexture(GL_TEXTURE0 + i);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, pw_i, ph_i, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, plane.data());
        }
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        // Reading back makes GL finish the draw before the next upload.
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    // GL keeps an error until it is asked for, so this one test covers the calls since the context
    // became current.
    if (glGetError() != GL_NO_ERROR) return fail("a GL call failed");
    std::printf("floor gl start-kib=%ld peak-kib=%ld renderer=\"%s\"\n", start, peak_kib(),
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return 0;
}
