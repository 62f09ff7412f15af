#pragma once

#include "FakeTransport.h"
#include "KestruneAudioProcessorEditor.h"

#include <memory>
#include <optional>

namespace kestrune::test
{
// An editor of a processor, shown by a fake browser that records what reaches the page, on a
// display of the usable height given (none: no display).
struct OpenEditor
{
    OpenEditor (KestruneAudioProcessor& p, std::optional<int> usableDisplayHeight = 1040)
        : processor (p)
    {
        KestruneAudioProcessorEditor::Environment environment;
        environment.transportFactory = web::test::FakeTransport::factory (record);
        environment.usableDisplayHeight = [usableDisplayHeight] { return usableDisplayHeight; };
        editor = std::make_unique<KestruneAudioProcessorEditor> (processor, environment);
    }

    web::WebBrowserComponent& browser() const
    {
        for (auto* child : editor->getChildren())
            if (auto* found = dynamic_cast<web::WebBrowserComponent*> (child))
                return *found;

        throw std::logic_error ("the editor has no browser");
    }

    std::vector<web::test::FakeTransport::Event> takeEvents()
    {
        auto events = std::move (record.events);
        record.events.clear();
        return events;
    }

    KestruneAudioProcessor& processor;
    web::test::FakeTransport::Record record;
    std::unique_ptr<KestruneAudioProcessorEditor> editor;
};
} // namespace kestrune::test
