/*
 * Turns the environment variable, and the GPU probe when needed, into a WebKit policy, and warns
 * on stderr about an unrecognised value.
 */
#include "AccelerationPolicy.h"

#include "AccelerationChoice.h"
#include "GpuProbe.h"

#include <cstdio>
#include <cstdlib>

namespace kestrune::web::helper
{
WebKitHardwareAccelerationPolicy chooseHardwareAccelerationPolicy (WebKitSettings* freshSettings)
{
    const auto choice = chooseAcceleration (std::getenv (gpuEnvironmentVariable), [] { return probeGpu(); });
    if (choice.unknownValue)
        std::fprintf (stderr, "kestrune-webview-helper: %s is not off, on or auto; ignored\n", gpuEnvironmentVariable);
    // The engine-default path reads the policy back from the settings, so they must still hold
    // WebKit's defaults when passed in.
    return choice.path == AccelerationPath::never ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                                  : webkit_settings_get_hardware_acceleration_policy (freshSettings);
}
} // namespace kestrune::web::helper
