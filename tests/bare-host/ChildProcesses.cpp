/*
 * Scans /proc for numeric entries and reads each one's stat line. It keeps the entries whose
 * parent pid is this process, along with their state letter and name.
 */
#include "ChildProcesses.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace bare
{
std::vector<ChildProcess> childProcesses()
{
    std::vector<ChildProcess> children;
    DIR* proc = opendir ("/proc");
    if (proc == nullptr)
        return children;
    const auto self = getpid();
    while (const auto* entry = readdir (proc))
    {
        // atoi gives 0 for non-numeric entries such as self, and the next test skips them.
        const auto pid = static_cast<pid_t> (std::atoi (entry->d_name));
        if (pid <= 0)
            continue;
        const auto path = "/proc/" + std::string (entry->d_name) + "/stat";
        FILE* file = std::fopen (path.c_str(), "r");
        // A process can end between readdir and fopen, and it is then skipped.
        if (file == nullptr)
            continue;
        // The buffer is zero-filled and read one byte short, so the text stays null-terminated for
        // strchr and sscanf.
        char stat[1024] = {};
        const auto length = std::fread (stat, 1, sizeof (stat) - 1, file);
        std::fclose (file);
        // "pid (name) state ppid ...": the name may hold spaces and brackets, so read after the last ')'.
        const char* start = length > 0 ? std::strchr (stat, '(') : nullptr;
        const char* end = length > 0 ? std::strrchr (stat, ')') : nullptr;
        char state = 0;
        int parent = 0;
        if (start != nullptr && end != nullptr && end > start &&
            std::sscanf (end + 1, " %c %d", &state, &parent) == 2 && parent == self)
            children.push_back ({ pid, state, std::string (start + 1, end) });
    }
    closedir (proc);
    return children;
}
} // namespace bare
