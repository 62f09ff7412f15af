/*
 * Checks how the acceleration path is chosen and how the GPU probe reads EGL. The first test feeds
 * chooseAcceleration a variable value and a probe callback that counts its calls, so each case
 * shows which path is chosen and whether the probe ran. The second test opens the EGL library
 * named by KESTRUNE_FAKE_EGL and sets its answers for each case through its exported functions. It
 * then runs probeGpu on that same path and checks the answers, whether a display was started, and
 * that no EGL objects remain. The last test gives probeGpu a library that does not exist.
 */
#include "helper/AccelerationChoice.h"
#include "helper/GpuProbe.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using kestrune::web::helper::AccelerationPath;
using kestrune::web::helper::chooseAcceleration;
using kestrune::web::helper::GpuProbeAnswers;
using kestrune::web::helper::probeGpu;

namespace
{
// Fields are eglAvailable, softwareDevice and glRenderer, in that order; with no EGL the choice
// must be never.
const GpuProbeAnswers noEgl { false, false, "" };
const GpuProbeAnswers mesaSoftwareDevice { true, true, "" };
// Only the renderer name shows software rendering here, since softwareDevice is false, so the
// choice has to recognise the name itself.
const GpuProbeAnswers llvmpipe { true, false, "llvmpipe (LLVM 15.0.6, 256 bits)" };
// A hardware renderer with no software flag, which leads to engineDefault whenever the probe
// decides.
const GpuProbeAnswers radeon { true, false, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)" };
} // namespace

