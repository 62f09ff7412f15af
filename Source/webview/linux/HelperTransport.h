#pragma once

#include "../Transport.h"
#include "../wire/Frame.h"
#include "ReportPipeWatch.h"

#include <map>
#include <memory>

namespace kestrune::web
{
class HelperProcess;
class HelperView;

// How the Linux browser is set up for one component.
struct HelperTransportSettings
{
    // The browser's data folder (local storage, cache), kept private to the user: see
    // resolveBrowserDataFolder in DataFolder.h for where it really is.
    juce::File userDataFolder;
    // False: a failed load shows an empty page instead of WebKit's own error page.
    bool builtInErrorPage = true;
    // Empty: the helper installed next to the library (or executable) that contains this code.
    juce::File helperExecutable;
    // Empty: the engine's own.
    juce::String userAgent;
    // Page console messages go to the helper's standard output (for debugging).
    bool consoleToStdout = false;
};

// The helper executable's file name, as installed next to the plug-in library.
extern const char* const helperExecutableName;

// The helper shipped next to the module (shared library or executable) this code is linked into.
juce::File findHelperExecutable();

// The real browser on Linux: one helper process (GTK and WebKitGTK) per component, its window
// embedded into the component's view. The helper starts once the view first shows in a window: a
// view that never does (hosts make one and release it unattached to learn whether there is an
// editor) starts none. A helper or web process that dies is reported to the client; reload()
// starts a new helper when the old one is gone.
class HelperTransport final
    : public Transport
    , private juce::AsyncUpdater
{
public:
    explicit HelperTransport (HelperTransportSettings settings);
    ~HelperTransport() override;

    void setClient (Client* newClient) override;
    void setUserScript (const juce::String& script) override;
    void navigate (const juce::String& url) override;
    void reload() override;
    void evaluate (const juce::String& script, std::function<void (const EvaluationResult&)> onResult) override;
    bool emitEvent (const juce::String& eventId, const juce::String& jsonPayload) override;
    juce::Component* getView() override;
    void setPageVisible (bool shouldBeVisible) override;

    // The running helper's process id, or -1 (for tests).
    int getHelperProcessId() const;

    // Whether a helper was ever started: not before the view first shows in a window.
    bool hasStarted() const
    {
        return started;
    }

    // Where the browser keeps its data; empty when it keeps nothing on disk.
    juce::File getDataFolder() const;

    // A browser that is lost this soon after it started (a helper, or a page load in it), this many
    // times in a row, is in a crash loop: it is not started again until the view is shown anew.
    static constexpr int quickDeathMilliseconds = 5000;
    static constexpr int maxQuickDeaths = 3;

private:
    struct Inbox;

    void handleAsyncUpdate() override;
    void launch();
    // False when the frame is too large for the wire; true otherwise, also while no helper runs.
    bool send (const juce::var& body, const void* data = nullptr, std::size_t dataSize = 0);
    void sendSize();
    void handleFrame (const wire::Frame& frame);
    void handleResourceRequest (const juce::var& body);
    void handleHelperEnd();
    void handleWebProcessEnd();
    // Counts a loss of the browser; false once it is a crash loop.
    bool mayRestartAfterLoss();
    void endHelper();
    void retryWhenShownAgain();
    void failPendingEvaluations (const juce::String& error);

    HelperTransportSettings settings;
    Client* client = nullptr;
    std::unique_ptr<HelperView> view;
    // Kept for the transport's life: helpers coming and going never add or remove a descriptor.
    juce::SharedResourcePointer<ReportPipeWatch> reportWatch;
    std::unique_ptr<HelperProcess> process;
    std::shared_ptr<Inbox> inbox;
    juce::String userScript, currentUrl;
    bool pageVisible = true, pageSeen = false, started = false;
    juce::int64 nextEvaluationId = 1;
    std::map<juce::int64, std::function<void (const EvaluationResult&)>> pendingEvaluations;
    juce::File dataFolderInUse;
    juce::uint32 startTime = 0;
    int quickDeaths = 0;
};
} // namespace kestrune::web
