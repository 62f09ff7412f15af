/*
 * Helpers the browser benches share: they run the JUCE message loop by hand, evaluate page scripts
 * by pumping until the callback arrives, and read /proc for process trees and CPU time. evaluate
 * depends on pumpFor to deliver its callback, and waitForPage repeats evaluate. descendants
 * supplies the ids that cpuTicks sums, and shareOfOneCore turns a difference of two sums into a
 * percentage.
 */
#include "BrowserProcesses.h"
#include "X11Support.h"

#include <ctime>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace juce
{
// Declared here so this file can call the JUCE function that dispatches one message from the
// system queue.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kestrune::bench
{
namespace
{
// The fields of a /proc stat file after the command name.
juce::StringArray statFields (const juce::File& stat)
{
    // Cuts at the last ')' because the command name in parentheses may itself contain spaces or
    // ')'. After the cut, index 0 is the state, 1 the parent id, and 11 and 12 utime and stime.
    return juce::StringArray::fromTokens (stat.loadFileAsString().fromLastOccurrenceOf (")", false, false).trim(), " ",
                                          "");
}
} // namespace

void pumpFor (double seconds)
{
    // Passing true makes dispatch return false when nothing is pending; the 1 ms nap then keeps
    // the loop from spinning.
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

bool dispatchUntil (const std::function<bool()>& done, double deadline)
{
    while (! done())
    {
        if (wallClockMilliseconds() >= deadline)
            return false;
        juce::dispatchNextMessageOnSystemQueue (false);
    }
    return true;
}

double wallClockMilliseconds()
{
    timespec now {};
    clock_gettime (CLOCK_REALTIME, &now);
    // For example, tv_sec 1000 and tv_nsec 500,000 give 1,000,000.5 ms.
    return static_cast<double> (now.tv_sec) * 1000.0 + static_cast<double> (now.tv_nsec) / 1.0e6;
}

kestrune::web::WebBrowserComponent* findBrowserIn (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* browser = dynamic_cast<kestrune::web::WebBrowserComponent*> (child))
            return browser;
    return nullptr;
}

juce::String evaluate (kestrune::web::WebBrowserComponent& browser, const juce::String& script)
{
    // Returns an empty string if no answer comes within 500 pumps of 10 ms, which is 5 s.
    juce::String answer;
    bool answered = false;
    browser.evaluateJavascript (script,
                                [&] (const kestrune::web::Transport::EvaluationResult& r)
                                {
                                    answer = r.succeeded() ? r.value.toString() : r.error;
                                    answered = true;
                                });
    for (int i = 0; i < 500 && ! answered; ++i)
        pumpFor (0.01);
    return answer;
}

bool waitForPage (kestrune::web::WebBrowserComponent& browser)
{
    const auto start = juce::Time::getMillisecondCounter();
    // String() turns the boolean into the text "true", since a JSON boolean converted through
    // juce::var would read as "1".
    const auto pageLoaded = "String(document.readyState === 'complete' && location.protocol === 'juce:'"
                            " && !! (window.__JUCE__ && window.__JUCE__.backend))";
    // Up to 30000 ms, with a 50 ms pump after each failed check.
    while (juce::Time::getMillisecondCounter() - start < 30000)
    {
        if (evaluate (browser, pageLoaded) == "true")
            return true;
        pumpFor (0.05);
    }
    return false;
}

kestrune::web::WebBrowserComponent* showEditorAndWaitForPage (juce::Component& editor)
{
    editor.addToDesktop (0);
    editor.setVisible (true);
    kestrune::host::ignoreHarmlessXErrors();

    auto* browser = findBrowserIn (editor);
    if (browser == nullptr || ! waitForPage (*browser))
    {
        std::cerr << "the editor's page did not load\n";
        return nullptr;
    }
    return browser;
}

std::vector<int> descendants (int root)
{
    // Breadth-first: found grows while it is walked, so an index is used rather than iterators
    // that push_back could invalidate. Each pass rescans /proc, and non-numeric entries give pid 0
    // and are skipped.
    std::vector<int> found { root };
    for (size_t i = 0; i < found.size(); ++i)
        for (const auto& entry :
             juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto pid = entry.getFile().getFileName().getIntValue();
            const auto fields = statFields (entry.getFile().getChildFile ("stat"));
            if (pid > 0 && fields.size() > 1 && fields[1].getIntValue() == found[i])
                found.push_back (pid);
        }
    return found;
}

long long cpuTicks (const std::vector<int>& ids, bool threads)
{
    long long ticks = 0;
    for (const auto id : ids)
    {
        const auto path =
            threads ? "/proc/self/task/" + juce::String (id) + "/stat" : "/proc/" + juce::String (id) + "/stat";
        const auto fields = statFields (juce::File (path));
        // A process or thread that has already gone yields no fields and adds nothing.
        if (fields.size() > 12)
            ticks += fields[11].getLargeIntValue() + fields[12].getLargeIntValue(); // utime, stime
    }
    return ticks;
}

double shareOfOneCore (long long ticks, double seconds)
{
    // For example, 150 ticks at 100 ticks per second over 10 s is 15 %.
    return 100.0 * static_cast<double> (ticks) / static_cast<double> (sysconf (_SC_CLK_TCK)) / seconds;
}
} // namespace kestrune::bench