TEST (AccelerationChoice, FollowsTheProbeUnlessTheVariableOverridesIt)
{
    struct Case
    {
        // nullptr stands for an unset variable, which the table treats the same as "" and "auto".
        const char* variable;
        GpuProbeAnswers answers;
        AccelerationPath expected;
        // Whether the probe callback must run exactly once; when false it must not run at all.
        bool probes;
        // Expected value of choice.unknownValue, set only for values outside unset, "", auto, on
        // and off.
        bool unknownValue;
    };
    // The rows show that values match without regard to case ("AUTO", "Off", "ON") but are not
    // trimmed (" off" is unknown). An unknown value falls back to the probe. With EGL present, an
    // empty renderer still gives never, and so does a hardware-looking renderer when
    // softwareDevice is true.
    const Case cases[] = {
        // unset: the probe decides
        { nullptr, noEgl, AccelerationPath::never, true, false },
        { nullptr, mesaSoftwareDevice, AccelerationPath::never, true, false },
        { nullptr, { true, true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" }, AccelerationPath::never, true, false },
        { nullptr, llvmpipe, AccelerationPath::never, true, false },
        { nullptr, { true, false, "softpipe" }, AccelerationPath::never, true, false },
        { nullptr, { true, false, "Mesa DRI swrast" }, AccelerationPath::never, true, false },
        { nullptr, { true, false, "LLVMPIPE" }, AccelerationPath::never, true, false },
        { nullptr, { true, false, "" }, AccelerationPath::never, true, false },
        { nullptr, radeon, AccelerationPath::engineDefault, true, false },
        { nullptr, { true, false, "NVIDIA GeForce RTX 3060/PCIe/SSE2" }, AccelerationPath::engineDefault, true, false },
        { nullptr,
          { true, false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" },
          AccelerationPath::engineDefault,
          true,
          false },
        // empty or "auto": the same as unset
        { "", radeon, AccelerationPath::engineDefault, true, false },
        { "auto", radeon, AccelerationPath::engineDefault, true, false },
        { "AUTO", llvmpipe, AccelerationPath::never, true, false },
        // "off" and "on" win either way, without touching EGL
        { "off", radeon, AccelerationPath::never, false, false },
        { "Off", radeon, AccelerationPath::never, false, false },
        { "on", mesaSoftwareDevice, AccelerationPath::engineDefault, false, false },
        { "ON", noEgl, AccelerationPath::engineDefault, false, false },
        // anything else is ignored (and reported)
        { "yes", radeon, AccelerationPath::engineDefault, true, true },
        { "1", llvmpipe, AccelerationPath::never, true, true },
        { " off", radeon, AccelerationPath::engineDefault, true, true },
        { "never", radeon, AccelerationPath::engineDefault, true, true },
    };

    for (const auto& c : cases)
    {
        // Labels any failure with the variable (or "unset") and the renderer, so a failing row can
        // be found in the table.
        SCOPED_TRACE (std::string ("variable ") +
                      (c.variable != nullptr ? "\"" + std::string (c.variable) + "\"" : "unset") + ", renderer \"" +
                      c.answers.glRenderer + "\"");
        // Counting calls proves that "on" and "off" never call the probe and that other values
        // call it only once.
        int probes = 0;
        const auto choice = chooseAcceleration (c.variable,
                                                [&]
                                                {
                                                    ++probes;
                                                    return c.answers;
                                                });
        EXPECT_EQ (choice.path, c.expected);
        EXPECT_EQ (probes, c.probes ? 1 : 0);
        EXPECT_EQ (choice.unknownValue, c.unknownValue);
        // Every outcome, whether forced or probed, has to give a non-empty reason.
        EXPECT_FALSE (choice.reason.empty());
    }
}

// The probe's conversation with EGL, against a stand-in library configured per case. Where EGL lists only
// Mesa's software device, or the display's device is that one, no context is made.
TEST (GpuProbe, AnswersWhatEglReportsAndLeavesNothingBehind)
{
    // probeGpu gets the same path later, so the answers configured through this handle are the
    // ones the probe sees. RTLD_LOCAL keeps this library's symbols out of the global namespace.
    auto* fake = dlopen (KESTRUNE_FAKE_EGL, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (fake, nullptr) << dlerror();
    // Parameters, in order: whether the display initialises, whether a GL ES 2 config exists,
    // client, display and device extension lists, the renderer string, and the listed devices.
    const auto configure =
        reinterpret_cast<void (*) (bool, bool, const char*, const char*, const char*, const char*, const char*)> (
            dlsym (fake, "fakeEglConfigure"));
    // Number of display, context and surface objects, or current contexts, still alive; it must
    // return to 0 after each probe.
    const auto liveObjects = reinterpret_cast<int (*)()> (dlsym (fake, "fakeEglLiveObjects"));
    const auto displaysStarted = reinterpret_cast<int (*)()> (dlsym (fake, "fakeEglDisplaysStarted"));
    ASSERT_NE (configure, nullptr);
    ASSERT_NE (liveObjects, nullptr);
    ASSERT_NE (displaysStarted, nullptr);

    // Client extensions that allow querying a display's device but not listing devices.
    const auto* deviceQuery = "EGL_EXT_platform_base EGL_EXT_device_query EGL_KHR_platform_x11";
    // Client extensions that allow listing devices, as used in the enumeration cases.
    const auto* deviceBase = "EGL_EXT_device_base EGL_EXT_platform_base";
    const auto* surfaceless = "EGL_KHR_create_context EGL_KHR_surfaceless_context";
    const auto* software = "EGL_MESA_device_software";
    // Device extensions of a DRM-backed device, which is not Mesa's software device.
    const auto* gpu = "EGL_EXT_device_drm EGL_EXT_device_drm_render_node";
    struct Case
    {
        const char* name;
        bool initialises, hasConfig;
        // listedDevices holds each listed device's extension string, separated by '|'; an empty
        // string means nothing is listed.
        const char *clientExtensions, *displayExtensions, *deviceExtensions, *renderer, *listedDevices;
        GpuProbeAnswers expected;
        // Whether the probe is expected to have started at least one display in this case.
        bool startsDisplay;
    };
    // From the rows: devices are listed only with EGL_EXT_device_base. Without
    // EGL_EXT_device_query the display's device is not checked, so "llvmpipe" comes back with
    // softwareDevice false. Extension names must match whole words, so
    // "EGL_MESA_device_software_x" does not count. A missing GL ES 2 config leaves EGL available
    // but the renderer empty.
    const Case cases[] = {
        { "display does not initialise",
          false,
          true,
          deviceQuery,
          surfaceless,
          "",
          "x",
          "",
          { false, false, "" },
          false },
        { "only Mesa's software device listed",
          true,
          true,
          deviceBase,
          surfaceless,
          software,
          "llvmpipe",
          software,
          { true, true, "" },
          false },
        { "a GPU listed beside it, display on the GPU",
          true,
          true,
          deviceBase,
          surfaceless,
          gpu,
          "AMD Radeon RX 6600",
          "EGL_MESA_device_software|EGL_EXT_device_drm",
          { true, false, "AMD Radeon RX 6600" },
          true },
        { "a GPU listed beside it, display in software",
          true,
          true,
          deviceBase,
          surfaceless,
          "EGL_EXT_device_drm EGL_MESA_device_software",
          "llvmpipe (LLVM 15.0.6, 256 bits)",
          "EGL_MESA_device_software|EGL_EXT_device_drm",
          { true, true, "" },
          true },
        { "no devices listed: the display is asked",
          true,
          true,
          deviceBase,
          surfaceless,
          gpu,
          "AMD Radeon",
          "",
          { true, false, "AMD Radeon" },
          true },
        { "devices not listed without enumeration",
          true,
          true,
          deviceQuery,
          surfaceless,
          gpu,
          "AMD Radeon",
          software,
          { true, false, "AMD Radeon" },
          true },
        { "only a longer extension name",
          true,
          true,
          deviceQuery,
          surfaceless,
          "EGL_MESA_device_software_x",
          "AMD Radeon",
          "",
          { true, false, "AMD Radeon" },
          true },
        { "no device query: the device is not asked",
          true,
          true,
          "EGL_EXT_platform_base",
          surfaceless,
          software,
          "llvmpipe",
          "",
          { true, false, "llvmpipe" },
          true },
        { "no surfaceless contexts: a pixel buffer",
          true,
          true,
          deviceQuery,
          "EGL_KHR_create_context",
          "",
          "NVIDIA GeForce RTX 3060/PCIe/SSE2",
          "",
          { true, false, "NVIDIA GeForce RTX 3060/PCIe/SSE2" },
          true },
        { "no GL ES 2 configuration",
          true,
          false,
          deviceQuery,
          surfaceless,
          "",
          "AMD Radeon",
          "",
          { true, false, "" },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The library is reconfigured before each probe, so each row stands on its own settings.
        configure (c.initialises, c.hasConfig, c.clientExtensions, c.displayExtensions, c.deviceExtensions, c.renderer,
                   c.listedDevices);
        const auto answers = probeGpu (KESTRUNE_FAKE_EGL);
        EXPECT_EQ (answers.eglAvailable, c.expected.eglAvailable);
        EXPECT_EQ (answers.softwareDevice, c.expected.softwareDevice);
        EXPECT_EQ (answers.glRenderer, c.expected.glRenderer);
        EXPECT_EQ (displaysStarted() > 0, c.startsDisplay);
        // The probe must release everything it created, even on early exits such as a failed
        // initialise or a missing config.
        EXPECT_EQ (liveObjects(), 0) << "display, context, surface or current context left behind";
    }
}

TEST (GpuProbe, MissingEglLibraryMeansUnavailable)
{
    // A library that cannot be loaded must be reported as unavailable rather than failing.
    const auto answers = probeGpu ("libkestrune-no-such-egl.so.1");
    EXPECT_FALSE (answers.eglAvailable);
    // With the variable unset, no EGL must lead to never, linking the probe's result to the
    // choice.
    EXPECT_EQ (chooseAcceleration (nullptr, [&] { return answers; }).path, AccelerationPath::never);
}
