#include "EditorWindow.h"

#include "X11Support.h"

#include <unordered_set>

namespace kestrune::host
{
EditorWindow::EditorWindow (juce::AudioPluginInstance& plugin, juce::Point<int> topLeft,
                            std::function<void()> onCloseRequest)
    : juce::DocumentWindow (plugin.getName(), juce::Colours::black, juce::DocumentWindow::closeButton, true)
    , onClose (std::move (onCloseRequest))
{
    // The native title bar lies outside the window's own area (and is absent without a window
    // manager), so the window's content is exactly the editor.
    setUsingNativeTitleBar (true);

    auto* editor = plugin.createEditorIfNeeded();
    if (editor == nullptr)
        return;

    setContentOwned (editor, true);
    setResizable (editor->isResizable(), false);
    setTopLeftPosition (topLeft);
    setVisible (true);
    ignoreHarmlessXErrors(); // the plug-in's copy of the framework may have set its own handler
}

EditorWindow::~EditorWindow()
{
    clearContentComponent();
}

unsigned long EditorWindow::nativeWindowId() const
{
    auto* peer = getPeer();
    return peer != nullptr ? reinterpret_cast<unsigned long> (peer->getNativeHandle()) : 0;
}

juce::Image EditorWindow::capture() const
{
    const auto id = nativeWindowId();
    return id != 0 ? captureWindow (id) : juce::Image();
}

void EditorWindow::closeButtonPressed()
{
    if (onClose)
        onClose();
}

bool looksPainted (const juce::Image& image)
{
    if (! image.isValid())
        return false;

    // An empty or still-loading window shows a handful of colours; a page with text, gradients
    // and artwork shows hundreds.
    constexpr size_t enough = 256;
    std::unordered_set<juce::uint32> colours;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
        {
            colours.insert (pixels.getPixelColour (x, y).getARGB());
            if (colours.size() >= enough)
                return true;
        }
    return false;
}

double differingShare (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return 1.0;

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    std::int64_t differing = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (pa.getPixelColour (x, y) != pb.getPixelColour (x, y))
                ++differing;
    return static_cast<double> (differing) / (static_cast<double> (a.getWidth()) * a.getHeight());
}
bool PageSettling::settledWith (const juce::Image& capture)
{
    unchanged = looksPainted (capture) && differingShare (capture, last) < 0.001 ? unchanged + 1 : 0;
    last = capture;
    return unchanged >= unchangedCapturesNeeded;
}
} // namespace kestrune::host
