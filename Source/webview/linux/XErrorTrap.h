#pragma once

namespace kestrune::web
{
// Keeps the X errors raised by requests of the framework's own X connection away from the host
// while it exists. Hosts that keep Xlib's default handling end the process on any X error, even
// one on a window another process destroyed a moment ago; the helper's embedded window is such a
// window. The handler is process-wide, so a trap is made on the message thread around a few
// requests only: on destruction it waits for the server's answers (XSync) and puts the previous
// handler back. Errors of other connections still reach the previous handler. Traps may nest.
// Without an X display it does nothing.
class XErrorTrap
{
public:
    XErrorTrap();
    ~XErrorTrap();

    XErrorTrap (const XErrorTrap&) = delete;
    XErrorTrap& operator= (const XErrorTrap&) = delete;

    // The errors caught by this trap so far, after waiting for the server's answers.
    int errorsCaught();

private:
    void* display = nullptr;
    int firstError = 0;
};
} // namespace kestrune::web
