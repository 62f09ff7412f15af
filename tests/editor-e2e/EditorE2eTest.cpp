// The plug-in's editor end to end: the built bundle in a host, its window on a private X server,
// real pointer and keyboard input, and what the host hears and sees.

#include "EditorHost.h"
#include "MessagePump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <unistd.h>

using namespace kestrune::e2e;
using kestrune::web::testing::pumpFor;
using kestrune::web::testing::pumpUntil;

namespace
{
// Where the page puts things in its 860 x 930 design frame.
juce::Rectangle<float> drawbarTrack (int harmonic)
{
    return { 44.0f + 49.0f * static_cast<float> (harmonic - 1), 99.0f, 34.0f, 168.0f };
}
juce::Point<float> drawbarPointAt (int harmonic, float level)
{
    const auto track = drawbarTrack (harmonic);
    return { track.getCentreX(), track.getBottom() - level * track.getHeight() };
}
const juce::Point<float> middleCKey { 429.0f, 870.0f }; // the white key of note 60, below the black keys
const juce::Point<float> pageTitle { 430.0f, 30.0f };

constexpr float silence = 1.0e-3f;
constexpr float audible = 0.05f;

juce::File builtBundle()
{
    return juce::File (KESTRUNE_VST3_BUNDLE);
}

int parameterIndexOfHarmonic (int harmonic)
{
    return harmonic - 1; // the sixteen drawbar levels lead the host's parameter list
}

bool move (juce::Point<int> p)
{
    return xdotool ({ "mousemove", "--sync", juce::String (p.x), juce::String (p.y) });
}

// Silent once a quarter of a second passes without a sound: the release tail has ended.
bool becomesSilent (HostedPlugin& host)
{
    return pumpUntil (
        [&]
        {
            host.audio().resetPeak();
            pumpFor (250);
            return host.audio().peakSinceReset() < silence;
        },
        20000);
}

bool sounds (HostedPlugin& host)
{
    return pumpUntil ([&] { return host.audio().peakSinceReset() > audible; }, 20000);
}

double brassOfDrawbar (HostedPlugin& host, const juce::Image& capture, int harmonic)
{
    return brassShare (capture, host.captureArea (drawbarTrack (harmonic).reduced (4.0f)));
}
} // namespace

TEST (EditorE2e, ThePageFillsTheWindowAndItsDrawbarsFollowTheHostAndThePointer)
{
    auto host = openWithPage (builtBundle(), { 20, 20 });
    ASSERT_NE (host, nullptr);

    // The test display is tall enough for the design size; the page is drawn over all of it.
    const auto page = host->window()->capture();
    EXPECT_EQ (page.getWidth(), 860);
    EXPECT_EQ (page.getHeight(), 930);
    EXPECT_GT (colourShare (page, page.getBounds(), parchment), 0.15);

    // A value set by the host reaches the page's drawbar.
    const auto second = parameterIndexOfHarmonic (2);
    host->setParameter (second, 1.0f);
    EXPECT_TRUE (host->waitForCapture ([&] (const juce::Image& c) { return brassOfDrawbar (*host, c, 2) > 0.8; }));
    host->setParameter (second, 0.0f);
    EXPECT_TRUE (host->waitForCapture ([&] (const juce::Image& c) { return brassOfDrawbar (*host, c, 2) < 0.05; }));

    // A drag with the real pointer moves the host's parameter, inside one gesture.
    const auto third = parameterIndexOfHarmonic (3);
    ASSERT_FLOAT_EQ (host->parameterValue (third), 0.0f);
    ASSERT_TRUE (move (host->screenPoint (drawbarPointAt (3, 0.2f))));
    ASSERT_TRUE (xdotool ({ "mousedown", "1" }));
    ASSERT_TRUE (move (host->screenPoint (drawbarPointAt (3, 0.75f))));
    ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
    EXPECT_TRUE (pumpUntil ([&] { return host->gestures (third).joinIntoString (",") == "begin,end"; }))
        << host->gestures (third).joinIntoString (",");
    EXPECT_NEAR (host->parameterValue (third), 0.75f, 0.02f);
    EXPECT_TRUE (host->waitForCapture ([&] (const juce::Image& c) { return brassOfDrawbar (*host, c, 3) > 0.6; }));
}

