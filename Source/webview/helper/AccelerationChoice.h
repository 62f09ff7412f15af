#pragma once

#include <functional>
#include <string>
#include <string_view>

// Whether the helper lets WebKit draw the page with the GPU. Where GL is only a software renderer,
// WebKit's GL compositing costs several times what its plain software painter does, so the GPU path
// is taken only where EGL reaches real hardware, unless the user says otherwise.
namespace kestrune::web::helper
{
// The variable that overrides the choice: "off" (never use the GPU), "on" (WebKit's own default,
// even on a software renderer) or "auto" (the same as leaving it unset: decided by the probe).
inline constexpr const char* gpuEnvironmentVariable = "KESTRUNE_WEBVIEW_GPU";

// What the probe found out about the GL on this machine.
struct GpuProbeAnswers
{
    bool eglAvailable = false;   // libEGL loaded and its default display initialised
    bool softwareDevice = false; // that display's device carries EGL_MESA_device_software
    std::string glRenderer;      // GL_RENDERER of a context on it; empty when none could be made
};

enum class AccelerationPath
{
    never,         // WebKit's software painter, no GL at all
    engineDefault, // whatever WebKit does by default (GL compositing)
};

struct AccelerationChoice
{
    AccelerationPath path;
    std::string reason;
    bool unknownValue = false; // the variable held something other than off, on or auto
};

// True for the renderer strings of Mesa's software rasterisers (llvmpipe, softpipe, swrast).
bool namesSoftwareRenderer (std::string_view glRenderer);

// The choice for a value of the variable (null when unset); the probe runs only when the value
// leaves the choice to it.
AccelerationChoice chooseAcceleration (const char* environmentValue, const std::function<GpuProbeAnswers()>& probe);
} // namespace kestrune::web::helper
