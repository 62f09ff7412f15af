#pragma once

#include "EditorWindow.h"
#include "HostSession.h"
#include "RealTimeRenderer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <memory>
#include <sys/types.h>
#include <vector>

namespace kestrune::e2e
{
// One instance of the built plug-in, loaded through the framework's VST3 hosting and playing in
// real time, the way a DAW runs it, with its editor in a window of its own when asked.
class HostedPlugin
{
public:
    explicit HostedPlugin (const juce::File& bundle);
    ~HostedPlugin();

    bool loaded() const
    {
        return session.instance() != nullptr;
    }
    juce::String loadError() const
    {
        return session.error();
    }
    juce::AudioPluginInstance& plugin() const
    {
        return *session.instance();
    }
    host::RealTimeRenderer& audio()
    {
        return *renderer;
    }

    // Opens the editor's window at a screen position; false when the plug-in makes no editor.
    bool openEditor (juce::Point<int> topLeft);
    void closeEditor();
    host::EditorWindow* window() const
    {
        return editorWindow.get();
    }

    // Pumps the message loop until the window shows a painted page that has stopped changing;
    // returns that capture, or an invalid image after the timeout.
    juce::Image waitForPaintedPage (int timeoutMilliseconds = 90000);

    // Pumps the message loop, capturing the window now and then, until a capture satisfies the
    // condition; false after the timeout.
    bool waitForCapture (const std::function<bool (const juce::Image&)>& condition, int timeoutMilliseconds = 30000);

    // A point of the page's 860 x 930 design frame, in screen pixels at the window's present size.
    juce::Point<int> screenPoint (juce::Point<float> design) const;
    // An area of the design frame, in the window's own pixels (as its captures have them).
    juce::Rectangle<int> captureArea (juce::Rectangle<float> design) const;

    // Host-side parameter by index: its value, and set it as a host's automation would.
    float parameterValue (int index) const;
    void setParameter (int index, float normalisedValue);

    // The plug-in's own parameter values in their units, by ID, as it saves them. The host's values
    // are copies of its own, which a host may bring out of step with the plug-in's.
    std::map<juce::String, double> savedParameterValues() const;

    // Begin and end of change gestures that reached the host, per parameter index, in order.
    juce::StringArray gestures (int index) const;

    // The values a host-side parameter was given since forgetValues, in order: by the plug-in's
    // edits, and by the host's own changes.
    std::vector<float> valuesGiven (int index) const;
    void forgetValues();

private:
    struct GestureLog;

    host::HostSession session;
    std::unique_ptr<host::RealTimeRenderer> renderer;
    std::unique_ptr<GestureLog> gestureLog;
    std::unique_ptr<host::EditorWindow> editorWindow;
};

// The page's background.
inline const juce::Colour parchment { 245, 230, 211 };

// Loads a bundle, opens its editor at topLeft and waits until its page is painted down to the
// window's bottom; what fails is reported to the running test, and nothing is returned.
std::unique_ptr<HostedPlugin> openWithPage (const juce::File& bundle, juce::Point<int> topLeft);

// A copy of the built bundle in folder whose browser helper is started through standIn, a script
// that becomes the real helper (renamed kestrune-webview-helper.real) once it has set itself up.
juce::File bundleWithHelperStandIn (const juce::File& folder, const juce::File& standIn);

// Real pointer and keyboard input through the X server's test extension.
bool xdotool (const juce::StringArray& arguments);

// The share of an area's pixels that show the drawbars' brass fill.
double brassShare (const juce::Image& capture, juce::Rectangle<int> area);
// The share of an area's pixels within a small distance of a colour.
double colourShare (const juce::Image& capture, juce::Rectangle<int> area, juce::Colour colour);

// Every living descendant of a process (children, their children, ...).
std::vector<pid_t> descendantProcesses (pid_t ancestor);
// The command name of a process ("" when it is gone).
juce::String processName (pid_t pid);
bool isRunning (pid_t pid);
} // namespace kestrune::e2e
