#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace bare
{
struct ChildProcess
{
    pid_t pid;
    char state; // as /proc has it: R, S, D, T, Z (ended, not yet reaped), ...
    std::string name;
};

// This process's children as the kernel has them: running, stopped, or ended and not yet reaped.
std::vector<ChildProcess> childProcesses();
} // namespace bare
