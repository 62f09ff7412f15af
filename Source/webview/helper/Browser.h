#pragma once

#include "Channel.h"
#include "Uri.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kestrune::web::helper
{
// The page's only trusted origin: everything under it is served by the plug-in's resource provider.
inline constexpr const char* rootOrigin = "juce://juce.backend";

// One web view, its own web context and data folder, and the plug it is shown in once the
// plug-in names the X window to embed into. Commands come from the plug-in through the channel;
// requests, page messages and load events go back through it.
class Browser
{
public:
    struct Settings
    {
        // Empty: nothing is stored on disk (the plug-in refused the folder it was given).
        std::string dataFolder;
        bool consoleToStdout = false;
        bool builtInErrorPage = true;
        std::string userAgent;
    };

    Browser (Channel& channel, const Settings& settings);
    ~Browser();

    Browser (const Browser&) = delete;
    Browser& operator= (const Browser&) = delete;

    void handle (const Command& command);

private:
    void setUserScript (const std::string& script);
    void navigate (const std::string& url);
    void evaluate (std::int64_t id, const std::string& script);
    void queueEvent (std::string eventId, std::string payload);
    void deliverQueuedEvents();
    void answerResource (const Command& command);
    void embed (unsigned long windowId);
    void setVisible (bool shouldBeVisible);
    void resize (int newWidth, int newHeight);
    void applySize();

    bool mayNavigateTo (const char* uri) const;

    static void onSchemeRequest (WebKitURISchemeRequest* request, gpointer self);
    static void onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
    static gboolean onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer self);
    static void onLoadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer self);
    static void onWebProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
    static GtkWidget* onCreate (WebKitWebView*, WebKitNavigationAction*, gpointer);
    static void onPlugDestroyed (GtkWidget* destroyedPlug, gpointer self);
    static gboolean onLoadFailed (WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
    static gboolean onContextMenu (WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);

    Channel& channel;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* contentManager = nullptr;
    WebKitWebView* view = nullptr;
    GtkWidget* plug = nullptr;
    unsigned long plugWindow = 0;
    // Shown only once the plug-in says so: a plug shown at once and hidden by the plug-in's first word
    // would unmap and map again while the embedder is still taking it in.
    bool visible = false;
    int width = 0, height = 0;
    std::string nativeOrigin, nativeUrl;
    std::string userScript;
    std::int64_t nextRequestId = 1;
    std::map<std::int64_t, WebKitURISchemeRequest*> pendingRequests;
    std::vector<std::pair<std::string, std::string>> queuedEvents;
    guint deliverySource = 0;
};
} // namespace kestrune::web::helper