TEST (EditorE2e, NotesFromThePageKeyboardAndFromComputerKeysSound)
{
    auto host = openWithPage (builtBundle(), { 20, 20 });
    ASSERT_NE (host, nullptr);
    ASSERT_TRUE (becomesSilent (*host));

    // The on-screen key, pressed and released with the pointer.
    ASSERT_TRUE (move (host->screenPoint (middleCKey)));
    host->audio().resetPeak();
    ASSERT_TRUE (xdotool ({ "mousedown", "1" }));
    EXPECT_TRUE (sounds (*host));
    ASSERT_TRUE (xdotool ({ "mouseup", "1" }));
    EXPECT_TRUE (becomesSilent (*host));

    // A computer key typed into the window once the page has been clicked: A plays note 60.
    ASSERT_TRUE (move (host->screenPoint (pageTitle)));
    ASSERT_TRUE (xdotool ({ "click", "1" }));
    ASSERT_TRUE (becomesSilent (*host));
    host->audio().resetPeak();
    ASSERT_TRUE (xdotool ({ "keydown", "a" }));
    EXPECT_TRUE (sounds (*host));
    ASSERT_TRUE (xdotool ({ "keyup", "a" }));
    EXPECT_TRUE (becomesSilent (*host));
}

namespace
{
struct LoggedEvent
{
    double seconds;
    int helper;
    juce::String eventId;
};

std::vector<LoggedEvent> readEventLog (const juce::File& log)
{
    std::vector<LoggedEvent> events;
    for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");
        if (fields.size() == 3)
            events.push_back ({ fields[0].getDoubleValue(), fields[1].getIntValue(), fields[2] });
    }
    return events;
}

double monotonicSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Per second, over [from, to), for one event id; and whether every level event was followed by a
// trace event before the next level event.
struct FeedRate
{
    double levels = 0.0, traces = 0.0;
    bool paired = true;
};

FeedRate measureFeed (const std::vector<LoggedEvent>& events, double from, double to)
{
    FeedRate rate;
    int levels = 0, traces = 0;
    juce::String previous;
    for (const auto& e : events)
    {
        if (e.seconds < from || e.seconds >= to)
            continue;
        if (e.eventId == "drawbarSpectrumUpdate")
            ++levels;
        else if (e.eventId == "scopeUpdate")
            ++traces;
        if (previous.isNotEmpty() && (e.eventId == previous))
            rate.paired = false;
        previous = e.eventId;
    }
    rate.levels = levels / (to - from);
    rate.traces = traces / (to - from);
    return rate;
}

// A 33 ms timer of the test's own on the same message thread: how many ticks a timer at the display's
// pace gets on this machine right now. Under load both slip alike; a feed that falls behind it does
// not keep the display's pace.
struct ReferenceTicks final : private juce::Timer
{
    ReferenceTicks()
    {
        startTimer (33);
    }
    ~ReferenceTicks() override
    {
        stopTimer();
    }
    double perSecond (double seconds) const
    {
        return ticks / seconds;
    }

private:
    void timerCallback() override
    {
        ++ticks;
    }
    int ticks = 0;
};

// Through emit-logging-helper, which logs every display event the plug-in sends to the page.
juce::File bundleThatLogsDisplayEvents (const juce::File& folder)
{
    return bundleWithHelperStandIn (folder, juce::File (KESTRUNE_EMIT_LOGGING_HELPER));
}

// Through helper-start-recorder, which appends each helper's pid to $KESTRUNE_HELPER_STARTS.
juce::File bundleThatRecordsHelperStarts (const juce::File& folder)
{
    return bundleWithHelperStandIn (folder, juce::File (KESTRUNE_HELPER_START_RECORDER));
}

