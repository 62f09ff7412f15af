#pragma once

#include <atomic>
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

inline std::atomic<bool>& runFailedFlag()
{
    static std::atomic<bool> failed { false };
    return failed;
}

// Something the plug-in did that a host could not survive: a "note: " line at once, and the run
// ends with a failing status.
[[gnu::format (printf, 1, 2)]] inline void printNote (const char* format, ...)
{
    char text[512];
    va_list arguments;
    va_start (arguments, format);
    std::vsnprintf (text, sizeof (text), format, arguments);
    va_end (arguments);
    runFailedFlag() = true;
    printLine ("note: %s", text);
}

inline bool runFailed()
{
    return runFailedFlag();
}
} // namespace bare
