// The headless GL context: EGL's surfaceless platform gives a context without any window system, so
// films, tests and benchmarks draw into textures on a machine without an X server.

#include "Korvel/platform/gl/Gpu.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <cstring>
#include <string>

namespace korvel::gpu {
namespace {

// Matches whole names in a space-separated list; a null list has no extensions.
bool hasExtension(const char* list, const char* name)
{
    if (!list)
        return false;
    std::size_t n = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += n) {
        // A bare strstr would also find a name inside a longer one, such as "EGL_foo" in
        // "EGL_foo_bar". The first test short-circuits, so p[-1] is not read at the start of the
        // list.
        bool startOk = p == list || p[-1] == ' ';
        bool endOk = p[n] == ' ' || p[n] == '\0';
        if (startOk && endOk)
            return true;
    }
    return false;
}

// eglGetError also resets the error, so call this straight after the failing EGL call, with no
// other EGL call between.
std::string eglErrorText(const char* what)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, " (EGL error 0x%04x)", static_cast<unsigned>(eglGetError()));
    return std::string(what) + buf;
}

// A constructed object holds a 3.3 core context that is current on the constructing thread; each
// step that fails throws GpuError instead.
class EglContext final : public GlContext {
public:
    EglContext()
    {
        // Client extensions can be asked for before there is a display. Where EGL does not support
        // the query the result is null, and the default display below is used.
        const char* clientExts = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (hasExtension(clientExts, "EGL_MESA_platform_surfaceless") && hasExtension(clientExts, "EGL_EXT_platform_base"))
            m_display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (m_display == EGL_NO_DISPLAY)
            m_display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        if (m_display == EGL_NO_DISPLAY)
            throw GpuError("No EGL display for a headless GL context");
        EGLint major = 0, minor = 0;
        if (!eglInitialize(m_display, &major, &minor))
            throw GpuError(eglErrorText("EGL could not be initialised"));
        m_initialised = true;
        const char* exts = eglQueryString(m_display, EGL_EXTENSIONS);
        if (!hasExtension(exts, "EGL_KHR_surfaceless_context"))
            throw GpuError("The EGL driver cannot make a context current without a surface");
        // The bound API decides which kind of context eglCreateContext makes, and EGL starts out
        // with OpenGL ES, so this has to come first.
        if (!eglBindAPI(EGL_OPENGL_API))
            throw GpuError(eglErrorText("EGL has no desktop OpenGL"));

        // With either extension a context needs no configuration, and EGL_NO_CONFIG_KHR is passed
        // on as it is. Otherwise the first configuration that can render desktop OpenGL is taken.
        EGLConfig config = EGL_NO_CONFIG_KHR;
        if (!hasExtension(exts, "EGL_KHR_no_config_context") && !hasExtension(exts, "EGL_MESA_configless_context")) {
            const EGLint want[] = { EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE };
            EGLint count = 0;
            if (!eglChooseConfig(m_display, want, &config, 1, &count) || count < 1)
                throw GpuError(eglErrorText("No EGL configuration for OpenGL"));
        }
        const EGLint attrs[] = { EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE };
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, attrs);
        if (m_context == EGL_NO_CONTEXT)
            throw GpuError(eglErrorText("No OpenGL 3.3 core context"));
        // glGetString needs a current context, so this comes before the version and renderer are
        // read.
        makeCurrent();
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        // The strings are kept now so that describe() needs no current context later; "?" stands
        // in for a null, which std::string cannot take.
        m_describe = std::string("OpenGL ") + (version ? version : "?") + " on " + (renderer ? renderer : "?");
    }

    ~EglContext() override
    {
        // The context is released first because EGL puts off destroying one that is still current.
        if (m_context != EGL_NO_CONTEXT) {
            eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(m_display, m_context);
        }
        // The display is shared by every context of the process; terminating it would pull the
        // ground from under another live context, so it stays initialised.
    }

    void makeCurrent() override
    {
        // The current context belongs to the calling thread, so this skips the switch only when
        // that thread already has it.
        if (eglGetCurrentContext() == m_context)
            return;
        if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context))
            throw GpuError(eglErrorText("The headless GL context cannot be made current"));
    }

    std::string describe() const override { return m_describe; }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    bool m_initialised = false;
    std::string m_describe;
};

} // namespace

// The context comes back already current on the calling thread; GpuError passes through to the
// caller when none can be made.
std::shared_ptr<GlContext> makeHeadlessContext()
{
    return std::make_shared<EglContext>();
}

} // namespace korvel::gpu