pid_t runningHelper()
{
    for (const auto pid : descendantProcesses (getpid()))
        if (processName (pid) == "kestrune-webvie") // names are cut at 15
            return pid;
    return -1;
}
} // namespace

TEST (EditorE2e, DisplayEventsArriveAboutThirtyTimesASecondWhileTheEditorIsOpen)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto bundle = bundleThatLogsDisplayEvents (folder.getFile());
    ASSERT_TRUE (bundle.isDirectory());
    const auto log = folder.getFile().getChildFile ("events.log");
    setenv ("KESTRUNE_EMIT_LOG", log.getFullPathName().toRawUTF8(), 1);

    auto host = openWithPage (bundle, { 20, 20 });
    ASSERT_NE (host, nullptr);

    // The timer runs at 33 ms: at most about 30 ticks a second, fewer only when the message
    // thread is late, as a timer of the test's own then is too. Each tick sends the levels, then the trace.
    auto reference = std::make_unique<ReferenceTicks>();
    const auto from = monotonicSeconds();
    pumpFor (4000);
    const auto to = monotonicSeconds();
    const auto referenceRate = reference->perSecond (to - from);
    reference.reset();
    const auto shown = measureFeed (readEventLog (log), from, to);
    std::cout << "display feed while shown: " << shown.levels << " level and " << shown.traces
              << " trace events a second; a 33 ms timer of the test's got " << referenceRate << "\n";
    EXPECT_GT (shown.traces, 0.8 * referenceRate);
    EXPECT_GT (shown.traces, 5.0);
    EXPECT_LT (shown.traces, 32.0);
    EXPECT_NEAR (shown.levels, shown.traces, 0.5) << shown.levels << " level events a second";
    EXPECT_TRUE (shown.paired);

    // A host hides a plug-in's window by removing its view, which deletes the editor: the plug-in
    // goes on playing and sends nothing more.
    host->closeEditor();
    const auto sentBeforeClosing = readEventLog (log).size();
    pumpFor (1500);
    EXPECT_EQ (readEventLog (log).size(), sentBeforeClosing);

    // Shown again, the feed comes back at the same pace, through a new helper.
    ASSERT_TRUE (host->openEditor ({ 20, 20 }));
    ASSERT_TRUE (host->waitForPaintedPage().isValid());
    reference = std::make_unique<ReferenceTicks>();
    const auto again = monotonicSeconds();
    pumpFor (3000);
    const auto reopenedTo = monotonicSeconds();
    const auto referenceRateReopened = reference->perSecond (reopenedTo - again);
    reference.reset();
    const auto events = readEventLog (log);
    const auto reopened = measureFeed (events, again, reopenedTo);
    std::cout << "display feed once reopened: " << reopened.traces << " trace events a second; the test's timer got "
              << referenceRateReopened << "\n";
    EXPECT_GT (reopened.traces, 0.8 * referenceRateReopened);
    EXPECT_GT (reopened.traces, 5.0);
    EXPECT_LT (reopened.traces, 32.0);
    EXPECT_TRUE (reopened.paired);
    EXPECT_NE (events.back().helper, events.front().helper);
    unsetenv ("KESTRUNE_EMIT_LOG");
}

TEST (EditorE2e, ClosingTheEditorLeavesNoProcessBehind)
{
    auto host = openWithPage (builtBundle(), { 20, 20 });
    ASSERT_NE (host, nullptr);

    const auto started = descendantProcesses (getpid());
    juce::StringArray names;
    for (const auto pid : started)
        names.add (processName (pid));
    EXPECT_TRUE (names.contains ("kestrune-webvie")) << names.joinIntoString (" "); // names are cut at 15
    EXPECT_TRUE (names.joinIntoString (" ").contains ("WebKit")) << names.joinIntoString (" ");

    host->closeEditor();
    EXPECT_TRUE (pumpUntil (
        [&] { return std::none_of (started.begin(), started.end(), [] (pid_t pid) { return isRunning (pid); }); }));
    for (const auto pid : started)
        EXPECT_FALSE (isRunning (pid)) << processName (pid) << " " << pid << " is still running";

    // The plug-in plays on without its window.
    host->audio().resetPeak();
    const auto blocks = host->audio().blocksRendered();
    EXPECT_TRUE (pumpUntil ([&] { return host->audio().blocksRendered() > blocks + 10; }));
}

