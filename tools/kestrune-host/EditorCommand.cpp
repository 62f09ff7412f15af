/*
 * Runs the editor command: after checking that a display and an editor exist, it opens ALSA output
 * unless --silent is given, starts a real-time renderer, shows the editor and runs the message
 * loop. EditorRun's 100 ms timer ends the loop on a stop signal, a closed window, a failure, or
 * when the time is up and any requested screenshot is done. Every third tick it captures the
 * window and writes the PNG once settling accepts the capture. The window is closed first, the
 * default signal handling is restored, and the renderer is stopped last.
 */
#include "EditorCommand.h"

#include "AlsaOutput.h"
#include "EditorWindow.h"
#include "RealTimeRenderer.h"
#include "X11Support.h"

#include <csignal>

namespace kestrune::host
{
namespace
{
// Written only by the signal handler and read by the timer; a volatile sig_atomic_t is the type a
// handler may write.
volatile std::sig_atomic_t stopSignalled = 0;

void onStopSignal (int)
{
    stopSignalled = 1;
}

// Runs while the window is open: closes it when its time is up or it is asked to, and takes the
// screenshot once the page has painted and stopped changing.
class EditorRun : private juce::Timer
{
public:
    EditorRun (juce::AudioPluginInstance& plugin, const Options& o, std::ostream& out, std::ostream& err)
        : options (o)
        , output (out)
        , errors (err)
    {
        // The close callback only sets a flag; the timer acts on it at its next tick, within 100
        // ms.
        window =
            std::make_unique<EditorWindow> (plugin, juce::Point<int> { 40, 40 }, [this] { closeRequested = true; });
        opened = juce::Time::getMillisecondCounterHiRes();
        startTimer (tickMilliseconds);
    }

    bool hasEditor() const
    {
        return window->hasEditor();
    }

    int exitCode() const
    {
        return failed ? 1 : 0;
    }

    void closeWindow()
    {
        stopTimer();
        window.reset();
    }

private:
    static constexpr int tickMilliseconds = 100;
    // One capture every three ticks, so every 300 ms.
    static constexpr int capturesPerCheck = 3;
    static constexpr double screenshotTimeoutSeconds = 90.0;

    void timerCallback() override
    {
        const auto elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - opened) / 1000.0;
        if (options.screenshot && ! screenshotDone && ++ticksSinceCapture >= capturesPerCheck)
        {
            ticksSinceCapture = 0;
            checkForScreenshot (elapsedSeconds);
        }

        // Without --seconds timeUp is never true, so the window stays until it is closed,
        // signalled or fails; with a screenshot requested, the time limit waits for it.
        const bool timeUp = options.seconds && elapsedSeconds >= *options.seconds;
        const bool screenshotSettled = ! options.screenshot || screenshotDone;
        if (stopSignalled != 0 || closeRequested || failed || (timeUp && screenshotSettled))
        {
            stopTimer();
            // Makes runDispatchLoop in runEditorCommand return.
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    }

    void checkForScreenshot (double elapsedSeconds)
    {
        const auto image = window->capture();
        if (settling.settledWith (image))
        {
            screenshotDone = true;
            const auto& file = *options.screenshot;
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat png;
            // The position is reset and the file truncated, since a FileOutputStream writes at the
            // end of an existing file.
            if (! stream.openedOk() || ! stream.setPosition (0) || stream.truncate().failed() ||
                ! png.writeImageToStream (image, stream))
            {
                errors << "kestrune-host: cannot write " << file.getFullPathName() << "\n";
                failed = true;
                return;
            }
            output << "screenshot: " << file.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight()
                   << ")" << std::endl; // flushed: a script may be waiting for this line
        }
        else if (elapsedSeconds > screenshotTimeoutSeconds)
        {
            // The timeout is only checked on capture ticks while the image has not settled; failed
            // then stops the loop at the next tick.
            errors << "kestrune-host: the editor's page did not finish painting within " << screenshotTimeoutSeconds
                   << " s\n";
            failed = true;
        }
    }

    const Options& options;
    std::ostream& output;
    std::ostream& errors;
    std::unique_ptr<EditorWindow> window;
    double opened = 0.0;
    bool closeRequested = false;
    bool failed = false;
    bool screenshotDone = false;
    int ticksSinceCapture = 0;
    PageSettling settling;
};
} // namespace

int runEditorCommand (juce::AudioPluginInstance& plugin, const Options& options, std::ostream& out, std::ostream& err)
{
    // Both checks return 1 before any sound or window is opened.
    if (! canOpenDisplay())
    {
        err << "kestrune-host: cannot open the X display \""
            << juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}) << "\"\n";
        return 1;
    }
    if (! plugin.hasEditor())
    {
        err << "kestrune-host: the plug-in has no editor\n";
        return 1;
    }

    std::unique_ptr<AlsaOutput> sound;
    if (! options.silent)
    {
        juce::String reason;
        // The device gets as many channels as the plug-in's outputs; when it cannot open, sound
        // stays null and the renderer gets no sink.
        sound = AlsaOutput::open (options.sampleRate, plugin.getTotalNumOutputChannels(), reason);
        out << (sound != nullptr ? juce::String ("sound: the default ALSA device")
                                 : "sound: no ALSA playback device (" + reason + "); the plug-in plays unheard")
            << "\n";
    }

    // The renderer runs for as long as the window is open and is stopped only after the window has
    // been closed.
    RealTimeRenderer renderer (plugin, options.sampleRate, options.blockSize, sound.get());
    renderer.start();

    // Both signals only set the flag the timer polls, so an interrupt closes the window through
    // the normal path.
    std::signal (SIGINT, onStopSignal);
    std::signal (SIGTERM, onStopSignal);

    // Stays 1 when the plug-in did not create its editor.
    int result = 1;
    {
        EditorRun run (plugin, options, out, err);
        if (! run.hasEditor())
            err << "kestrune-host: the plug-in did not create its editor\n";
        else
        {
            juce::MessageManager::getInstance()->runDispatchLoop();
            result = run.exitCode();
        }
        // The window goes while the run and the renderer still exist, before the signal handling
        // is reset.
        run.closeWindow();
    }

    std::signal (SIGINT, SIG_DFL);
    std::signal (SIGTERM, SIG_DFL);
    renderer.stop();
    return result;
}
} // namespace kestrune::host
