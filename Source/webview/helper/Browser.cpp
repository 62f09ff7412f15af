#include "Browser.h"
#include "AccelerationPolicy.h"

#include <gtk/gtkx.h>

#include <cstring>

namespace kestrune::web::helper
{
namespace
{
constexpr const char* messageHandlerName = "__juce__";

// Sent with every answer of the juce scheme: the page may load and connect to its own origin only
// (data: and blob: addresses never leave the process). Fetch, XHR, WebSockets, EventSource,
// beacons, images, fonts, media, frames, workers (which get this policy with their own script) and
// form submissions to any other address are refused by the engine.
constexpr const char* contentSecurityPolicy =
    "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; form-action 'self'; base-uri 'self'";

// A path this long is no file of the provider's.
constexpr std::size_t maxResourcePathSize = 64u << 10;

// An error text of a failed script is cut to this length.
constexpr std::size_t maxEvaluationErrorSize = 4096;

// The plug-in's user script normally gives the page its way to post messages; this one runs after
// it and fills the gap only if that script did not.
constexpr const char* bridgeScript = R"js((function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.__juce__;
  if (! handler) return;
  if (typeof window.__JUCE__ !== "object" || window.__JUCE__ === null) window.__JUCE__ = {};
  if (typeof window.__JUCE__.postMessage === "function") return;
  window.__JUCE__.postMessage = function (message) {
    handler.postMessage (typeof message === "string" ? message : JSON.stringify (message));
  };
})();)js";

// Native GTK scrollbars keep the renderer repainting while idle; scrollbars drawn by the engine
// itself do not.
constexpr const char* scrollbarStyle = "::-webkit-scrollbar { width: 8px; height: 8px; background: transparent; }"
                                       "::-webkit-scrollbar-thumb { background: rgba(128, 128, 128, 0.45);"
                                       " border-radius: 4px; }"
                                       "::-webkit-scrollbar-corner { background: transparent; }";

// Event delivery: the events that arrived together go to the page in one evaluation (the page
// renders once for all of them), as one JSON array of [id, payload text] pairs written into the
// script as a JSON string literal: data, never code. A plain evaluation costs the engine much less
// per call than an asynchronous function call with arguments.
constexpr const char* deliveryScriptStart =
    "(function (events) {"
    "  const backend = window.__JUCE__ && window.__JUCE__.backend;"
    "  if (! backend || typeof backend.dispatchNativeEvent !== 'function') return;"
    "  for (const [eventId, payload] of JSON.parse (events))"
    "    backend.dispatchNativeEvent (eventId, payload);"
    "}) (";
constexpr const char* deliveryScriptEnd = ");";

struct Evaluation
{
    Channel* channel;
    std::int64_t id;
};

std::string idJson (std::int64_t id)
{
    return std::to_string (id);
}

std::string reportEvaluation (std::int64_t id, GObject* source, GAsyncResult* result, std::string& resultJson)
{
    GError* error = nullptr;
    auto* value = webkit_web_view_evaluate_javascript_finish (WEBKIT_WEB_VIEW (source), result, &error);

    std::string body = "{\"cmd\":\"evaluated\",\"id\":" + idJson (id);
    const auto fail = [&body] (std::string_view message)
    { body += ",\"error\":" + wire::quoteJson (message.substr (0, maxEvaluationErrorSize)); };

    if (value == nullptr)
    {
        fail (error != nullptr ? error->message : "evaluation failed");
        g_clear_error (&error);
    }
    else
    {
        auto* context = jsc_value_get_context (value);
        if (auto* json = jsc_value_to_json (value, 0))
        {
            resultJson = json;
            g_free (json);
        }
        else if (auto* exception = jsc_context_get_exception (context))
        {
            // Not undefined, but a value JSON cannot write (too deep, cyclic, a BigInt).
            fail (jsc_exception_get_message (exception));
            jsc_context_clear_exception (context);
        }
        g_object_unref (value);

        // The plug-in would refuse it: say so instead of sending it.
        if (resultJson.size() > wire::maxPageMessageSize)
        {
            resultJson.clear();
            fail ("The result is too large to send to the plug-in.");
        }
    }
    body += "}";
    return body;
}

