// What the page's controls show against the plug-in's own parameters: lessons chosen on the page,
// one of them while the page reloads, with a host changing parameters from a thread of its own.

#include "EditorHost.h"
#include "MessagePump.h"
#include "PageProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace kestrune::e2e;
using kestrune::web::testing::pumpFor;
using kestrune::web::testing::pumpUntil;

namespace
{
// What every control shows, by parameter ID: a knob's value in its units, a drawbar's level (its
// range is 0 to 1), a menu's choice.
constexpr const char* readControls = R"js((() => {
  const shown = {};
  for (const knob of document.querySelectorAll(".knob[id^='knob-']"))
    shown[knob.id.slice(5)] = Number(knob.getAttribute("aria-valuenow"));
  for (const fill of document.querySelectorAll(".drawbar-fill[id^='fill-']"))
    shown[fill.id.slice(5)] = parseFloat(fill.style.height) / 100;
  for (const menu of document.querySelectorAll("select[id^='combo-']"))
    shown[menu.id.slice(6)] = menu.selectedIndex;
  return shown;
})())js";

juce::String chooseLesson (const juce::String& lesson)
{
    return "document.querySelector('.tour-btn[data-preset=\"" + lesson + "\"]').click(); true";
}

// Whether the page marks the lesson chosen within the time: it does once the plug-in has set it.
bool pageMarksChosen (const PageProbe& page, const juce::String& lesson)
{
    return pumpUntil (
        [&]
        {
            const auto chosen = page.evaluate (
                "(document.querySelector('.tour-btn.active') || { dataset: { preset: '' } }).dataset.preset");
            return chosen.has_value() && chosen->toString() == lesson;
        },
        30000);
}

// The controls whose value on the page is not the parameter's.
juce::StringArray differences (const juce::var& shown, const std::map<juce::String, double>& held)
{
    juce::StringArray found;
    if (held.empty())
        found.add ("the plug-in saved no parameter values");
    for (const auto& [id, value] : held)
    {
        const auto& onPage = shown[juce::Identifier (id)];
        if (! (onPage.isDouble() || onPage.isInt() || onPage.isInt64()))
            found.add (id + " is not on the page");
        else if (std::abs (static_cast<double> (onPage) - value) > 1.0e-4 * juce::jmax (1.0, std::abs (value)))
            found.add (id + " shows " + onPage.toString() + " for " + juce::String (value));
    }
    return found;
}

// A host's own thread changing parameters, as its automation or a control surface does: a random
// parameter to a random value, three to six milliseconds apart.
class HostChanges
{
public:
    HostChanges (HostedPlugin& hostToUse, int parameterCount, juce::int64 seed)
        : host (hostToUse)
        , count (parameterCount)
        , random (seed)
        , thread ([this] { run(); })
    {
    }

    ~HostChanges()
    {
        running = false;
        thread.join();
    }

private:
    void run()
    {
        while (running)
        {
            host.setParameter (random.nextInt (count), random.nextFloat());
            std::this_thread::sleep_for (std::chrono::microseconds (3000 + random.nextInt (3000)));
        }
    }

    HostedPlugin& host;
    const int count;
    juce::Random random;
    std::atomic<bool> running { true };
    std::thread thread;
};

struct ScopedEnvironment
{
    ScopedEnvironment (const char* nameToSet, const juce::String& value)
        : name (nameToSet)
    {
        setenv (name, value.toRawUTF8(), 1);
    }
    ~ScopedEnvironment()
    {
        unsetenv (name);
    }
    const char* name;
};
} // namespace

