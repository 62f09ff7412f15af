/*
 * Opens EGL with dlopen at run time and answers three questions about the default display: whether
 * it initialises, whether its device is Mesa's software device, and what GL ES renderer it
 * reports. probeGpu first tries a cheap check that every enumerated device is software, which
 * needs no display initialisation. Otherwise it initialises the display, asks for that display's
 * device, and makes a context to read the renderer string only when the device is not software.
 * Extension entry points come through eglGetProcAddress and may be null, so every caller checks
 * them. hasToken does the whole-word matching on space-separated extension lists throughout.
 */
#include "GpuProbe.h"

#include <cstdint>
#include <cstring>
#include <dlfcn.h>

namespace kestrune::web::helper
{
namespace
{
// The little of EGL the probe needs, declared here because the library is only opened at run time.
using EGLDisplay = void*;
using EGLConfig = void*;
using EGLContext = void*;
using EGLSurface = void*;
using EGLDeviceEXT = void*;
using EGLint = std::int32_t;
using EGLBoolean = unsigned int;
using EGLenum = unsigned int;
using EGLAttrib = std::intptr_t;

constexpr EGLint eglNone = 0x3038;
constexpr EGLint eglExtensions = 0x3055;
constexpr EGLint eglSurfaceType = 0x3033;
constexpr EGLint eglPbufferBit = 0x0001;
constexpr EGLint eglRenderableType = 0x3040;
constexpr EGLint eglOpenGlEs2Bit = 0x0004;
constexpr EGLenum eglOpenGlEsApi = 0x30A0;
constexpr EGLint eglContextClientVersion = 0x3098;
constexpr EGLint eglWidth = 0x3057;
constexpr EGLint eglHeight = 0x3056;
constexpr EGLint eglDeviceExt = 0x322C;
constexpr unsigned int glRendererName = 0x1F01;

// Holds the core entry points resolved by dlsym; loaded() is true only if the library opened and
// every one of them resolved.
struct Egl
{
    // Never closed: EGL's drivers leave thread and exit handlers behind.
    explicit Egl (const char* library)
        : handle (dlopen (library, RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            return;
        // Each load ANDs into complete, so a single missing symbol makes loaded() false even
        // though the others are set.
        load (getProcAddress, "eglGetProcAddress");
        load (getDisplay, "eglGetDisplay");
        load (initialize, "eglInitialize");
        load (terminate, "eglTerminate");
        load (queryString, "eglQueryString");
        load (bindApi, "eglBindAPI");
        load (chooseConfig, "eglChooseConfig");
        load (createContext, "eglCreateContext");
        load (destroyContext, "eglDestroyContext");
        load (createPbufferSurface, "eglCreatePbufferSurface");
        load (destroySurface, "eglDestroySurface");
        load (makeCurrent, "eglMakeCurrent");
        load (releaseThread, "eglReleaseThread");
    }

    Egl (const Egl&) = delete;
    Egl& operator= (const Egl&) = delete;

    bool loaded() const
    {
        return handle != nullptr && complete;
    }

    // Only valid after loaded(), since getProcAddress is null otherwise; the result itself may be
    // null and must be checked.
    template <typename Function>
    Function extension (const char* name) const
    {
        return reinterpret_cast<Function> (getProcAddress (name));
    }

    void* handle;
    bool complete = true;
    void* (*getProcAddress) (const char*) = nullptr;
    EGLDisplay (*getDisplay) (void*) = nullptr;
    EGLBoolean (*initialize) (EGLDisplay, EGLint*, EGLint*) = nullptr;
    EGLBoolean (*terminate) (EGLDisplay) = nullptr;
    const char* (*queryString) (EGLDisplay, EGLint) = nullptr;
    EGLBoolean (*bindApi) (EGLenum) = nullptr;
    EGLBoolean (*chooseConfig) (EGLDisplay, const EGLint*, EGLConfig*, EGLint, EGLint*) = nullptr;
    EGLContext (*createContext) (EGLDisplay, EGLConfig, EGLContext, const EGLint*) = nullptr;
    EGLBoolean (*destroyContext) (EGLDisplay, EGLContext) = nullptr;
    EGLSurface (*createPbufferSurface) (EGLDisplay, EGLConfig, const EGLint*) = nullptr;
    EGLBoolean (*destroySurface) (EGLDisplay, EGLSurface) = nullptr;
    EGLBoolean (*makeCurrent) (EGLDisplay, EGLSurface, EGLSurface, EGLContext) = nullptr;
    EGLBoolean (*releaseThread)() = nullptr;

private:
    template <typename Function>
    void load (Function& function, const char* name)
    {
        function = reinterpret_cast<Function> (dlsym (handle, name));
        complete = complete && function != nullptr;
    }
};

// Matches whole tokens only. In "EGL_KHR_foo_bar EGL_KHR_foo", a search for "EGL_KHR_foo" first
// lands inside the longer name, where the next char is '_', so it is rejected; the search resumes
// one char later and accepts the second hit, which ends at '\0'. A null list gives false.
bool hasToken (const char* list, const char* token)
{
    if (list == nullptr)
        return false;
    const auto length = std::strlen (token);
    for (const char* at = std::strstr (list, token); at != nullptr; at = std::strstr (at + 1, token))
        if ((at == list || at[-1] == ' ') && (at[length] == ' ' || at[length] == '\0'))
            return true;
    return false;
}

// Any missing extension, function or device answers false, which sends probeGpu on to make a
// context with rendererOf.
bool deviceIsSoftware (const Egl& egl, EGLDisplay display)
{
    // A null display asks EGL for its client extension string rather than a display's.
    const auto* clientExtensions = egl.queryString (nullptr, eglExtensions);
    if (! hasToken (clientExtensions, "EGL_EXT_device_query") && ! hasToken (clientExtensions, "EGL_EXT_device_base"))
        return false;
    const auto queryDisplayAttrib =
        egl.extension<EGLBoolean (*) (EGLDisplay, EGLint, EGLAttrib*)> ("eglQueryDisplayAttribEXT");
    const auto queryDeviceString = egl.extension<const char* (*)(EGLDeviceEXT, EGLint)> ("eglQueryDeviceStringEXT");
    EGLAttrib device = 0;
    if (queryDisplayAttrib == nullptr || queryDeviceString == nullptr ||
        ! queryDisplayAttrib (display, eglDeviceExt, &device) || device == 0)
        return false;
    return hasToken (queryDeviceString (reinterpret_cast<EGLDeviceEXT> (device), eglExtensions),
                     "EGL_MESA_device_software");
}

// True when EGL lists its devices and every one is Mesa's software device: then the display can only
// be software too, and the probe need not start a driver (tens of milliseconds for Mesa's own).
bool onlySoftwareDevices (const Egl& egl)
{
    const auto* clientExtensions = egl.queryString (nullptr, eglExtensions);
    if (! hasToken (clientExtensions, "EGL_EXT_device_enumeration") &&
        ! hasToken (clientExtensions, "EGL_EXT_device_base"))
        return false;
    const auto queryDevices = egl.extension<EGLBoolean (*) (EGLint, EGLDeviceEXT*, EGLint*)> ("eglQueryDevicesEXT");
    const auto queryDeviceString = egl.extension<const char* (*)(EGLDeviceEXT, EGLint)> ("eglQueryDeviceStringEXT");
    if (queryDevices == nullptr || queryDeviceString == nullptr)
        return false;

    // Room for 16 devices; a count of 0 or above 16 gives up, so probeGpu falls back to
    // initialising the display.
    EGLDeviceEXT devices[16] = {};
    EGLint count = 0;
    if (! queryDevices (16, devices, &count) || count < 1 || count > 16)
        return false;
    // Every device must be software: with two devices, one hardware device makes this false.
    for (EGLint i = 0; i < count; ++i)
        if (! hasToken (queryDeviceString (devices[i], eglExtensions), "EGL_MESA_device_software"))
            return false;
    return true;
}

// The renderer string of a GL ES 2 context, current without a surface where EGL allows it and on a
// 1 × 1 pixel buffer otherwise.
std::string rendererOf (const Egl& egl, EGLDisplay display)
{
    const auto getString = egl.extension<const unsigned char* (*)(unsigned int)> ("glGetString");
    if (getString == nullptr || ! egl.bindApi (eglOpenGlEsApi))
        return {};

    // With surfaceless contexts the config needs no surface type (0); otherwise it must support a
    // pixel buffer.
    const bool surfaceless = hasToken (egl.queryString (display, eglExtensions), "EGL_KHR_surfaceless_context");
    const EGLint configAttributes[] = { eglRenderableType, eglOpenGlEs2Bit, eglSurfaceType,
                                        surfaceless ? 0 : eglPbufferBit, eglNone };
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    // Only the first matching config is taken.
    if (! egl.chooseConfig (display, configAttributes, &config, 1, &configCount) || configCount < 1)
        return {};

    const EGLint contextAttributes[] = { eglContextClientVersion, 2, eglNone };
    auto* context = egl.createContext (display, config, nullptr, contextAttributes);
    if (context == nullptr)
        return {};

    const EGLint surfaceAttributes[] = { eglWidth, 1, eglHeight, 1, eglNone };
    auto* surface = surfaceless ? nullptr : egl.createPbufferSurface (display, config, surfaceAttributes);
    std::string renderer;
    // In the surfaceless case a null surface is made current for both draw and read.
    if ((surfaceless || surface != nullptr) && egl.makeCurrent (display, surface, surface, context))
    {
        if (const auto* name = getString (glRendererName); name != nullptr)
            renderer = reinterpret_cast<const char*> (name);
        // The context is released before it and the surface are destroyed below.
        egl.makeCurrent (display, nullptr, nullptr, nullptr);
    }
    if (surface != nullptr)
        egl.destroySurface (display, surface);
    egl.destroyContext (display, context);
    return renderer;
}
} // namespace

GpuProbeAnswers probeGpu (const char* eglLibrary)
{
    GpuProbeAnswers answers;
    const Egl egl (eglLibrary);
    // A library that is missing or lacks any core symbol leaves answers as default-constructed.
    if (! egl.loaded())
        return answers;

    // This path sets eglAvailable without ever initialising a display, and leaves glRenderer
    // untouched.
    if (onlySoftwareDevices (egl))
    {
        answers.eglAvailable = true;
        answers.softwareDevice = true;
        return answers;
    }

    auto* display = egl.getDisplay (nullptr);
    EGLint major = 0, minor = 0;
    // On failure nothing was initialised, so there is no terminate here.
    if (display == nullptr || ! egl.initialize (display, &major, &minor))
        return answers;

    answers.eglAvailable = true;
    answers.softwareDevice = deviceIsSoftware (egl, display);
    // A software device needs no context to tell (and making one costs tens of milliseconds).
    if (! answers.softwareDevice)
        answers.glRenderer = rendererOf (egl, display);
    // terminate and then releaseThread free the display and this thread's EGL state, so nothing
    // the probe made outlives the call.
    egl.terminate (display);
    egl.releaseThread();
    return answers;
}
} // namespace kestrune::web::helper
