#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace kestrune::host
{
// A top-level window on the user's display showing a plug-in's own editor, the way a DAW shows
// it: the window follows the editor's size, and deleting the window deletes the editor.
class EditorWindow : public juce::DocumentWindow
{
public:
    // Check `hasEditor()` afterwards: a plug-in may refuse to make one.
    EditorWindow (juce::AudioPluginInstance& plugin, juce::Point<int> topLeft, std::function<void()> onCloseRequest);
    ~EditorWindow() override;

    bool hasEditor() const
    {
        return getContentComponent() != nullptr;
    }

    // The editor's area as the X server shows it, the plug-in's embedded windows included.
    juce::Image capture() const;
    unsigned long nativeWindowId() const;

    void closeButtonPressed() override;

private:
    std::function<void()> onClose;
};

// Whether a capture shows a drawn page rather than an empty window: many distinct colours.
bool looksPainted (const juce::Image& image);

// The share of pixels that differ between two captures of the same size (1 when the sizes differ).
double differingShare (const juce::Image& a, const juce::Image& b);

// Tells from captures taken a few hundred milliseconds apart when the page has painted and
// stopped changing (web fonts and images arrive after the first paint).
class PageSettling
{
public:
    // True once this capture and the ones before it show the same painted page.
    bool settledWith (const juce::Image& capture);

private:
    static constexpr int unchangedCapturesNeeded = 3;
    juce::Image last;
    int unchanged = 0;
};
} // namespace kestrune::host