TEST (EditorE2e, EveryControlShowsItsParameterOnceLessonsAndHostChangesFromAnotherThreadSettle)
{
    const juce::TemporaryFile folder;
    const auto sockets = folder.getFile().getChildFile ("probe");
    ASSERT_TRUE (sockets.createDirectory());
    const auto bundle = bundleWithHelperStandIn (folder.getFile(), juce::File (KESTRUNE_PAGE_PROBE_HELPER));
    ASSERT_TRUE (bundle.isDirectory());
    const ScopedEnvironment probe ("KESTRUNE_PAGE_PROBE", sockets.getFullPathName());

    auto host = openWithPage (bundle, { 20, 20 });
    ASSERT_NE (host, nullptr);
    const PageProbe page (sockets);

    // The plug-in's parameters lead the host's list, in the plug-in's order.
    const auto parameterCount = static_cast<int> (host->savedParameterValues().size());
    ASSERT_EQ (parameterCount, 33);
    ASSERT_GE (host->plugin().getParameters().size(), parameterCount);

    juce::StringArray wrong;
    const auto pageSettlesOnTheParameters = [&]
    {
        return pumpUntil (
            [&]
            {
                const auto shown = page.evaluate (readControls);
                wrong = shown.has_value() ? differences (*shown, host->savedParameterValues())
                                          : juce::StringArray { "the page did not answer" };
                return wrong.isEmpty();
            },
            30000);
    };
    ASSERT_TRUE (pageSettlesOnTheParameters()) << "as opened: " << wrong.joinIntoString ("; ");

    // Each lesson is chosen on the page while the host changes parameters, which it goes on doing
    // for a moment after the page has marked the lesson chosen.
    const juce::StringArray lessons { "Organ",  "Lo-Fi Bells", "Organ",     "Sawtooth",    "Morph Pad", "Organ",
                                      "Square", "Pure Sine",   "Morph Pad", "Lo-Fi Bells", "Organ",     "Sawtooth" };
    juce::Random random (20261207);
    for (int i = 0; i < lessons.size(); ++i)
    {
        const auto& lesson = lessons[i];
        {
            const HostChanges changes (*host, parameterCount, random.nextInt64());
            pumpFor (random.nextInt (60));
            ASSERT_TRUE (page.evaluate (chooseLesson (lesson)).has_value()) << lesson;
            EXPECT_TRUE (pageMarksChosen (page, lesson)) << lesson << " was never marked chosen";
            pumpFor (50 + random.nextInt (150));
        }
        EXPECT_TRUE (pageSettlesOnTheParameters())
            << lesson << " (lesson " << i + 1 << "): " << wrong.joinIntoString ("; ");
    }

    // A lesson chosen as the page reloads is applied while no control exists yet, and the host's
    // changes go on while the page loads again.
    {
        const HostChanges changes (*host, parameterCount, random.nextInt64());
        ASSERT_TRUE (page.evaluate (chooseLesson ("Organ") + "; location.reload(); true").has_value());
        pumpFor (1500);
    }
    EXPECT_TRUE (pageSettlesOnTheParameters()) << "after a reload: " << wrong.joinIntoString ("; ");

    // With the host quiet, a lesson hands it one edit per parameter, carrying the value the
    // parameter is left at. Hosts hand edits back to the plug-in's processing later, from their audio
    // thread, and some lose an edit made while a block is processed: an earlier edit of the same
    // parameter would then be the last to arrive.
    for (const auto* lesson : { "Lo-Fi Bells", "Organ" })
    {
        host->forgetValues();
        ASSERT_TRUE (page.evaluate (chooseLesson (lesson)).has_value());
        ASSERT_TRUE (pageMarksChosen (page, lesson)) << lesson << " was never marked chosen";

        juce::StringArray edits;
        for (int index = 0; index < parameterCount; ++index)
        {
            const auto given = host->valuesGiven (index);
            const auto left = host->parameterValue (index);
            if (given.size() != 1 || std::abs (given[0] - left) > 1.0e-6f)
            {
                juce::StringArray values;
                for (const auto value : given)
                    values.add (juce::String (value));
                edits.add (host->plugin().getParameters()[index]->getName (64) + " given " +
                           values.joinIntoString (", ") + ", left at " + juce::String (left));
            }
        }
        EXPECT_TRUE (edits.isEmpty()) << lesson << ": " << edits.joinIntoString ("; ");
        EXPECT_TRUE (pageSettlesOnTheParameters()) << lesson << ": " << wrong.joinIntoString ("; ");
    }
}
