#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

namespace kestrune::web
{
// What the browser component shows for the helper: the helper's X window embedded while the page
// is shown, or a plain message when the browser is gone. The embedded window is an X window above
// the component's own drawing, so it is taken out of the hierarchy whenever it must not be seen.
//
// The embedded window belongs to the helper process and can vanish at any moment. Each helper gets
// a window of its own to embed into, and the view lets go of the helper's window before the
// helper is told to end; requests that may reach a window that is already gone are made inside an
// XErrorTrap, so that no X error reaches the host.
class HelperView : public juce::Component
{
public:
    HelperView();
    ~HelperView() override;

    // A new window for the next helper to embed into, replacing the previous one: its X window id.
    unsigned long prepareEmbedding();

    // Un-embeds the helper's window (while its helper still runs, when the owner ends it) and
    // destroys the window it was embedded into.
    void releaseEmbedding();

    // Whether the owner wants the page seen; the view also has to be showing on screen.
    void setPageWanted (bool shouldBeSeen);
    void setBrowserLost (bool isLost);
    bool isBrowserLost() const
    {
        return lost;
    }

    // Called when whether the page can be seen changes; the helper is told to show or hide it.
    std::function<void (bool)> onPageSeenChanged;

    // Called when the view's size in physical pixels may have changed; the helper is told the size.
    std::function<void()> onSizeChanged;

    // While the browser is lost: called when the view is seen again after it was hidden, so the
    // owner can try a new browser. Hosts often hide a plug-in window instead of closing it.
    std::function<void()> onShownAgain;

    // Called whenever the view may have come on screen: it is showing, inside a window.
    std::function<void()> onShowing;

    // The size of the embedded window in X pixels (the component's size times its scale).
    juce::Rectangle<int> getPhysicalSize() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    class ShowingWatcher;
    class ReturnWatcher;
    class Embedding;

    void update();
    void dropEmbedding();

    std::unique_ptr<Embedding> embed;
    std::unique_ptr<ShowingWatcher> watcher;
    std::unique_ptr<ReturnWatcher> returnWatcher;
    bool pageWanted = true;
    bool lost = false;
    bool pageSeen = false;
};
} // namespace kestrune::web
