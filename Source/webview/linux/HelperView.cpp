#include "HelperView.h"

#include "WindowViewable.h"
#include "XErrorTrap.h"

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

// Watches, while the browser is lost, for the view coming back on screen after it was hidden.
class HelperView::ReturnWatcher final : private juce::Timer
{
public:
    explicit ReturnWatcher (HelperView& viewToWatch)
        : view (viewToWatch)
    {
        startTimer (intervalMilliseconds);
    }

private:
    static constexpr int intervalMilliseconds = 250;

    void timerCallback() override
    {
        auto* peer = view.getPeer();
        const bool onScreen = view.isShowing() && peer != nullptr && isViewableOnScreen (*peer);

        if (! onScreen)
            hidden = true;
        else if (std::exchange (hidden, false) && view.onShownAgain)
            view.onShownAgain(); // may end this watcher
    }

    HelperView& view;
    bool hidden = false;
};

// The framework's embedding, with the messages it sends the embedded window on focus changes
// trapped: that window may be gone by then.
class HelperView::Embedding final : public juce::XEmbedComponent
{
public:
    Embedding()
        : juce::XEmbedComponent (true, false)
    {
    }

protected:
    void focusGained (FocusChangeType cause) override
    {
        XErrorTrap trap;
        juce::XEmbedComponent::focusGained (cause);
    }
    void focusLost (FocusChangeType cause) override
    {
        XErrorTrap trap;
        juce::XEmbedComponent::focusLost (cause);
    }
    void broughtToFront() override
    {
        XErrorTrap trap;
        juce::XEmbedComponent::broughtToFront();
    }
};

HelperView::HelperView()
{
    setOpaque (true);
    watcher = std::make_unique<ShowingWatcher> (*this);
}

HelperView::~HelperView()
{
    returnWatcher.reset();
    watcher.reset();
    dropEmbedding();
}

unsigned long HelperView::prepareEmbedding()
{
    dropEmbedding();
    embed = std::make_unique<Embedding>();
    update();
    return embed->getHostWindowID();
}

void HelperView::releaseEmbedding()
{
    dropEmbedding();
    update();
}

void HelperView::dropEmbedding()
{
    if (embed == nullptr)
        return;

    // Un-embedding and destroying ask about the embedded window, which may be gone already.
    XErrorTrap trap;
    if (embed->getParentComponent() != nullptr)
        removeChildComponent (embed.get());
    embed.reset();
}

void HelperView::setPageWanted (bool shouldBeSeen)
{
    pageWanted = shouldBeSeen;
    update();
}

void HelperView::setBrowserLost (bool isLost)
{
    lost = isLost;
    if (! lost)
        returnWatcher.reset();
    else if (returnWatcher == nullptr)
        returnWatcher = std::make_unique<ReturnWatcher> (*this);
    update();
    repaint();
}

void HelperView::update()
{
    const bool seen = pageWanted && ! lost && embed != nullptr && isShowing();

    if (embed != nullptr)
    {
        // Moving the embedding into or out of the window asks about the embedded window.
        XErrorTrap trap;
        if (seen && embed->getParentComponent() == nullptr)
        {
            addAndMakeVisible (*embed);
            embed->setBounds (getLocalBounds());
        }
        else if (! seen && embed->getParentComponent() != nullptr)
        {
            removeChildComponent (embed.get());
        }
    }

    if (seen != pageSeen)
    {
        pageSeen = seen;
        if (onPageSeenChanged)
            onPageSeenChanged (seen);
    }

    if (onShowing && isShowing() && getPeer() != nullptr)
        onShowing();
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
    if (embed != nullptr)
    {
        XErrorTrap trap;
        embed->setBounds (getLocalBounds());
    }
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
