#include "FakeTransport.h"
#include "WebComboBoxRelay.h"
#include "WebParameterAttachments.h"
#include "WebSliderRelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <utility>

using namespace kestrune::web;
using namespace kestrune::web::test;

namespace
{
class TestProcessor : public juce::AudioProcessor
{
public:
    explicit TestProcessor (juce::UndoManager* undoManager = nullptr)
        : parameters (*this, undoManager, "PARAMETERS", createLayout())
    {
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { "decay", 1 }, "Decay", juce::NormalisableRange<float> (0.001f, 5.0f, 0.0001f, 0.35f),
            0.3f, juce::AudioParameterFloatAttributes().withLabel ("s")));
        layout.add (std::make_unique<juce::AudioParameterChoice> (
            juce::ParameterID { "shape", 1 }, "Shape", juce::StringArray { "Sine", "Saw", "Square", "Odd" }, 1));
        return layout;
    }

    const juce::String getName() const override
    {
        return "Test";
    }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override
    {
        return 0.0;
    }
    bool acceptsMidi() const override
    {
        return false;
    }
    bool producesMidi() const override
    {
        return false;
    }
    juce::AudioProcessorEditor* createEditor() override
    {
        return nullptr;
    }
    bool hasEditor() const override
    {
        return false;
    }
    int getNumPrograms() override
    {
        return 1;
    }
    int getCurrentProgram() override
    {
        return 0;
    }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override
    {
        return {};
    }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState parameters;
};

// Records the change gestures a parameter reports to the host.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    explicit GestureLog (juce::AudioProcessorParameter& p)
        : parameter (p)
    {
        parameter.addListener (this);
    }
    ~GestureLog() override
    {
        parameter.removeListener (this);
    }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override
    {
        gestures.add (starting ? "begin" : "end");
    }

    juce::AudioProcessorParameter& parameter;
    juce::StringArray gestures;
};

// The editor's arrangement: relays first, then the browser, then the attachments.
struct Editor
{
    explicit Editor (juce::UndoManager* undoManager = nullptr, bool attach = true)
        : processor (undoManager)
    {
        browser = std::make_unique<WebBrowserComponent> (WebBrowserComponent::Options()
                                                             .withNativeIntegrationEnabled()
                                                             .withKeepPageLoadedWhenBrowserIsHidden()
                                                             .withOptionsFrom (decayRelay)
                                                             .withOptionsFrom (shapeRelay)
                                                             .withTransportFactory (FakeTransport::factory (record)));
        browser->setVisible (true);

        if (attach)
        {
            decayAttachment = std::make_unique<WebSliderParameterAttachment> (decay(), decayRelay, undoManager);
            shapeAttachment = std::make_unique<WebComboBoxParameterAttachment> (shape(), shapeRelay, undoManager);
        }

        record.events.clear();
    }

    juce::RangedAudioParameter& decay()
    {
        return *processor.parameters.getParameter ("decay");
    }
    juce::RangedAudioParameter& shape()
    {
        return *processor.parameters.getParameter ("shape");
    }
    float decayValue()
    {
        return decay().convertFrom0to1 (decay().getValue());
    }

    void fromPage (const juce::String& eventId, const juce::String& eventType, std::optional<juce::var> value = {})
    {
        auto payload = object ({ { "eventType", eventType } });

        if (value.has_value())
            payload.getDynamicObject()->setProperty ("value", *value);

        record.postFromPage (eventId, payload);
    }

    // The values the page received on one relay's event id.
    std::vector<double> valuesSentTo (const juce::String& eventId) const
    {
        std::vector<double> values;

        for (const auto& e : record.eventsWithId (eventId))
            if (e.payload["eventType"] == juce::var ("valueChanged"))
                values.push_back (static_cast<double> (e.payload["value"]));

        return values;
    }

    TestProcessor processor;
    FakeTransport::Record record;
    WebSliderRelay decayRelay { "decay" };
    WebComboBoxRelay shapeRelay { "shape" };
    std::unique_ptr<WebBrowserComponent> browser;
    std::unique_ptr<WebSliderParameterAttachment> decayAttachment;
    std::unique_ptr<WebComboBoxParameterAttachment> shapeAttachment;
};

const juce::String decayId = "__juce__sliderdecay";
const juce::String shapeId = "__juce__comboBoxshape";
} // namespace

