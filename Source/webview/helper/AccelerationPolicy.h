#pragma once

#include <webkit2/webkit2.h>

namespace kestrune::web::helper
{
// The hardware-acceleration policy for a view with these settings (fresh ones, still at WebKit's
// defaults): "never" unless the GPU is real hardware or KESTRUNE_WEBVIEW_GPU says otherwise, WebKit's
// own default otherwise. Probes EGL only when the variable leaves the choice to the probe.
WebKitHardwareAccelerationPolicy chooseHardwareAccelerationPolicy (WebKitSettings* freshSettings);
} // namespace kestrune::web::helper
