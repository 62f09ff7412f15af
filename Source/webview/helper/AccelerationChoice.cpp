/*
 * Decides whether the helper's web view may use the GPU. The environment value off or on settles
 * it at once; any other value runs the probe, whose answers are checked in order, and the first
 * sign of no hardware GL picks the software path.
 */
#include "AccelerationChoice.h"

#include <algorithm>
#include <cctype>

namespace kestrune::web::helper
{
namespace
{
std::string lowerCase (std::string_view text)
{
    std::string lowered (text);
    std::transform (lowered.begin(), lowered.end(), lowered.begin(),
                    [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return lowered;
}

AccelerationChoice fromProbe (const GpuProbeAnswers& answers)
{
    if (! answers.eglAvailable)
        return { AccelerationPath::never, "EGL is unavailable" };
    if (answers.softwareDevice)
        return { AccelerationPath::never, "the EGL device is a software renderer" };
    if (answers.glRenderer.empty())
        return { AccelerationPath::never, "no GL context could be made" };
    if (namesSoftwareRenderer (answers.glRenderer))
        return { AccelerationPath::never, "the GL renderer is " + answers.glRenderer };
    return { AccelerationPath::engineDefault, "the GL renderer is " + answers.glRenderer };
}
} // namespace

bool namesSoftwareRenderer (std::string_view glRenderer)
{
    const auto lowered = lowerCase (glRenderer);
    return lowered.find ("llvmpipe") != std::string::npos || lowered.find ("softpipe") != std::string::npos ||
           lowered.find ("swrast") != std::string::npos;
}

AccelerationChoice chooseAcceleration (const char* environmentValue, const std::function<GpuProbeAnswers()>& probe)
{
    // Compared without regard to case, so OFF and Off both count as off; an unset variable reads
    // as empty.
    const auto value = lowerCase (environmentValue != nullptr ? environmentValue : "");
    if (value == "off")
        return { AccelerationPath::never, std::string (gpuEnvironmentVariable) + "=off" };
    if (value == "on")
        return { AccelerationPath::engineDefault, std::string (gpuEnvironmentVariable) + "=on" };

    auto choice = fromProbe (probe());
    // An unset, empty or auto value is expected. Any other value, such as yes, still gets the
    // probe's choice but is flagged.
    choice.unknownValue = ! value.empty() && value != "auto";
    return choice;
}
} // namespace kestrune::web::helper
