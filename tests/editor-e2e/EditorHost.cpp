/*
 * Test helpers that load a VST3 bundle, play it in real time, open its editor in a window and
 * check the result through screen captures, parameters, saved state, X input and /proc. The
 * HostedPlugin constructor attaches one GestureLog to every host parameter and starts the renderer
 * only when the load succeeded. The destructor undoes this in reverse, after closing any editor.
 * GestureLog is written by parameter callbacks and read through gestures and valuesGiven, always
 * under its mutex. openWithPage chains loading, openEditor, waitForPaintedPage and waitForCapture,
 * and turns each failure into a non-fatal test failure.
 */
#include "EditorHost.h"

#include "MessagePump.h"

#include <gtest/gtest.h>

#include <map>

namespace kestrune::e2e
{
namespace
{
// The same rate and block size go to both the session and the renderer.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
// Width of the design frame that screenPoint and captureArea scale from. For example, a content
// component 1290 wide gives a scale of 1.5, so design point (100, 200) becomes (150, 300) plus the
// component's offset.
constexpr float designWidth = 860.0f;
// openWithPage checks this area for parchment to tell that painting has reached the window's
// bottom.
const juce::Rectangle<float> lowerPage { 0.0f, 700.0f, 860.0f, 230.0f }; // lessons and keyboard
} // namespace

// Keyed by parameter index. Callbacks may arrive on threads other than the test's, so every access
// to either map takes the mutex.
struct HostedPlugin::GestureLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int index, float value) override
    {
        const juce::ScopedLock lock (mutex);
        // Records every value, including those from the host's own setParameter, until
        // forgetValues clears this map.
        values[index].push_back (value);
    }
    void parameterGestureChanged (int index, bool starting) override
    {
        const juce::ScopedLock lock (mutex);
        // This map is never cleared, so gestures() returns the whole history since construction.
        byIndex[index].add (starting ? "begin" : "end");
    }

    juce::CriticalSection mutex;
    std::map<int, juce::StringArray> byIndex;
    std::map<int, std::vector<float>> values;
};

HostedPlugin::HostedPlugin (const juce::File& bundle)
    : session (bundle, sampleRate, blockSize)
    , gestureLog (std::make_unique<GestureLog>())
{
    // On a failed load no listener is added and renderer stays null; the destructor returns early
    // to match.
    if (! loaded())
        return;

    for (auto* parameter : plugin().getParameters())
        parameter->addListener (gestureLog.get());
    renderer = std::make_unique<host::RealTimeRenderer> (plugin(), sampleRate, blockSize);
    renderer->start();
}

HostedPlugin::~HostedPlugin()
{
    // The editor goes first, even when loading failed. Listeners are removed at the end because
    // gestureLog is destroyed after this body, and no parameter may still point at it by then.
    closeEditor();
    if (! loaded())
        return;

    renderer->stop();
    for (auto* parameter : plugin().getParameters())
        parameter->removeListener (gestureLog.get());
}

bool HostedPlugin::openEditor (juce::Point<int> topLeft)
{
    // Replaces any earlier window. When the plug-in makes no editor the window is dropped, so
    // window() returns null.
    editorWindow = std::make_unique<host::EditorWindow> (plugin(), topLeft, [] {});
    if (editorWindow->hasEditor())
        return true;
    editorWindow.reset();
    return false;
}

void HostedPlugin::closeEditor()
{
    editorWindow.reset();
}

juce::Image HostedPlugin::waitForPaintedPage (int timeoutMilliseconds)
{
    // Each round pumps 300 ms and then captures. The first capture that settling accepts ends the
    // wait. With no window an invalid image is offered. After the timeout, settled stays invalid.
    host::PageSettling settling;
    juce::Image settled;
    web::testing::pumpUntil (
        [&]
        {
            web::testing::pumpFor (300);
            const auto image = editorWindow != nullptr ? editorWindow->capture() : juce::Image();
            if (settling.settledWith (image))
                settled = image;
            return settled.isValid();
        },
        timeoutMilliseconds);
    return settled;
}

bool HostedPlugin::waitForCapture (const std::function<bool (const juce::Image&)>& condition, int timeoutMilliseconds)
{
    return web::testing::pumpUntil (
        [&]
        {
            web::testing::pumpFor (150);
            // Rounds of 150 ms. Invalid captures, including those taken with no window, never
            // reach the condition.
            const auto image = editorWindow != nullptr ? editorWindow->capture() : juce::Image();
            return image.isValid() && condition (image);
        },
        timeoutMilliseconds);
}

