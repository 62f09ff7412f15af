// A stand-in for the browser helper in the process tests: it reports the descriptors it was given,
// then answers every frame on descriptor 3 with the same frame on descriptor 4. "--hold" makes it
// stop reading and never quit, like a helper that hangs. "--linger PATH" makes it take its time to
// quit, as a browser writing its storage does: once told to, it waits until PATH exists, then
// writes PATH.written and ends.

#include "wire/Frame.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{
void writeAll (const std::vector<std::uint8_t>& bytes)
{
    for (std::size_t written = 0; written < bytes.size();)
    {
        const auto count = write (4, bytes.data() + written, bytes.size() - written);
        if (count <= 0)
            _exit (1);
        written += static_cast<std::size_t> (count);
    }
}

int quit (const char* lingerPath)
{
    if (lingerPath == nullptr)
        return 0;
    while (access (lingerPath, F_OK) != 0)
        usleep (5000);
    const auto written = std::string (lingerPath) + ".written";
    const int fd = open (written.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    return fd >= 0 && close (fd) == 0 ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    const bool hold = argc > 1 && std::strcmp (argv[1], "--hold") == 0;
    const char* lingerPath = argc > 2 && std::strcmp (argv[1], "--linger") == 0 ? argv[2] : nullptr;

    std::string descriptors = "{\"cmd\":\"fds\",\"fds\":[";
    if (auto* directory = opendir ("/proc/self/fd"))
    {
        const int listingFd = dirfd (directory);
        bool first = true;
        while (auto* entry = readdir (directory))
        {
            if (entry->d_name[0] == '.' || std::atoi (entry->d_name) == listingFd)
                continue;
            descriptors += (first ? "" : ",") + std::string (entry->d_name);
            first = false;
        }
        closedir (directory);
    }
    descriptors += "]}";

    std::vector<std::uint8_t> out;
    kestrune::web::wire::appendFrame (out, descriptors);
    writeAll (out);

    if (hold)
        for (;;)
            pause();

    kestrune::web::wire::FrameDecoder decoder;
    std::vector<std::uint8_t> buffer (1 << 16);
    for (;;)
    {
        const auto count = read (3, buffer.data(), buffer.size());
        if (count <= 0)
            return quit (lingerPath); // end of the command stream
        decoder.feed (buffer.data(), static_cast<std::size_t> (count));
        while (auto frame = decoder.next())
        {
            if (frame->json == R"({"cmd":"quit"})")
                return quit (lingerPath);
            out.clear();
            kestrune::web::wire::appendFrame (out, frame->json, frame->data.data(), frame->data.size());
            writeAll (out);
        }
    }
}
