#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace kestrune::web
{
// What the browser component shows for the helper: the helper's X window embedded while the page
// is shown, or a plain message when the browser is gone. The embedded window is an X window above
// the component's own drawing, so it is taken out of the hierarchy whenever it must not be seen.
class HelperView : public juce::Component
{
public:
    HelperView();
    ~HelperView() override;

    // The X window the helper's GtkPlug embeds into; it exists from construction on.
    unsigned long getHostWindowId();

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

    // The size of the embedded window in X pixels (the component's size times its scale).
    juce::Rectangle<int> getPhysicalSize() const;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    class ShowingWatcher;

    void update();

    juce::XEmbedComponent embed { true, false };
    std::unique_ptr<ShowingWatcher> watcher;
    bool pageWanted = true;
    bool lost = false;
    bool pageSeen = false;
};
} // namespace kestrune::web
