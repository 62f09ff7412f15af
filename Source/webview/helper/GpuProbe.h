#pragma once

#include "AccelerationChoice.h"

namespace kestrune::web::helper
{
// Asks EGL about the default display: whether it initialises, whether its device is Mesa's software
// device, and the renderer of a GL ES context made on it. Where EGL lists only Mesa's software device,
// that alone is the answer. EGL is loaded at run time from
// `eglLibrary`, so a machine without it simply answers "unavailable". Everything the probe creates
// is gone when it returns.
GpuProbeAnswers probeGpu (const char* eglLibrary = "libEGL.so.1");
} // namespace kestrune::web::helper