void finishWithStatus (WebKitURISchemeRequest* request, int status, const char* mimeType, GBytes* bytes)
{
    auto* stream = g_memory_input_stream_new_from_bytes (bytes);
    auto* response = webkit_uri_scheme_response_new (stream, static_cast<gint64> (g_bytes_get_size (bytes)));
    webkit_uri_scheme_response_set_status (response, static_cast<guint> (status), status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type (response, mimeType);
    auto* headers = soup_message_headers_new (SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append (headers, "Content-Security-Policy", contentSecurityPolicy);
    webkit_uri_scheme_response_set_http_headers (response, headers); // takes the headers over
    webkit_uri_scheme_request_finish_with_response (request, response);
    g_object_unref (response);
    g_object_unref (stream);
}

void finishNotFound (WebKitURISchemeRequest* request)
{
    auto* empty = g_bytes_new (nullptr, 0);
    finishWithStatus (request, 404, "text/plain", empty);
    g_bytes_unref (empty);
}
} // namespace

Browser::Browser (Channel& channelToUse, const Settings& settings)
    : channel (channelToUse)
{
    WebKitWebsiteDataManager* dataManager = nullptr;
    if (settings.dataFolder.empty())
    {
        dataManager = webkit_website_data_manager_new_ephemeral();
    }
    else
    {
        auto* cacheFolder = g_build_filename (settings.dataFolder.c_str(), "cache", nullptr);
        dataManager = webkit_website_data_manager_new ("base-data-directory", settings.dataFolder.c_str(),
                                                       "base-cache-directory", cacheFolder, nullptr);
        g_free (cacheFolder);
    }

    context = webkit_web_context_new_with_website_data_manager (dataManager);
    g_object_unref (dataManager);
    webkit_web_context_set_cache_model (context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme (context, "juce", onSchemeRequest, this, nullptr);

    auto* security = webkit_web_context_get_security_manager (context);
    webkit_security_manager_register_uri_scheme_as_secure (security, "juce");
    webkit_security_manager_register_uri_scheme_as_cors_enabled (security, "juce");

    contentManager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler (contentManager, messageHandlerName);
    g_signal_connect (contentManager, "script-message-received::__juce__", G_CALLBACK (onScriptMessage), this);
    setUserScript ({});

    auto* viewSettings = webkit_settings_new();
    webkit_settings_set_hardware_acceleration_policy (viewSettings, chooseHardwareAccelerationPolicy (viewSettings));
    webkit_settings_set_enable_developer_extras (viewSettings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically (viewSettings, FALSE);
    webkit_settings_set_enable_smooth_scrolling (viewSettings, FALSE);
    webkit_settings_set_enable_page_cache (viewSettings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout (viewSettings, settings.consoleToStdout);
    if (! settings.userAgent.empty())
        webkit_settings_set_user_agent (viewSettings, settings.userAgent.c_str());

    view = WEBKIT_WEB_VIEW (g_object_new (WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                          contentManager, "settings", viewSettings, nullptr));
    g_object_unref (viewSettings);
    g_object_ref_sink (view);

    g_signal_connect (view, "decide-policy", G_CALLBACK (onDecidePolicy), this);
    g_signal_connect (view, "load-changed", G_CALLBACK (onLoadChanged), this);
    g_signal_connect (view, "web-process-terminated", G_CALLBACK (onWebProcessTerminated), this);
    g_signal_connect (view, "create", G_CALLBACK (onCreate), this);
    g_signal_connect (view, "context-menu", G_CALLBACK (onContextMenu), this);
    if (! settings.builtInErrorPage)
        g_signal_connect (view, "load-failed", G_CALLBACK (onLoadFailed), this);
}

Browser::~Browser()
{
    if (deliverySource != 0)
        g_source_remove (deliverySource);

    for (auto& [id, request] : pendingRequests)
    {
        finishNotFound (request);
        g_object_unref (request);
    }
    pendingRequests.clear();

    g_signal_handlers_disconnect_by_data (view, this);
    g_signal_handlers_disconnect_by_data (contentManager, this);

    if (plug != nullptr)
        gtk_widget_destroy (plug);
    gtk_widget_destroy (GTK_WIDGET (view));

    g_object_unref (view);
    g_object_unref (contentManager);
    g_object_unref (context);
}

void Browser::handle (const Command& command)
{
    const auto name = command.name();

    if (name == "emit")
    {
        queueEvent (command.getString ("eventId"), command.getString ("payload"));
        return;
    }

    // Everything else keeps its place after the events that came before it.
    deliverQueuedEvents();

    if (name == "resource")
        answerResource (command);
    else if (name == "evaluate")
        evaluate (static_cast<std::int64_t> (command.getNumber ("id")), command.getString ("script"));
    else if (name == "navigate")
        navigate (command.getString ("url"));
    else if (name == "reload")
        webkit_web_view_reload (view);
    else if (name == "userScript")
        setUserScript (command.getString ("script"));
    else if (name == "embed")
        embed (static_cast<unsigned long> (command.getNumber ("window")));
    else if (name == "visible")
        setVisible (command.getBool ("visible"));
    else if (name == "resize")
        resize (static_cast<int> (command.getNumber ("w")), static_cast<int> (command.getNumber ("h")));
}

void Browser::setUserScript (const std::string& script)
{
    userScript = script;
    webkit_user_content_manager_remove_all_scripts (contentManager);
    webkit_user_content_manager_remove_all_style_sheets (contentManager);

    for (const auto* source : { userScript.c_str(), bridgeScript })
    {
        if (*source == '\0')
            continue;
        auto* userScriptObject = webkit_user_script_new (source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                         WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script (contentManager, userScriptObject);
        webkit_user_script_unref (userScriptObject);
    }

    auto* style = webkit_user_style_sheet_new (scrollbarStyle, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet (contentManager, style);
    webkit_user_style_sheet_unref (style);
}

void Browser::navigate (const std::string& url)
{
    // The plug-in may go anywhere (about:blank unloads a hidden page); the page itself may not.
    nativeUrl = url;
    if (const auto origin = originOf (url.c_str()); ! origin.empty())
        nativeOrigin = origin;
    webkit_web_view_load_uri (view, url.c_str());
}

bool Browser::mayNavigateTo (const char* uri) const
{
    if (uri != nullptr && uri == nativeUrl)
        return true;
    const auto origin = originOf (uri);
    return ! origin.empty() && (origin == rootOrigin || origin == nativeOrigin);
}

void Browser::evaluate (std::int64_t id, const std::string& script)
{
    auto* evaluation = new Evaluation { &channel, id };
    webkit_web_view_evaluate_javascript (
        view, script.c_str(), static_cast<gssize> (script.size()), nullptr, nullptr, nullptr,
        [] (GObject* source, GAsyncResult* result, gpointer data)
        {
            auto* finished = static_cast<Evaluation*> (data);
            std::string resultJson;
            const auto body = reportEvaluation (finished->id, source, result, resultJson);
            finished->channel->send (body, resultJson);
            delete finished;
        },
        evaluation);
}

void Browser::queueEvent (std::string eventId, std::string payload)
{
    queuedEvents.emplace_back (std::move (eventId), std::move (payload));

    // Delivered once the commands that are already waiting in the pipe have been read.
    if (deliverySource == 0)
        deliverySource = g_idle_add_full (
            G_PRIORITY_HIGH,
            [] (gpointer self) -> gboolean
            {
                auto& browser = *static_cast<Browser*> (self);
                browser.deliverySource = 0;
                browser.deliverQueuedEvents();
                return G_SOURCE_REMOVE;
            },
            this, nullptr);
}

void Browser::deliverQueuedEvents()
{
    if (queuedEvents.empty())
        return;

    std::string events = "[";
    for (const auto& [eventId, payload] : queuedEvents)
    {
        if (events.size() > 1)
            events += ',';
        events += '[' + wire::quoteJson (eventId) + ',' + wire::quoteJson (payload) + ']';
    }
    events += ']';
    queuedEvents.clear();

    const auto script = deliveryScriptStart + wire::quoteJson (events) + deliveryScriptEnd;
    webkit_web_view_evaluate_javascript (
        view, script.c_str(), static_cast<gssize> (script.size()), nullptr, nullptr, nullptr,
        [] (GObject* source, GAsyncResult* result, gpointer)
        {
            // The page may not be ready for events yet; such events are dropped.
            GError* error = nullptr;
            if (auto* value = webkit_web_view_evaluate_javascript_finish (WEBKIT_WEB_VIEW (source), result, &error))
                g_object_unref (value);
            g_clear_error (&error);
        },
        nullptr);
}

void Browser::answerResource (const Command& command)
{
    const auto id = static_cast<std::int64_t> (command.getNumber ("requestId"));
    const auto found = pendingRequests.find (id);
    if (found == pendingRequests.end())
        return;

    auto* request = found->second;
    pendingRequests.erase (found);

    const auto status = static_cast<int> (command.getNumber ("status", 404));
    auto mimeType = command.getString ("mimeType");

    if (status == 200)
    {
        if (mimeType.empty())
            mimeType = "application/octet-stream";
        auto* bytes = g_bytes_new (command.data->data(), command.data->size());
        finishWithStatus (request, 200, mimeType.c_str(), bytes);
        g_bytes_unref (bytes);
    }
    else
    {
        finishNotFound (request);
    }
    g_object_unref (request);
}

void Browser::embed (unsigned long windowId)
{
    if (windowId == plugWindow && plug != nullptr)
        return;

    if (plug != nullptr)
        gtk_widget_destroy (plug); // takes the view out first, see onPlugDestroyed

    plugWindow = windowId;
    if (windowId == 0)
        return;

    plug = gtk_plug_new (static_cast<Window> (windowId));
    g_signal_connect (plug, "destroy", G_CALLBACK (onPlugDestroyed), this);
    gtk_container_add (GTK_CONTAINER (plug), GTK_WIDGET (view));
    gtk_widget_show (GTK_WIDGET (view));
    gtk_widget_realize (plug);
    applySize();
    if (visible)
        gtk_widget_show (plug);
}

void Browser::resize (int newWidth, int newHeight)
{
    if (newWidth <= 0 || newHeight <= 0 || newWidth > 32767 || newHeight > 32767)
        return;
    width = newWidth;
    height = newHeight;
    applySize();
}

// The plug-in's window may have been sized before the plug was embedded in it, and the embedding
// itself does not always pass the size on: the plug takes the size the plug-in names.
void Browser::applySize()
{
    if (plug == nullptr || width <= 0 || height <= 0)
        return;

    gtk_window_resize (GTK_WINDOW (plug), width, height);
    if (auto* window = gtk_widget_get_window (plug))
        gdk_window_resize (window, width, height);
}

// The plug goes when it is replaced, and also when the window it was embedded in is destroyed
// under it. Either way the view must survive it: destroying a container destroys its children.
void Browser::onPlugDestroyed (GtkWidget* destroyedPlug, gpointer self)
{
    auto& browser = *static_cast<Browser*> (self);
    if (gtk_widget_get_parent (GTK_WIDGET (browser.view)) == destroyedPlug)
        gtk_container_remove (GTK_CONTAINER (destroyedPlug), GTK_WIDGET (browser.view));
    if (browser.plug == destroyedPlug)
        browser.plug = nullptr;
}

void Browser::setVisible (bool shouldBeVisible)
{
    visible = shouldBeVisible;
    if (plug == nullptr)
        return;

    if (visible)
    {
        gtk_widget_show (plug);
        applySize();
    }
    else
    {
        gtk_widget_hide (plug);
    }
}

void Browser::onSchemeRequest (WebKitURISchemeRequest* request, gpointer self)
{
    auto& browser = *static_cast<Browser*> (self);
    const auto* uri = webkit_uri_scheme_request_get_uri (request);

    // The provider sees the path exactly as the page asked for it, query included.
    const auto path = resourcePathOf (uri, rootOrigin);
    if (! path.has_value() || path->size() > maxResourcePathSize)
    {
        finishNotFound (request);
        return;
    }

    const auto id = browser.nextRequestId++;
    browser.pendingRequests[id] = request;
    g_object_ref (request);

    browser.channel.send ("{\"cmd\":\"resourceRequest\",\"requestId\":" + idJson (id) +
                          ",\"path\":" + wire::quoteJson (*path) + "}");
}

void Browser::onScriptMessage (WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self)
{
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    auto* value = webkit_javascript_result_get_js_value (result);
    G_GNUC_END_IGNORE_DEPRECATIONS
    auto& browser = *static_cast<Browser*> (self);
    // The component makes the final decision on the origin; pages of other origins never get here.
    const auto origin = originOf (webkit_web_view_get_uri (browser.view));
    if (origin != rootOrigin && origin != browser.nativeOrigin)
        return;

    gchar* text = jsc_value_is_string (value) ? jsc_value_to_string (value) : jsc_value_to_json (value, 0);
    if (text == nullptr)
        return;

    // Larger than any message the plug-in reads: dropped here, it never crosses the pipe.
    if (std::strlen (text) > wire::maxPageMessageSize)
    {
        g_free (text);
        return;
    }

    browser.channel.send ("{\"cmd\":\"message\",\"origin\":" + wire::quoteJson (origin) + "}", text);
    g_free (text);
}

gboolean Browser::onDecidePolicy (WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer self)
{
    auto& browser = *static_cast<Browser*> (self);

    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    {
        webkit_policy_decision_ignore (decision);
        return TRUE;
    }

    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    {
        auto* action =
            webkit_navigation_policy_decision_get_navigation_action (WEBKIT_NAVIGATION_POLICY_DECISION (decision));
        const auto* uri = webkit_uri_request_get_uri (webkit_navigation_action_get_request (action));

        if (! browser.mayNavigateTo (uri))
        {
            webkit_policy_decision_ignore (decision);
            return TRUE;
        }
    }

    return FALSE;
}

void Browser::onLoadChanged (WebKitWebView* view, WebKitLoadEvent event, gpointer self)
{
    if (event != WEBKIT_LOAD_FINISHED)
        return;

    const auto* uri = webkit_web_view_get_uri (view);
    static_cast<Browser*> (self)->channel.send (
        "{\"cmd\":\"loadFinished\",\"url\":" + wire::quoteJson (uri != nullptr ? uri : "") + "}");
}

void Browser::onWebProcessTerminated (WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self)
{
    const char* reasonText = reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
                             : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "memory"
                                                                                  : "terminated";
    static_cast<Browser*> (self)->channel.send (
        "{\"cmd\":\"webProcessTerminated\",\"reason\":" + wire::quoteJson (reasonText) + "}");
}

GtkWidget* Browser::onCreate (WebKitWebView*, WebKitNavigationAction*, gpointer)
{
    return nullptr; // the page never opens windows of its own
}

gboolean Browser::onLoadFailed (WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer)
{
    return TRUE; // handled: no built-in error page
}

gboolean Browser::onContextMenu (WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer)
{
    return TRUE; // no "Back", "Reload" or "Inspect" inside a plug-in window
}
} // namespace kestrune::web::helper
