// A stand-in for the browser helper in the process tests: it reports the descriptors it was given,
// then answers every frame on descriptor 3 with the same frame on descriptor 4. "--hold" makes it
// stop reading and never quit, like a helper that hangs.

#include "wire/Frame.h"

#include <cstring>
#include <dirent.h>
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
} // namespace

int main (int argc, char** argv)
{
    const bool hold = argc > 1 && std::strcmp (argv[1], "--hold") == 0;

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
            return 0; // end of the command stream: quit
        decoder.feed (buffer.data(), static_cast<std::size_t> (count));
        while (auto frame = decoder.next())
        {
            if (frame->json == R"({"cmd":"quit"})")
                return 0;
            out.clear();
            kestrune::web::wire::appendFrame (out, frame->json, frame->data.data(), frame->data.size());
            writeAll (out);
        }
    }
}