TEST (EditorE2e, ASecondInstanceOpensItsOwnEditorAlongside)
{
    auto first = openWithPage (builtBundle(), { 20, 20 });
    ASSERT_NE (first, nullptr);
    auto second = openWithPage (builtBundle(), { 900, 20 });
    ASSERT_NE (second, nullptr);

    int helpers = 0;
    for (const auto pid : descendantProcesses (getpid()))
        if (processName (pid) == "kestrune-webvie")
            ++helpers;
    EXPECT_EQ (helpers, 2);

    // Each window shows its own instance's values.
    second->setParameter (parameterIndexOfHarmonic (2), 1.0f);
    EXPECT_TRUE (second->waitForCapture ([&] (const juce::Image& c) { return brassOfDrawbar (*second, c, 2) > 0.8; }));
    EXPECT_LT (brassOfDrawbar (*first, first->window()->capture(), 2), 0.05);
}

// Hosts ask whether there is an editor by making a view and releasing it unattached (the framework's
// hasEditor, Ardour on first opening a plug-in's window): that starts no browser helper. The window
// that is then shown starts one.
TEST (EditorE2e, AskingWhetherThereIsAnEditorStartsNoHelper)
{
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto bundle = bundleThatRecordsHelperStarts (folder.getFile());
    ASSERT_TRUE (bundle.isDirectory());
    const auto starts = folder.getFile().getChildFile ("helper-starts");
    setenv ("KESTRUNE_HELPER_STARTS", starts.getFullPathName().toRawUTF8(), 1);

    HostedPlugin host (bundle);
    ASSERT_TRUE (host.loaded()) << host.loadError();
    for (int ask = 0; ask < 3; ++ask)
        EXPECT_TRUE (host.plugin().hasEditor());
    pumpFor (500);
    EXPECT_FALSE (starts.exists()) << "helpers started: " << starts.loadFileAsString();
    EXPECT_EQ (runningHelper(), -1);

    ASSERT_TRUE (host.openEditor ({ 20, 20 }));
    ASSERT_TRUE (host.waitForPaintedPage().isValid());
    EXPECT_EQ (juce::StringArray::fromLines (starts.loadFileAsString().trim()).size(), 1) << starts.loadFileAsString();
    unsetenv ("KESTRUNE_HELPER_STARTS");
}

// Closing the editor never waits for its helper, not even one that is stuck and ignores the quit:
// the helper is killed once its grace time is over, and reaped.
TEST (EditorE2e, ClosingNeverWaitsForAStuckHelperWhichIsThenKilledAndReaped)
{
    auto host = openWithPage (builtBundle(), { 20, 20 });
    ASSERT_NE (host, nullptr);
    const auto helper = runningHelper();
    ASSERT_GT (helper, 0);
    ASSERT_EQ (kill (helper, SIGSTOP), 0);

    host->closeEditor();
    EXPECT_EQ (kill (helper, 0), 0) << "closing the editor waited for its helper";

    // Gone, and no zombie left: kill answers for a zombie too.
    EXPECT_TRUE (pumpUntil ([&] { return kill (helper, 0) != 0; }, 15000));

    // The plug-in plays on without its window.
    const auto blocks = host->audio().blocksRendered();
    EXPECT_TRUE (pumpUntil ([&] { return host->audio().blocksRendered() > blocks + 10; }));
}
