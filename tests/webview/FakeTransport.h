#pragma once

#include "PageBridge.h"
#include "WebBrowserComponent.h"

#include <juce_events/juce_events.h>

#include <limits>
#include <memory>
#include <utility>
#include <vector>

namespace juce
{
// The framework's own step of the message loop (used by its plug-in wrappers on Linux).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kestrune::web::test
{
// Runs the message loop for a while: async updates, callAsync and timers get their turn.
inline void runMessageLoop (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }

        juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}

// Runs the message loop until done() holds or five seconds have passed; returns done().
template <typename Condition>
bool runMessageLoopUntil (Condition done)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;

    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        runMessageLoop (5);

    return done();
}

// Stands in for the browser: records what the component sends and lets a test play the page.
// Scripts are really evaluated, by the framework's small JavaScript interpreter, and answered from
// the message loop as a browser would; those still pending when the transport is destroyed are
// answered with an error then, as a transport may do.
class FakeTransport : public Transport
{
public:
    struct Event
    {
        juce::String id;
        juce::var payload;
    };

    // The state the test reads; it outlives the transport, which the component owns.
    struct Record
    {
        Client* client = nullptr;
        juce::String userScript;
        juce::StringArray navigations;
        juce::StringArray evaluations;
        std::vector<Event> events;
        int reloads = 0;
        bool pageVisible = false;
        bool destroyed = false;
        // Events whose JSON payload is longer than this are refused as too large.
        int maxEventPayloadSize = std::numeric_limits<int>::max();

        // Plays a message the page posts, from the resource-provider origin unless told otherwise.
        void postFromPage (const juce::var& message, const juce::String& origin = bridge::resourceProviderOrigin) const
        {
            client->transportReceivedPageMessage (juce::JSON::toString (message, true), origin);
        }

        void postFromPage (const juce::String& eventId, const juce::var& payload) const
        {
            auto* message = new juce::DynamicObject();
            message->setProperty ("eventId", eventId);
            message->setProperty ("payload", payload);
            postFromPage (juce::var (message));
        }

        std::vector<Event> eventsWithId (const juce::String& id) const
        {
            std::vector<Event> found;

            for (const auto& e : events)
                if (e.id == id)
                    found.push_back (e);

            return found;
        }
    };

    explicit FakeTransport (Record& r)
        : record (r)
    {
    }

    ~FakeTransport() override
    {
        record.destroyed = true;
        *alive = false;

        for (auto& onResult : std::exchange (pendingEvaluations, {}))
            onResult ({ {}, "The browser was closed." });
    }

    static WebBrowserOptions::TransportFactory factory (Record& record)
    {
        return [&record] (const WebBrowserOptions&) { return std::make_unique<FakeTransport> (record); };
    }

    void setClient (Client* newClient) override
    {
        record.client = newClient;
    }
    void setUserScript (const juce::String& script) override
    {
        record.userScript = script;
    }
    void navigate (const juce::String& url) override
    {
        record.navigations.add (url);
    }
    void reload() override
    {
        ++record.reloads;
    }
    void evaluate (const juce::String& script, std::function<void (const EvaluationResult&)> onResult) override
    {
        record.evaluations.add (script);
        pendingEvaluations.push_back (std::move (onResult));

        juce::MessageManager::callAsync (
            [this, script, stillAlive = alive]
            {
                if (! *stillAlive)
                    return;

                juce::JavascriptEngine engine;
                auto outcome = juce::Result::ok();
                const auto value = engine.evaluate (script, &outcome);
                auto answer = std::move (pendingEvaluations.front());
                pendingEvaluations.erase (pendingEvaluations.begin());
                answer (outcome.wasOk() ? EvaluationResult { value, {} }
                                        : EvaluationResult { {}, outcome.getErrorMessage() });
            });
    }
    bool emitEvent (const juce::String& eventId, const juce::String& jsonPayload) override
    {
        if (jsonPayload.length() > record.maxEventPayloadSize)
            return false;

        // What the page would decode; an unparsable payload fails the test that reads it.
        juce::var payload;
        const auto result = juce::JSON::parse (jsonPayload, payload);
        record.events.push_back ({ eventId, result.wasOk() ? payload : juce::var ("<invalid JSON>") });
        return true;
    }
    juce::Component* getView() override
    {
        return nullptr;
    }
    void setPageVisible (bool shouldBeVisible) override
    {
        record.pageVisible = shouldBeVisible;
    }

private:
    Record& record;
    std::vector<std::function<void (const EvaluationResult&)>> pendingEvaluations;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};

// The data the user script gives the page, read back from the script's JSON; void when the script
// holds none.
inline juce::var initialisationDataOf (const juce::String& script)
{
    const auto json = script.fromFirstOccurrenceOf ("initialisationData = ", false, false)
                          .upToFirstOccurrenceOf (";\n", false, false);
    juce::var data;
    return juce::JSON::parse (json, data).wasOk() ? data : juce::var();
}

// A JSON object for a page message payload, from alternating keys and values.
inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();

    for (const auto& [key, value] : properties)
        o->setProperty (key, value);

    return juce::var (o);
}
} // namespace kestrune::web::test
