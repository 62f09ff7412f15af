// Xlib calls of the test program, kept apart: Xlib's macros clash with other headers.

#include <X11/Xlib.h>

namespace kestrune::web::testing
{
namespace
{
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void prepareXlibForThreads()
{
    XInitThreads();
}

// Without a window manager, harmless X errors (focus changes on unmapped windows, for example)
// would otherwise end the test program.
void ignoreHarmlessXErrors()
{
    XSetErrorHandler (ignoreXError);
}
} // namespace kestrune::web::testing
