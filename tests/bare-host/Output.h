#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace bare
{
// One whole line on standard output, flushed at once: the driver reads answers and events line by
// line, and the plug-in may call back from threads of its own.
[[gnu::format (printf, 1, 2)]] inline void printLine (const char* format, ...)
{
    static std::mutex lock;
    const std::lock_guard<std::mutex> guard (lock);
    va_list arguments;
    va_start (arguments, format);
    std::vfprintf (stdout, format, arguments);
    va_end (arguments);
    std::fputc ('\n', stdout);
    std::fflush (stdout);
}
} // namespace bare
