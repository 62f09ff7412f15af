// A stand-in for libEGL that the GPU probe loads in tests: it answers what the test configures and
// keeps count of what is still alive, so the probe's whole conversation with EGL runs without a display.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// What the next probe run sees. fakeEglConfigure replaces all of it, and the defaults let
// initialising and choosing a config succeed with empty strings.
struct Scenario
{
    bool initialises = true;
    // When false, eglChooseConfig still succeeds but reports no config, so eglCreateContext has
    // nothing it will accept.
    bool hasConfig = true;
    std::string clientExtensions, displayExtensions, deviceExtensions, renderer;
    std::vector<std::string> listedDevices; // the extensions of each device EGL lists
};

// Shared by every entry point below, so only one probe conversation can be configured at a time.
Scenario scenario;
int liveObjects = 0; // initialised displays, contexts and surfaces not yet released
// Counts successful eglInitialize calls and is never decremented, unlike liveObjects.
int displaysStarted = 0;
// Set by eglMakeCurrent with a context and cleared with a null one. It counts as one live object
// and gates getString.
bool current = false;

int display = 0, config = 0, context = 0, surface = 0, device = 0; // their addresses are the handles
// One int per listed device, so each has its own address as a handle. Only the first 8 entries of
// listedDevices can be reached.
int listed[8] = {};

// Finds the device by its address: the display's device gets deviceExtensions, listed[i] gets
// listedDevices[i], and any other handle or name gives nullptr.
const char* queryDeviceString (void* queried, std::int32_t name)
{
    if (name != 0x3055)
        return nullptr;
    if (queried == &device)
        return scenario.deviceExtensions.c_str();
    for (size_t i = 0; i < scenario.listedDevices.size() && i < 8; ++i)
        if (queried == &listed[i])
            return scenario.listedDevices[i].c_str();
    return nullptr;
}

// Hands out up to the smallest of max, the number listed and 8. With three listed and max 2, count
// is 2, holding listed[0] and listed[1]. It reports success even when none are listed.
unsigned int queryDevices (std::int32_t max, void** devices, std::int32_t* count)
{
    *count = 0;
    for (size_t i = 0; i < scenario.listedDevices.size() && i < 8 && *count < max; ++i)
        devices[(*count)++] = &listed[i];
    return 1;
}

// Answers only for the display from eglGetDisplay and one attribute; the device it returns is the
// handle queryDeviceString recognises.
unsigned int queryDisplayAttrib (void* queried, std::int32_t attribute, std::intptr_t* value)
{
    if (queried != &display || attribute != 0x322C)
        return 0;
    *value = reinterpret_cast<std::intptr_t> (&device);
    return 1;
}

const unsigned char* getString (unsigned int name)
{
    // The renderer is given only while a context is current, so reading it before eglMakeCurrent
    // gives nullptr.
    return current && name == 0x1F01 ? reinterpret_cast<const unsigned char*> (scenario.renderer.c_str()) : nullptr;
}
} // namespace

