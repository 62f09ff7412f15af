#include "HelperProcess.h"

#include "ChildReaper.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace kestrune::web
{
namespace
{
constexpr int childCommandFd = 3;
constexpr int childReportFd = 4;

void closeFd (int& fd)
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}

// Runs in the forked child before exec: only async-signal-safe calls from here on.
[[noreturn]] void execChild (const char* path, char* const* argv, int commandEnd, int reportEnd, int openMax)
{
    sigset_t none;
    sigemptyset (&none);
    sigprocmask (SIG_SETMASK, &none, nullptr);

    // Handlers are reset by exec, but ignored signals stay ignored: give the child the defaults.
    struct sigaction defaultAction = {};
    defaultAction.sa_handler = SIG_DFL;
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
        if (signalNumber != SIGKILL && signalNumber != SIGSTOP)
            sigaction (signalNumber, &defaultAction, nullptr);

    // Both ends were placed above the fixed descriptors, so these copies cannot overwrite each other.
    if (dup2 (commandEnd, childCommandFd) < 0 || dup2 (reportEnd, childReportFd) < 0)
        _exit (127);

    if (const int devNull = open ("/dev/null", O_RDONLY | O_CLOEXEC); devNull >= 0)
        dup2 (devNull, STDIN_FILENO);

    // Whatever else the host left open (even without close-on-exec) must not reach the child.
    if (syscall (SYS_close_range, 5u, ~0u, CLOSE_RANGE_CLOEXEC) != 0)
        for (int fd = 5; fd < openMax; ++fd)
            fcntl (fd, F_SETFD, FD_CLOEXEC);

    execv (path, argv);
    _exit (127);
}

// Writes without letting a closed pipe raise SIGPIPE in the host.
ssize_t writeWithoutSigpipe (int fd, const void* data, std::size_t size)
{
    sigset_t pipeSignal, previous;
    sigemptyset (&pipeSignal);
    sigaddset (&pipeSignal, SIGPIPE);

    sigset_t pending;
    sigpending (&pending);
    const bool alreadyPending = sigismember (&pending, SIGPIPE) == 1;

    pthread_sigmask (SIG_BLOCK, &pipeSignal, &previous);
    const auto written = ::write (fd, data, size);
    const auto writeError = errno;

    if (written < 0 && writeError == EPIPE && ! alreadyPending)
    {
        const timespec noWait = {};
        while (sigtimedwait (&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR)
        {
        }
    }

    pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    errno = writeError;
    return written;
}
} // namespace

std::unique_ptr<HelperProcess> HelperProcess::start (const std::string& executable,
                                                     const std::vector<std::string>& arguments, FrameHandler onFrame,
                                                     EndHandler onEnd)
{
    int commandPipe[2], reportPipe[2];
    if (pipe2 (commandPipe, O_CLOEXEC) != 0)
        return nullptr;
    if (pipe2 (reportPipe, O_CLOEXEC) != 0)
    {
        ::close (commandPipe[0]), ::close (commandPipe[1]);
        return nullptr;
    }

    // The child's ends, moved above the fixed descriptors it expects them on.
    int commandEnd = fcntl (commandPipe[0], F_DUPFD_CLOEXEC, 10);
    int reportEnd = fcntl (reportPipe[1], F_DUPFD_CLOEXEC, 10);
    ::close (commandPipe[0]);
    ::close (reportPipe[1]);

    std::unique_ptr<HelperProcess> process (new HelperProcess());
    process->commandFd = commandPipe[1];
    process->reportFd = reportPipe[0];
    process->onFrame = std::move (onFrame);
    process->onEnd = std::move (onEnd);

    // Non-blocking before the watch can ever call the reader.
    for (const int fd : { process->commandFd, process->reportFd })
        fcntl (fd, F_SETFL, fcntl (fd, F_GETFL) | O_NONBLOCK);

    auto* raw = process.get();
    process->reading = process->reportWatch->watch (process->reportFd, [raw] { raw->readReports(); });
    if (! process->reading)
    {
        closeFd (commandEnd);
        closeFd (reportEnd);
        return nullptr; // the destructor closes the parent's ends
    }

    std::vector<std::string> argumentCopies;
    argumentCopies.push_back (executable);
    argumentCopies.insert (argumentCopies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : argumentCopies)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    const auto openMax = static_cast<int> (std::min (sysconf (_SC_OPEN_MAX), 65536L));

    if (commandEnd >= 0 && reportEnd >= 0)
    {
        process->pid = fork();
        if (process->pid == 0)
            execChild (executable.c_str(), argv.data(), commandEnd, reportEnd, openMax);
    }

    closeFd (commandEnd);
    closeFd (reportEnd);

    if (process->pid < 0)
        return nullptr; // the destructor closes the parent's ends

    return process;
}

HelperProcess::~HelperProcess()
{
    stopTimer();
    stopReading();

    if (pid > 0)
    {
        if (! broken)
        {
            std::vector<std::uint8_t> quit;
            wire::appendFrame (quit, R"({"cmd":"quit"})");
            writeWithoutSigpipe (commandFd, quit.data(), quit.size());
        }
        // The end of the command stream is a quit too, for a helper that missed the frame.
        closeFd (commandFd);
        // A helper asked to quit is gone within milliseconds; one that is not is stuck and is killed.
        // Either way nobody waits for it here.
        ChildReaper::adopt (pid, graceMilliseconds);
    }

    closeFd (commandFd);
    closeFd (reportFd);
}

bool HelperProcess::send (std::string_view json, const void* data, std::size_t dataSize)
{
    if (broken)
        return false;

    if (! wire::appendFrame (outbox, json, data, dataSize))
        return true; // an oversized frame is dropped; the stream stays intact

    return flush();
}

bool HelperProcess::flush()
{
    while (outboxStart < outbox.size())
    {
        const auto written = writeWithoutSigpipe (commandFd, outbox.data() + outboxStart, outbox.size() - outboxStart);
        if (written > 0)
        {
            outboxStart += static_cast<std::size_t> (written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;

        broken = true;
        break;
    }

    if (outboxStart == outbox.size())
    {
        outbox.clear();
        outboxStart = 0;
        stopTimer();
    }
    else if (! broken && outbox.size() - outboxStart > maxPendingBytes)
    {
        // The child stopped reading: end it; its end is reported when its report pipe closes.
        broken = true;
        kill (pid, SIGKILL);
    }
    else if (! broken)
    {
        startTimer (5);
    }

    if (broken)
    {
        outbox.clear();
        outboxStart = 0;
        stopTimer();
    }

    return ! broken;
}

void HelperProcess::timerCallback()
{
    flush();
}

void HelperProcess::readReports()
{
    while (reading)
    {
        const auto count = ::read (reportFd, readBuffer.data(), readBuffer.size());
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;

        if (count > 0)
        {
            decoder.feed (readBuffer.data(), static_cast<std::size_t> (count));
            while (auto frame = decoder.next())
                onFrame (std::move (*frame));
            if (! decoder.failed())
                continue;
        }

        // End of the stream, a read error, or a stream that cannot be trusted any more.
        stopReading();
        onEnd();
        return;
    }
}

void HelperProcess::stopReading()
{
    if (! reading)
        return;

    reading = false;
    reportWatch->unwatch (reportFd);
}
} // namespace kestrune::web
