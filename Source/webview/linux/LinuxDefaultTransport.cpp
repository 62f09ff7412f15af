#include "HelperTransport.h"
#include "WebBrowserOptions.h"

namespace kestrune::web
{
std::unique_ptr<Transport> createDefaultTransport (const WebBrowserOptions& options)
{
    // Without an X display there is nothing to embed into: the component stays empty.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return nullptr;

    const auto& windowsOptions = options.getWinWebView2BackendOptions();
    HelperTransportSettings settings;
    settings.userDataFolder = windowsOptions.getUserDataFolder();
    settings.builtInErrorPage = ! windowsOptions.getIsBuiltInErrorPageDisabled();
    settings.userAgent = options.getUserAgent();
    return std::make_unique<HelperTransport> (std::move (settings));
}
} // namespace kestrune::web