extern "C"
{
    // listedDevices: the extensions of each device EGL lists, separated by '|'.
    __attribute__ ((visibility ("default"))) void
    fakeEglConfigure (bool initialises, bool hasConfig, const char* clientExtensions, const char* displayExtensions,
                      const char* deviceExtensions, const char* renderer, const char* listedDevices)
    {
        scenario = { initialises, hasConfig, clientExtensions, displayExtensions, deviceExtensions, renderer, {} };
        // Splits on '|': "a|b" gives "a" and "b", "|b" gives "" and "b", "a|" gives only "a", and
        // an empty string gives no devices.
        for (std::string rest = listedDevices; ! rest.empty();)
        {
            const auto bar = rest.find ('|');
            scenario.listedDevices.push_back (rest.substr (0, bar));
            rest = bar == std::string::npos ? "" : rest.substr (bar + 1);
        }
        // Counters start from zero on each configure, so the counts describe only the run that
        // follows.
        liveObjects = 0;
        displaysStarted = 0;
        current = false;
    }

    __attribute__ ((visibility ("default"))) int fakeEglDisplaysStarted()
    {
        return displaysStarted;
    }

    __attribute__ ((visibility ("default"))) int fakeEglLiveObjects()
    {
        // A context left current counts as one more live object, so a probe must release it for
        // the count to reach 0.
        return liveObjects + (current ? 1 : 0);
    }

    // Only these four extension and GL functions are resolved here; any other name gives nullptr.
    __attribute__ ((visibility ("default"))) void* eglGetProcAddress (const char* name)
    {
        if (std::strcmp (name, "eglQueryDeviceStringEXT") == 0)
            return reinterpret_cast<void*> (&queryDeviceString);
        if (std::strcmp (name, "eglQueryDevicesEXT") == 0)
            return reinterpret_cast<void*> (&queryDevices);
        if (std::strcmp (name, "eglQueryDisplayAttribEXT") == 0)
            return reinterpret_cast<void*> (&queryDisplayAttrib);
        if (std::strcmp (name, "glGetString") == 0)
            return reinterpret_cast<void*> (&getString);
        return nullptr;
    }

    __attribute__ ((visibility ("default"))) void* eglGetDisplay (void*)
    {
        return &display;
    }

    __attribute__ ((visibility ("default"))) unsigned int eglInitialize (void* queried, std::int32_t*, std::int32_t*)
    {
        // Only a successful initialisation counts as a live display; eglTerminate takes it off
        // again.
        if (queried != &display || ! scenario.initialises)
            return 0;
        ++displaysStarted;
        ++liveObjects;
        return 1;
    }

    __attribute__ ((visibility ("default"))) unsigned int eglTerminate (void*)
    {
        --liveObjects;
        return 1;
    }

    __attribute__ ((visibility ("default"))) const char* eglQueryString (void* queried, std::int32_t name)
    {
        if (name != 0x3055)
            return nullptr;
        // A null display asks for client extensions; any other handle gets the display's.
        return queried == nullptr ? scenario.clientExtensions.c_str() : scenario.displayExtensions.c_str();
    }

    __attribute__ ((visibility ("default"))) unsigned int eglBindAPI (unsigned int api)
    {
        // Exactly one API code is accepted; any other fails.
        return api == 0x30A0 ? 1 : 0;
    }

    __attribute__ ((visibility ("default"))) unsigned int eglChooseConfig (void*, const std::int32_t*, void** configs,
                                                                           std::int32_t size, std::int32_t* count)
    {
        *count = scenario.hasConfig && size > 0 ? 1 : 0;
        if (*count > 0)
            configs[0] = &config;
        return 1;
    }

    __attribute__ ((visibility ("default"))) void* eglCreateContext (void*, void* chosen, void*, const std::int32_t*)
    {
        // Only the config handed out above yields a context.
        if (chosen != &config)
            return nullptr;
        ++liveObjects;
        return &context;
    }

    __attribute__ ((visibility ("default"))) unsigned int eglDestroyContext (void*, void*)
    {
        --liveObjects;
        return 1;
    }

    __attribute__ ((visibility ("default"))) void* eglCreatePbufferSurface (void*, void*, const std::int32_t*)
    {
        ++liveObjects;
        return &surface;
    }

    __attribute__ ((visibility ("default"))) unsigned int eglDestroySurface (void*, void*)
    {
        --liveObjects;
        return 1;
    }

    // Like EGL: a context can be current without a surface only where surfaceless contexts are offered.
    __attribute__ ((visibility ("default"))) unsigned int eglMakeCurrent (void*, void* draw, void*, void* made)
    {
        // Releasing the current context always succeeds.
        if (made == nullptr)
        {
            current = false;
            return 1;
        }
        // With no draw surface, the surfaceless extension must appear somewhere in
        // displayExtensions. With "EGL_KHR_surfaceless_context" listed, a null draw succeeds; with
        // "" it fails.
        if (draw == nullptr && scenario.displayExtensions.find ("EGL_KHR_surfaceless_context") == std::string::npos)
            return 0;
        current = true;
        return 1;
    }

    __attribute__ ((visibility ("default"))) unsigned int eglReleaseThread()
    {
        return 1;
    }
}
