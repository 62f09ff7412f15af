#include "HelperView.h"

namespace kestrune::web
{
// Follows every change that can hide or show the view: its own and its parents' visibility, and
// moving into or out of a window.
class HelperView::ShowingWatcher : public juce::ComponentMovementWatcher
{
public:
    explicit ShowingWatcher (HelperView& viewToWatch)
        : juce::ComponentMovementWatcher (&viewToWatch)
        , view (viewToWatch)
    {
    }

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override
    {
        view.update();
        if (view.onSizeChanged)
            view.onSizeChanged();
    }
    void componentVisibilityChanged() override
    {
        view.update();
    }

private:
    HelperView& view;
};

HelperView::HelperView()
{
    setOpaque (true);
    watcher = std::make_unique<ShowingWatcher> (*this);
}

HelperView::~HelperView()
{
    watcher.reset();
    removeChildComponent (&embed);
}

unsigned long HelperView::getHostWindowId()
{
    return embed.getHostWindowID();
}

void HelperView::setPageWanted (bool shouldBeSeen)
{
    pageWanted = shouldBeSeen;
    update();
}

void HelperView::setBrowserLost (bool isLost)
{
    lost = isLost;
    update();
    repaint();
}

void HelperView::update()
{
    const bool seen = pageWanted && ! lost && isShowing();

    if (seen && embed.getParentComponent() == nullptr)
    {
        addAndMakeVisible (embed);
        embed.setBounds (getLocalBounds());
    }
    else if (! seen && embed.getParentComponent() != nullptr)
    {
        removeChildComponent (&embed);
    }

    if (seen != pageSeen)
    {
        pageSeen = seen;
        if (onPageSeenChanged)
            onPageSeenChanged (seen);
    }
}

void HelperView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::white);

    if (lost)
    {
        g.setColour (juce::Colours::black);
        g.setFont (15.0f);
        g.drawFittedText ("The editor's page stopped. Close and reopen the editor to try again.",
                          getLocalBounds().reduced (20), juce::Justification::centred, 3);
    }
}

void HelperView::resized()
{
    embed.setBounds (getLocalBounds());
    if (onSizeChanged)
        onSizeChanged();
}

juce::Rectangle<int> HelperView::getPhysicalSize() const
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return getLocalBounds();

    const auto area = peer->getComponent().getLocalArea (this, getLocalBounds()).toDouble() *
                      peer->getPlatformScaleFactor() * peer->getComponent().getDesktopScaleFactor();
    return area.withZeroOrigin().toNearestInt();
}
} // namespace kestrune::web