TEST (WebRelays, InitialUpdateSendsPropertiesAndValueInParameterUnits)
{
    Editor editor;

    EXPECT_TRUE (editor.record.userScript.contains ("\"__juce__sliders\":[\"decay\"]"));
    EXPECT_TRUE (editor.record.userScript.contains ("\"__juce__comboBoxes\":[\"shape\"]"));

    editor.fromPage (decayId, "requestInitialUpdate");
    const auto slider = editor.record.eventsWithId (decayId);
    ASSERT_EQ (slider.size(), 2u);

    const auto& properties = slider[0].payload;
    EXPECT_EQ (properties["eventType"], juce::var ("propertiesChanged"));
    EXPECT_FLOAT_EQ (static_cast<float> (properties["start"]), 0.001f);
    EXPECT_FLOAT_EQ (static_cast<float> (properties["end"]), 5.0f);
    EXPECT_FLOAT_EQ (static_cast<float> (properties["skew"]), 0.35f);
    EXPECT_FLOAT_EQ (static_cast<float> (properties["interval"]), 0.0001f);
    EXPECT_EQ (properties["name"], juce::var ("Decay"));
    EXPECT_EQ (properties["label"], juce::var ("s"));
    EXPECT_EQ (properties["numSteps"], juce::var (editor.decay().getNumSteps()));
    EXPECT_EQ (properties["parameterIndex"], juce::var (0));

    EXPECT_EQ (slider[1].payload["eventType"], juce::var ("valueChanged"));
    EXPECT_NEAR (static_cast<double> (slider[1].payload["value"]), 0.3, 1e-6);

    editor.fromPage (shapeId, "requestInitialUpdate");
    const auto combo = editor.record.eventsWithId (shapeId);
    ASSERT_EQ (combo.size(), 2u);
    EXPECT_EQ (combo[0].payload["choices"], juce::var (juce::Array<juce::var> { "Sine", "Saw", "Square", "Odd" }));
    EXPECT_EQ (combo[0].payload["name"], juce::var ("Shape"));
    EXPECT_EQ (combo[0].payload["parameterIndex"], juce::var (1));
    EXPECT_NEAR (static_cast<double> (combo[1].payload["value"]), 1.0 / 3.0, 1e-6);
}

TEST (WebRelays, RelayWithoutAttachmentAnswersWithDefaults)
{
    Editor editor (nullptr, false);
    editor.fromPage (decayId, "requestInitialUpdate");
    const auto events = editor.record.eventsWithId (decayId);
    ASSERT_EQ (events.size(), 2u);
    EXPECT_EQ (events[0].payload["start"], juce::var (0.0));
    EXPECT_EQ (events[0].payload["end"], juce::var (1.0));
    EXPECT_EQ (events[1].payload["value"], juce::var (0.0));

    // Values from the page still reach the relay.
    editor.fromPage (decayId, "valueChanged", 0.5);
    EXPECT_FLOAT_EQ (editor.decayRelay.getValue(), 0.5f);
}

TEST (WebRelays, PageDragIsOneHostGesture)
{
    Editor editor;
    GestureLog log (editor.decay());

    editor.fromPage (decayId, "sliderDragStarted");
    editor.fromPage (decayId, "sliderDragStarted");
    editor.fromPage (decayId, "valueChanged", 1.0);
    editor.fromPage (decayId, "valueChanged", 2.5);
    EXPECT_NEAR (editor.decayValue(), 2.5f, 1e-4);
    editor.fromPage (decayId, "sliderDragEnded");
    editor.fromPage (decayId, "sliderDragEnded");

    EXPECT_EQ (log.gestures, juce::StringArray ({ "begin", "end" }));
    // The page is not told back what it just sent.
    EXPECT_TRUE (editor.valuesSentTo (decayId).empty());

    // A value without a drag is a complete gesture of its own; a value that is no number is ignored.
    editor.fromPage (decayId, "valueChanged", 4.0);
    editor.fromPage (decayId, "valueChanged", "4.5");
    editor.fromPage (decayId, "valueChanged");
    EXPECT_NEAR (editor.decayValue(), 4.0f, 1e-4);
    EXPECT_EQ (log.gestures, juce::StringArray ({ "begin", "end", "begin", "end" }));

    // A value outside the range sets the end of the range, and the page is shown that value.
    EXPECT_TRUE (editor.valuesSentTo (decayId).empty());
    editor.fromPage (decayId, "valueChanged", 9.0);
    EXPECT_FLOAT_EQ (editor.decayValue(), 5.0f);
    const auto corrected = editor.valuesSentTo (decayId);
    ASSERT_EQ (corrected.size(), 1u);
    EXPECT_DOUBLE_EQ (corrected[0], 5.0);
}

TEST (WebRelays, ClosingDuringADragEndsTheGesture)
{
    Editor editor;
    GestureLog log (editor.decay());
    editor.fromPage (decayId, "sliderDragStarted");
    editor.decayAttachment.reset();
    EXPECT_EQ (log.gestures, juce::StringArray ({ "begin", "end" }));

    // A relay outliving its browser sends nowhere.
    editor.shapeAttachment.reset();
    editor.browser.reset();
    editor.decayRelay.setValue (1.0f);
    EXPECT_TRUE (editor.record.events.empty());
}

