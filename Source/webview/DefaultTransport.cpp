#include "Transport.h"

namespace kestrune::web
{
// This build has no browser backend: a browser component made without a transport factory shows
// nothing and sends nothing. The platform backend provides the real definition instead of this file.
std::unique_ptr<Transport> createDefaultTransport (const WebBrowserOptions&)
{
    return nullptr;
}
} // namespace kestrune::web