juce::Point<int> HostedPlugin::screenPoint (juce::Point<float> design) const
{
    // Needs an open editor.
    auto* content = editorWindow->getContentComponent();
    const auto scale = static_cast<float> (content->getWidth()) / designWidth;
    // Screen position, because xdotool input is given in screen coordinates.
    return content->getScreenPosition() + (design * scale).roundToInt();
}

juce::Rectangle<int> HostedPlugin::captureArea (juce::Rectangle<float> design) const
{
    auto* content = editorWindow->getContentComponent();
    const auto scale = static_cast<float> (content->getWidth()) / designWidth;
    // getPosition is relative to the window, which matches its captures. The rectangle is rounded
    // outward. For example, lowerPage at width 430 (scale 0.5) becomes (0, 350, 430, 115) before
    // the offset is added.
    return (design * scale).getSmallestIntegerContainer() + content->getPosition();
}

float HostedPlugin::parameterValue (int index) const
{
    // The index must lie within getParameters().
    return plugin().getParameters()[index]->getValue();
}

void HostedPlugin::setParameter (int index, float normalisedValue)
{
    auto* parameter = plugin().getParameters()[index];
    // The value is wrapped in a gesture, so GestureLog records begin, the value, then end, as a
    // host's automation would.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalisedValue);
    parameter->endChangeGesture();
}

std::map<juce::String, double> HostedPlugin::savedParameterValues() const
{
    // The host keeps the plug-in's part of the state base64-encoded in its own XML.
    juce::MemoryBlock hostState;
    plugin().getStateInformation (hostState);
    const auto hostXml =
        juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
    // The chain runs from host state to XML, to the IComponent child, to base64, to the plug-in's
    // XML, to its PARAM children. A failure at any step gives an empty map.
    const auto* component = hostXml != nullptr ? hostXml->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock pluginState;
    if (component == nullptr || ! pluginState.fromBase64Encoding (component->getAllSubText()))
        return {};

    std::map<juce::String, double> values;
    if (const auto xml =
            juce::AudioProcessor::getXmlFromBinary (pluginState.getData(), static_cast<int> (pluginState.getSize())))
        for (const auto* parameter : xml->getChildWithTagNameIterator ("PARAM"))
            values[parameter->getStringAttribute ("id")] = parameter->getDoubleAttribute ("value");
    return values;
}

juce::StringArray HostedPlugin::gestures (int index) const
{
    const juce::ScopedLock lock (gestureLog->mutex);
    const auto found = gestureLog->byIndex.find (index);
    // Returns a copy taken under the lock, so the caller can read it while callbacks keep writing.
    return found != gestureLog->byIndex.end() ? found->second : juce::StringArray();
}

std::unique_ptr<HostedPlugin> openWithPage (const juce::File& bundle, juce::Point<int> topLeft)
{
    auto host = std::make_unique<HostedPlugin> (bundle);
    if (! host->loaded())
    {
        ADD_FAILURE() << "the bundle did not load: " << host->loadError();
        // Returning null destroys host here, which stops its renderer.
        return nullptr;
    }
    if (! host->openEditor (topLeft))
    {
        ADD_FAILURE() << "the plug-in made no editor";
        return nullptr;
    }
    const auto page = host->waitForPaintedPage();
    if (! page.isValid())
    {
        ADD_FAILURE() << "the editor's page never finished painting";
        return nullptr;
    }
    const auto reachesTheBottom = [&] (const juce::Image& capture)
    { return colourShare (capture, host->captureArea (lowerPage), parchment) > 0.15; };
    if (! host->waitForCapture (reachesTheBottom, 20000))
    {
        // The size shown is the size of the settled capture.
        ADD_FAILURE() << "the page does not reach the bottom of the " << page.getWidth() << " x " << page.getHeight()
                      << " window";
        return nullptr;
    }
    return host;
}

std::vector<float> HostedPlugin::valuesGiven (int index) const
{
    const juce::ScopedLock lock (gestureLog->mutex);
    const auto found = gestureLog->values.find (index);
    return found != gestureLog->values.end() ? found->second : std::vector<float>();
}

void HostedPlugin::forgetValues()
{
    const juce::ScopedLock lock (gestureLog->mutex);
    // Gesture history is kept; only values are cleared.
    gestureLog->values.clear();
}