TEST (WebRelays, HostChangesReachThePage)
{
    Editor editor;

    // Relay updates are state, not display data: they reach a hidden page that is kept loaded.
    editor.browser->setVisible (false);
    editor.decay().setValueNotifyingHost (editor.decay().convertTo0to1 (1.25f));
    auto values = editor.valuesSentTo (decayId);
    ASSERT_EQ (values.size(), 1u);
    EXPECT_NEAR (values[0], 1.25, 1e-4);

    // From the audio thread the change arrives through the message loop.
    std::thread ([&] { editor.decay().setValueNotifyingHost (editor.decay().convertTo0to1 (3.0f)); }).join();
    runMessageLoopUntil ([&] { return editor.valuesSentTo (decayId).size() >= 2; });
    values = editor.valuesSentTo (decayId);
    ASSERT_EQ (values.size(), 2u);
    EXPECT_NEAR (values[1], 3.0, 1e-4);

    editor.shape().setValueNotifyingHost (editor.shape().convertTo0to1 (3.0f));
    const auto comboValues = editor.valuesSentTo (shapeId);
    ASSERT_EQ (comboValues.size(), 1u);
    EXPECT_DOUBLE_EQ (comboValues[0], 1.0);
}

// A host may send NaN. The sound goes on with the parameter's last number, so the page keeps showing
// that number rather than a value that is no number (null on the page, which showed it as 0).
TEST (WebRelays, AValueThatIsNoNumberIsNotShownAndTheNextNumberIs)
{
    Editor editor;
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    editor.decay().setValueNotifyingHost (editor.decay().convertTo0to1 (1.25f));
    editor.decay().setValueNotifyingHost (nan);
    std::thread ([&] { editor.decay().setValueNotifyingHost (nan); }).join();
    // The other thread's change is posted before this marker, and handled before it.
    bool markerHandled = false;
    juce::MessageManager::callAsync ([&markerHandled] { markerHandled = true; });
    ASSERT_TRUE (runMessageLoopUntil ([&markerHandled] { return markerHandled; }));

    const auto decayValues = editor.valuesSentTo (decayId);
    ASSERT_EQ (decayValues.size(), 1u);
    EXPECT_NEAR (decayValues[0], 1.25, 1e-4);

    // The page asking for its values then gets the last number too.
    editor.fromPage (decayId, "requestInitialUpdate");
    const auto answered = editor.record.eventsWithId (decayId).back().payload["value"];
    ASSERT_TRUE (answered.isDouble());
    EXPECT_NEAR (static_cast<double> (answered), 1.25, 1e-4);

    editor.decay().setValueNotifyingHost (editor.decay().convertTo0to1 (2.0f));
    EXPECT_NEAR (editor.valuesSentTo (decayId).back(), 2.0, 1e-4);
}

TEST (WebRelays, ThePageEndsAtTheParametersValueWhicheverOrderChangesAreReportedIn)
{
    // A host's audio thread changes a parameter as the plug-in wrapper does: it stores the value,
    // then reports it to the listeners. A change on the message thread can fall between the two, so
    // reports can arrive in another order than the values were stored in.
    enum class Order
    {
        otherThreadReportsLast,  // stored first, reported after the message thread's change
        messageThreadReportsLast // stored first, reported after the other thread's change
    };

    struct Case
    {
        bool slider;
        Order order;
    };

    for (const auto& c :
         { Case { true, Order::otherThreadReportsLast }, Case { true, Order::messageThreadReportsLast },
           Case { false, Order::otherThreadReportsLast }, Case { false, Order::messageThreadReportsLast } })
    {
        const bool slider = c.slider;
        const auto& eventId = slider ? decayId : shapeId;
        SCOPED_TRACE (juce::String (slider ? "slider" : "combo box") +
                      (c.order == Order::otherThreadReportsLast ? ", other thread last" : ", message thread last"));
        Editor editor;
        auto& parameter = slider ? editor.decay() : editor.shape();
        const auto first = parameter.convertTo0to1 (slider ? 1.0f : 0.0f);
        const auto second = parameter.convertTo0to1 (slider ? 4.0f : 2.0f);

        if (c.order == Order::otherThreadReportsLast)
        {
            std::thread ([&] { parameter.setValue (first); }).join();
            parameter.setValueNotifyingHost (second);
            std::thread ([&] { parameter.sendValueChangedMessageToListeners (first); }).join();
        }
        else
        {
            parameter.setValue (first);
            std::thread ([&] { parameter.setValueNotifyingHost (second); }).join();
            parameter.sendValueChangedMessageToListeners (first);
        }

        runMessageLoop (20);
        const auto held = slider ? static_cast<double> (parameter.convertFrom0to1 (parameter.getValue()))
                                 : static_cast<double> (parameter.getValue());
        ASSERT_NEAR (held, slider ? 4.0 : 2.0 / 3.0, 1e-4);
        const auto sent = editor.valuesSentTo (eventId);
        ASSERT_FALSE (sent.empty());
        EXPECT_NEAR (sent.back(), held, 1e-4);

        // A page loaded now is given the same value.
        editor.record.events.clear();
        editor.fromPage (eventId, "requestInitialUpdate");
        const auto answer = editor.valuesSentTo (eventId);
        ASSERT_EQ (answer.size(), 1u);
        EXPECT_NEAR (answer[0], held, 1e-4);
    }
}

