#pragma once

#include <sys/types.h>
#include <vector>

namespace bare
{
// This process's children as the kernel has them: running, stopped, or ended and not yet reaped.
std::vector<pid_t> childProcesses();
} // namespace bare