juce::File bundleWithHelperStandIn (const juce::File& folder, const juce::File& standIn)
{
    const auto copy = folder.getChildFile ("Kestrune.vst3");
    // Copies the bundle found at the build-time path KESTRUNE_VST3_BUNDLE. Any failed step returns
    // an invalid File.
    if (! juce::File (KESTRUNE_VST3_BUNDLE).copyDirectoryTo (copy))
        return {};
    // Copies keep no permissions: both executables get theirs back.
    const auto helper = copy.getChildFile ("Contents/x86_64-linux/kestrune-webview-helper");
    const auto realHelper = helper.getSiblingFile ("kestrune-webview-helper.real");
    // Renames the helper to .real and copies the given file into its place.
    if (! helper.moveFileTo (realHelper) || ! realHelper.setExecutePermission (true) || ! standIn.copyFileTo (helper) ||
        ! helper.setExecutePermission (true))
        return {};
    return copy;
}

bool xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray (arguments);
    juce::ChildProcess process;
    // True only when xdotool starts, finishes within 20 s and exits with 0.
    return process.start (command, 0) && process.waitForProcessToFinish (20000) && process.getExitCode() == 0;
}

namespace
{
template <typename Predicate>
double shareOf (const juce::Image& capture, juce::Rectangle<int> area, Predicate matches)
{
    const auto clipped = area.getIntersection (capture.getBounds());
    // Counts only the part of the area inside the capture, and returns 0 rather than dividing by
    // an empty area.
    if (clipped.isEmpty())
        return 0.0;

    const juce::Image::BitmapData pixels (capture, juce::Image::BitmapData::readOnly);
    int count = 0;
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
            if (matches (pixels.getPixelColour (x, y)))
                ++count;
    // For example, a clipped 10 x 10 area with 25 matching pixels gives 0.25.
    return static_cast<double> (count) / (clipped.getWidth() * clipped.getHeight());
}
} // namespace

double brassShare (const juce::Image& capture, juce::Rectangle<int> area)
{
    // The fill runs from pale gold to dark bronze: warm, with far more red than blue.
    return shareOf (capture, area,
                    [] (juce::Colour c)
                    {
                        const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
                        // For example, (200, 150, 60) matches: r - b is 140. Grey (200, 200, 200)
                        // fails because g is not greater than b.
                        return r > 130 && r >= g && g > b && r - b > 90;
                    });
}

double colourShare (const juce::Image& capture, juce::Rectangle<int> area, juce::Colour colour)
{
    return shareOf (capture, area,
                    [colour] (juce::Colour c)
                    {
                        // Each channel must differ by less than 12. For example, (250, 225, 200)
                        // matches parchment (245, 230, 211), since the largest difference is 11.
                        return std::abs (c.getRed() - colour.getRed()) < 12 &&
                               std::abs (c.getGreen() - colour.getGreen()) < 12 &&
                               std::abs (c.getBlue() - colour.getBlue()) < 12;
                    });
}

namespace
{
// "pid (comm) state ppid ...": the command name may itself contain spaces and brackets.
bool readStat (pid_t pid, juce::String& name, juce::String& state, pid_t& parent)
{
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    // A process that has gone leaves no readable stat.
    if (stat.isEmpty())
        return false;
    name = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
    // Fields are split after the last ")", so a name containing spaces or brackets cannot shift
    // the state and parent fields.
    const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
    if (fields.size() < 2)
        return false;
    state = fields[0];
    parent = static_cast<pid_t> (fields[1].getIntValue());
    return true;
}
} // namespace

std::vector<pid_t> descendantProcesses (pid_t ancestor)
{
    std::map<pid_t, pid_t> parents;
    for (const auto& entry :
         juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // Non-numeric entries such as "self" give 0 and are skipped. Zombies are left out of the
        // map.
        const auto pid = static_cast<pid_t> (entry.getFile().getFileName().getIntValue());
        juce::String name, state;
        pid_t parent = 0;
        if (pid > 0 && readStat (pid, name, state, parent) && state != "Z")
            parents[pid] = parent;
    }

    std::vector<pid_t> found;
    for (const auto& [pid, parent] : parents)
        for (auto up = parent; up > 1; up = parents.count (up) != 0 ? parents[up] : 0)
            if (up == ancestor)
            {
                found.push_back (pid);
                break;
            }
    return found;
}

juce::String processName (pid_t pid)
{
    juce::String name, state;
    pid_t parent = 0;
    return readStat (pid, name, state, parent) ? name : juce::String();
}

bool isRunning (pid_t pid)
{
    juce::String name, state;
    pid_t parent = 0;
    // States Z and X count as not running.
    return readStat (pid, name, state, parent) && state != "Z" && state != "X";
}
} // namespace kestrune::e2e