TEST (WebRelays, AHostAnsweringThePageWithAValueOfItsOwnIsShownThatValue)
{
    // A host may answer an edit with a value of its own before the edit returns: it clamps or
    // quantises it, or hands back an edit it had queued.
    struct HostAnswer : juce::AudioProcessorParameter::Listener
    {
        HostAnswer (juce::RangedAudioParameter& p, float answerToGive)
            : parameter (p)
            , answer (answerToGive)
        {
            parameter.addListener (this);
        }
        ~HostAnswer() override
        {
            parameter.removeListener (this);
        }
        void parameterValueChanged (int, float) override
        {
            if (std::exchange (armed, false))
                parameter.setValueNotifyingHost (answer);
        }
        void parameterGestureChanged (int, bool) override {}

        juce::RangedAudioParameter& parameter;
        float answer;
        bool armed = true;
    };

    for (const bool slider : { true, false })
    {
        SCOPED_TRACE (slider ? "slider" : "combo box");
        Editor editor;
        auto& parameter = slider ? editor.decay() : editor.shape();
        const auto& eventId = slider ? decayId : shapeId;
        const HostAnswer host (parameter, parameter.convertTo0to1 (slider ? 2.0f : 3.0f));

        editor.fromPage (eventId, "valueChanged", slider ? 4.0 : 2.0 / 3.0);
        runMessageLoop (20);

        const auto held = slider ? static_cast<double> (parameter.convertFrom0to1 (parameter.getValue()))
                                 : static_cast<double> (parameter.getValue());
        ASSERT_NEAR (held, slider ? 2.0 : 1.0, 1e-4);
        const auto sent = editor.valuesSentTo (eventId);
        ASSERT_FALSE (sent.empty());
        EXPECT_NEAR (sent.back(), held, 1e-4);
    }
}

TEST (WebRelays, ComboBoxValuePicksAChoice)
{
    Editor editor;
    auto& choice = dynamic_cast<juce::AudioParameterChoice&> (editor.shape());
    GestureLog log (choice);

    struct Case
    {
        double pageValue;
        int index;
    };

    for (const auto& c : { Case { 0.0, 0 }, Case { 2.0 / 3.0, 2 }, Case { 1.0, 3 }, Case { 1.0 / 3.0, 1 } })
    {
        editor.fromPage (shapeId, "valueChanged", c.pageValue);
        EXPECT_EQ (choice.getIndex(), c.index) << c.pageValue;
    }

    EXPECT_EQ (log.gestures.size(), 8);

    // A value between choices picks the nearest and the page is shown that choice.
    editor.fromPage (shapeId, "valueChanged", 0.9);
    EXPECT_EQ (choice.getIndex(), 3);
    const auto values = editor.valuesSentTo (shapeId);
    ASSERT_EQ (values.size(), 1u);
    EXPECT_DOUBLE_EQ (values[0], 1.0);
}

TEST (WebRelays, PageGesturesCanBeUndone)
{
    juce::UndoManager undoManager;
    Editor editor (&undoManager);
    // The parameter tree writes parameter values into its state on a timer; copyState flushes them
    // at once, so neither the settling nor the recording of the change depends on timing.
    editor.processor.parameters.copyState();
    undoManager.clearUndoHistory();

    editor.fromPage (decayId, "sliderDragStarted");
    editor.fromPage (decayId, "valueChanged", 2.0);
    editor.fromPage (decayId, "sliderDragEnded");
    EXPECT_NEAR (editor.decayValue(), 2.0f, 1e-4);

    editor.processor.parameters.copyState();
    ASSERT_TRUE (undoManager.canUndo());
    undoManager.undo();

    // The undone value reaches the parameter, and the page, through the message loop.
    const auto pageShowsUndoneValue = [&]
    {
        const auto values = editor.valuesSentTo (decayId);
        return ! values.empty() && std::abs (values.back() - 0.3) < 1e-4;
    };
    EXPECT_TRUE (runMessageLoopUntil (pageShowsUndoneValue));
    EXPECT_NEAR (editor.decayValue(), 0.3f, 1e-4);
}
