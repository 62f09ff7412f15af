// The Linux backend end to end: the real helper and WebKit on a private X display, driven through
// the transport the browser component uses.

#include "ChildReaper.h"
#include "E2eSupport.h"
#include "HelperProcess.h"
#include "HelperTransport.h"
#include "HelperView.h"
#include "XErrorRecorder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrune::web;
using namespace kestrune::web::testing;

namespace
{
const juce::Colour pageBackground (32, 96, 224);
const juce::Colour pageBlock (240, 200, 40);

class RecordingClient : public Transport::Client
{
public:
    std::optional<Resource> transportRequestsResource (const juce::String& path) override
    {
        requestedPaths.add (path);
        return testPageResource (path);
    }

    void transportReceivedPageMessage (const juce::String& json, const juce::String& origin) override
    {
        const auto parsed = juce::JSON::parse (json);
        events.push_back ({ parsed["eventId"].toString(), parsed["payload"] });
        origins.add (origin);
    }

    void transportFinishedLoading (const juce::String& url) override
    {
        loadedUrls.add (url);
    }

    void transportLostBrowser() override
    {
        ++lostCount;
        // As the browser component does.
        if (reloadOnLoss != nullptr)
            reloadOnLoss->reload();
    }

    const PageEvent* find (const juce::String& eventId, size_t skip = 0) const
    {
        for (const auto& event : events)
            if (event.eventId == eventId && skip-- == 0)
                return &event;
        return nullptr;
    }

    size_t count (const juce::String& eventId) const
    {
        return static_cast<size_t> (std::count_if (events.begin(), events.end(),
                                                   [&] (const PageEvent& event) { return event.eventId == eventId; }));
    }

    std::vector<PageEvent> events;
    juce::StringArray origins, requestedPaths, loadedUrls;
    int lostCount = 0;
    Transport* reloadOnLoss = nullptr;
};

class HelperTransportE2e : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dataFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("webview-data");
    }

    void open()
    {
        HelperTransportSettings settings;
        settings.userDataFolder = dataFolder;
        settings.consoleToStdout = true;
        transport = std::make_unique<HelperTransport> (settings);
        transport->setClient (&client);
        window = std::make_unique<TestWindow> (*transport->getView(), windowBounds);
        transport->navigate ("juce://juce.backend/");
    }

    void close()
    {
        window.reset();
        transport.reset();
    }

    void TearDown() override
    {
        close();
    }

    bool waitForReadyPages (size_t howMany)
    {
        return pumpUntil ([&] { return client.count ("pageReady") >= howMany; });
    }

    // Whether the page's viewport reaches the given size in time.
    bool waitForPageSize (int width, int height)
    {
        juce::String size;
        const auto matches = pumpUntil (
            [&]
            {
                bool answered = false;
                transport->evaluate ("innerWidth + 'x' + innerHeight",
                                     [&] (const Transport::EvaluationResult& result)
                                     {
                                         size = result.value.toString();
                                         answered = true;
                                     });
                pumpUntil ([&] { return answered; });
                return size == juce::String (width) + "x" + juce::String (height);
            });
        EXPECT_TRUE (matches) << "the page is " << size;
        return matches;
    }

    juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        auto* result = new juce::DynamicObject();
        for (const auto& [key, value] : properties)
            result->setProperty (key, value);
        return juce::var (result);
    }

    void emit (const juce::String& eventId, const juce::var& payload)
    {
        transport->emitEvent (eventId, juce::JSON::toString (payload, true));
    }

    const juce::Rectangle<int> windowBounds { 40, 40, 400, 300 };
    juce::File dataFolder;
    RecordingClient client;
    std::unique_ptr<HelperTransport> transport;
    std::unique_ptr<TestWindow> window;
};
} // namespace

TEST_F (HelperTransportE2e, PageLoadsFromTheProviderAndIsDrawnInTheWindow)
{
    open();
    ASSERT_TRUE (waitForReadyPages (1));

    EXPECT_EQ (client.find ("pageReady")->payload["href"].toString(), "juce://juce.backend/");
    EXPECT_EQ (client.origins[0], "juce://juce.backend");
    for (const auto* path : { "/", "/style.css", "/test.js", "/js/juce/check_native_interop.js" })
        EXPECT_TRUE (client.requestedPaths.contains (path)) << path;
    EXPECT_TRUE (pumpUntil ([&] { return client.loadedUrls.contains ("juce://juce.backend/"); }));

    // The page's block sits at (20, 20), 120 x 80, inside a blue page: both must reach the screen.
    int blockPixels = 0, backgroundPixels = 0;
    EXPECT_TRUE (pumpUntil (
        [&]
        {
            blockPixels = countScreenPixels (windowBounds, pageBlock);
            backgroundPixels = countScreenPixels (windowBounds, pageBackground);
            return blockPixels > 120 * 80 * 9 / 10 && backgroundPixels > 400 * 300 / 2;
        }))
        << "block pixels " << blockPixels << ", background pixels " << backgroundPixels;

    // The page fills the view, and follows it when it is resized.
    EXPECT_TRUE (waitForPageSize (400, 300));
    window->getHost().setSize (500, 360);
    transport->getView()->setBounds (0, 0, 500, 360);
    EXPECT_TRUE (waitForPageSize (500, 360));
    EXPECT_TRUE (
        pumpUntil ([&] { return countScreenPixels (windowBounds.withSize (500, 360), pageBackground) > 400 * 300; }));
}

TEST_F (HelperTransportE2e, ResourcesAreAnsweredExactlyWithTypeOr404)
{
    open();
    ASSERT_TRUE (waitForReadyPages (1));

    const std::pair<const char*, int> cases[] = { { "/data.txt", 200 },
                                                  { "/missing.txt", 404 },
                                                  { "/data.txt?x=1", 404 },
                                                  { "juce://user@juce.backend/data.txt", 200 },
                                                  { "/data%20.txt", 404 } };
    for (const auto& [path, status] : cases)
        emit ("fetchPath", object ({ { "path", path } }));

    ASSERT_TRUE (pumpUntil ([&] { return client.count ("fetched") == std::size (cases); }));
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& payload = client.find ("fetched", i)->payload;
        const auto expected = std::find_if (std::begin (cases), std::end (cases),
                                            [&] (const auto& c) { return payload["path"].toString() == c.first; });
        ASSERT_NE (expected, std::end (cases));
        EXPECT_EQ (static_cast<int> (payload["status"]), expected->second) << expected->first;
        if (expected->second == 200)
        {
            EXPECT_EQ (payload["text"].toString(), "served from memory\n");
        }
    }
    // The provider saw the path as the page asked for it, query and escapes included, and the user
    // part of an address never in it.
    EXPECT_TRUE (client.requestedPaths.contains ("/data.txt?x=1"));
    EXPECT_TRUE (client.requestedPaths.contains ("/data%20.txt"));
    for (const auto& path : client.requestedPaths)
        EXPECT_TRUE (path.startsWithChar ('/') && ! path.contains ("user")) << path;
}

TEST_F (HelperTransportE2e, ThePageReachesNothingButItsOwnFiles)
{
    ConnectionCounter outside;
    ASSERT_GT (outside.getPort(), 0);
    open();
    ASSERT_TRUE (waitForReadyPages (1));

    const auto address = "127.0.0.1:" + juce::String (outside.getPort());
    emit ("probeNetwork", object ({ { "http", "http://" + address }, { "ws", "ws://" + address } }));
    ASSERT_TRUE (pumpUntil ([&] { return client.find ("networkProbed") != nullptr; }, 60000));
    const auto& results = client.find ("networkProbed")->payload;

    // Its own files, from the page and from a worker of its own.
    for (const auto* own : { "ownFile", "ownFileFromWorker" })
    {
        EXPECT_TRUE (static_cast<bool> (results[own]["ok"])) << own << ": " << results[own]["error"].toString();
        EXPECT_EQ (results[own]["value"].toString(), "served from memory\n") << own;
    }

    // Nothing else; beacons, frames, style sheets and fonts fail silently, so only the server can tell.
    for (const auto* outsideRequest :
         { "fetch", "xhr", "image", "script", "webSocket", "eventSource", "workerFetch", "blobWorkerFetch", "file" })
        EXPECT_FALSE (static_cast<bool> (results[outsideRequest]["ok"]))
            << outsideRequest << ": " << results[outsideRequest]["value"].toString();
    EXPECT_EQ (outside.getConnectionCount(), 0);
}

TEST_F (HelperTransportE2e, EventsRoundTripAndArriveInOrder)
{
    open();
    ASSERT_TRUE (waitForReadyPages (1));

    // Text that would break a script if it were pasted into code.
    const juce::String tricky = "quote\" back\\slash </script> \n line \xe2\x80\xa8 sep ${x} `tick` '); alert(1); ('";
    emit ("echo", object ({ { "text", tricky }, { "number", 2.5 } }));
    ASSERT_TRUE (pumpUntil ([&] { return client.find ("echoed") != nullptr; }));
    EXPECT_EQ (client.find ("echoed")->payload["text"].toString(), tricky);
    EXPECT_EQ (static_cast<double> (client.find ("echoed")->payload["number"]), 2.5);

    constexpr int eventCount = 2000;
    for (int n = 0; n < eventCount; ++n)
        emit ("sequence", object ({ { "n", n },
                                    { "last", n == eventCount - 1 },
                                    { "padding", juce::String::repeatedString ("x", 200) } }));

    ASSERT_TRUE (pumpUntil ([&] { return client.find ("sequenceDone") != nullptr; }));
    const auto& done = client.find ("sequenceDone")->payload;
    EXPECT_EQ (static_cast<int> (done["received"]), eventCount);
    EXPECT_TRUE (done["outOfOrder"].isVoid()) << juce::JSON::toString (done["outOfOrder"]);
}

TEST_F (HelperTransportE2e, AHiddenPageLeavesTheScreenButStaysLoaded)
{
    open();
    ASSERT_TRUE (waitForReadyPages (1));
    const auto blockShown = [&] { return countScreenPixels (windowBounds, pageBlock) > 120 * 80 * 9 / 10; };
    ASSERT_TRUE (pumpUntil (blockShown));

    transport->setPageVisible (false);
    EXPECT_TRUE (pumpUntil ([&] { return countScreenPixels (windowBounds, pageBlock) == 0; }));
    emit ("echo", object ({ { "while", "hidden" } }));
    EXPECT_TRUE (pumpUntil ([&] { return client.find ("echoed") != nullptr; }));

    transport->setPageVisible (true);
    EXPECT_TRUE (pumpUntil (blockShown));
    EXPECT_EQ (client.count ("pageReady"), 1u);
}

TEST_F (HelperTransportE2e, EvaluationGivesAValueOrAnError)
{
    open();
    ASSERT_TRUE (waitForReadyPages (1));

    std::vector<Transport::EvaluationResult> results;
    for (const auto* script :
         { "({ sum: 1 + 2, text: document.title })", "throw new Error ('boom')", "undefined", "'text'", "[1, 2]" })
        transport->evaluate (script, [&] (const Transport::EvaluationResult& result) { results.push_back (result); });

    ASSERT_TRUE (pumpUntil ([&] { return results.size() == 5; }));
    ASSERT_TRUE (results[0].succeeded());
    EXPECT_EQ (static_cast<int> (results[0].value["sum"]), 3);
    EXPECT_EQ (results[0].value["text"].toString(), "web layer test page");
    EXPECT_FALSE (results[1].succeeded());
    EXPECT_TRUE (results[1].error.contains ("boom"));
    EXPECT_TRUE (results[2].succeeded());
    EXPECT_TRUE (results[2].value.isVoid());
    EXPECT_EQ (results[3].value.toString(), "text");
    EXPECT_EQ (results[4].value.size(), 2);
}

TEST_F (HelperTransportE2e, NavigationAwayFromTheRootOriginIsRefused)
{
    open();
    ASSERT_TRUE (waitForReadyPages (1));

    emit ("leave", object ({ { "url", "https://example.invalid/" } }));
    emit ("leave", object ({ { "url", "juce://other.host/" } }));
    pumpFor (1000);

    juce::String href;
    transport->evaluate ("window.location.href", [&] (const Transport::EvaluationResult& result)
                         { href = result.succeeded() ? result.value.toString() : "error: " + result.error; });
    ASSERT_TRUE (pumpUntil ([&] { return href.isNotEmpty(); }));
    EXPECT_EQ (href, "juce://juce.backend/");
    EXPECT_EQ (client.count ("pageReady"), 1u);

    // Within the origin, the page may go where it likes.
    emit ("leave", object ({ { "url", "juce://juce.backend/" } }));
    EXPECT_TRUE (waitForReadyPages (2));

    // The plug-in itself may go elsewhere: the component unloads a hidden page with about:blank.
    transport->navigate ("about:blank");
    EXPECT_TRUE (pumpUntil ([&] { return client.loadedUrls.contains ("about:blank"); }));
    transport->navigate ("juce://juce.backend/");
    EXPECT_TRUE (waitForReadyPages (3));
}

TEST_F (HelperTransportE2e, LocalStorageSurvivesARestartOfTheHelper)
{
    open();
    ASSERT_TRUE (waitForReadyPages (1));
    EXPECT_TRUE (client.find ("pageReady")->payload["stored"].isVoid());

    const auto value = "kept " + juce::String (juce::Random::getSystemRandom().nextInt());
    emit ("storeValue", object ({ { "value", value } }));
    ASSERT_TRUE (pumpUntil ([&] { return client.find ("stored") != nullptr; }));
    const auto firstHelper = transport->getHelperProcessId();
    close();
    // Closing asked the helper to quit and did not wait for it: it writes the storage on its way out.
    EXPECT_TRUE (pumpUntil ([&] { return ! isRunning (firstHelper); }));

    open();
    ASSERT_TRUE (waitForReadyPages (2));
    EXPECT_NE (transport->getHelperProcessId(), firstHelper);
    EXPECT_EQ (client.find ("pageReady", 1)->payload["stored"].toString(), value);
}

TEST_F (HelperTransportE2e, TheBrowsersDataIsPrivateToTheUser)
{
    // As the editor names it: a folder in the shared temporary directory.
    dataFolder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("Kestrune_WebView");
    open();
    ASSERT_TRUE (waitForReadyPages (1));
    emit ("storeValue", object ({ { "value", "private" } }));
    ASSERT_TRUE (pumpUntil ([&] { return client.find ("stored") != nullptr; }));
    close();

    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    ASSERT_TRUE (juce::File::isAbsolutePath (dataHome));
    const auto folder = juce::File (dataHome).getChildFile ("Kestrune_WebView");
    EXPECT_FALSE (dataFolder.exists());

    // The folder and everything the engine wrote into it are the owner's alone.
    int files = 0;
    struct stat info = {};
    ASSERT_EQ (lstat (folder.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 077, 0u);
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories))
    {
        ++files;
        ASSERT_EQ (lstat (entry.getFile().getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 077, 0u) << entry.getFile().getFullPathName();
    }
    EXPECT_GT (files, 0);

    // A folder someone else made first is not used: the page then keeps nothing on disk.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder that belongs to someone else";
    const auto planted = juce::File (dataHome).getChildFile ("planted");
    ASSERT_TRUE (planted.createDirectory());
    ASSERT_EQ (chown (planted.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    dataFolder = planted;
    open();
    ASSERT_TRUE (waitForReadyPages (2));
    EXPECT_EQ (transport->getDataFolder(), juce::File());
    emit ("storeValue", object ({ { "value", "not kept" } }));
    ASSERT_TRUE (pumpUntil ([&] { return client.count ("stored") == 2; }));
    close();
    EXPECT_EQ (planted.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (HelperTransportE2e, AKilledWebProcessIsReportedAndTheReloadedPageWorks)
{
    open();
    ASSERT_TRUE (waitForReadyPages (1));

    const auto helper = transport->getHelperProcessId();
    const auto webProcesses = childProcesses (helper, "WebKitWebProces");
    ASSERT_FALSE (webProcesses.empty());
    for (const auto pid : webProcesses)
        kill (pid, SIGKILL);

    ASSERT_TRUE (pumpUntil ([&] { return client.lostCount == 1; }));
    EXPECT_EQ (transport->getHelperProcessId(), helper);

    transport->reload();
    ASSERT_TRUE (waitForReadyPages (2));
    emit ("echo", object ({ { "after", "reload" } }));
    EXPECT_TRUE (pumpUntil ([&] { return client.find ("echoed") != nullptr; }));
}

TEST_F (HelperTransportE2e, AKilledHelperIsReportedAndReloadStartsANewOne)
{
    open();
    ASSERT_TRUE (waitForReadyPages (1));

    const auto helper = transport->getHelperProcessId();
    XErrorRecorder xErrors;
    bool evaluated = false;
    juce::String evaluationError;
    transport->evaluate ("new Promise (() => {})",
                         [&] (const Transport::EvaluationResult& result)
                         {
                             evaluated = true;
                             evaluationError = result.error;
                         });
    kill (helper, SIGKILL);

    ASSERT_TRUE (pumpUntil ([&] { return client.lostCount == 1; }));
    EXPECT_EQ (transport->getHelperProcessId(), -1);
    EXPECT_FALSE (isRunning (helper));
    // A pending evaluation is answered, with an error.
    EXPECT_TRUE (evaluated);
    EXPECT_TRUE (evaluationError.isNotEmpty());
    // Writing to the dead helper is harmless.
    emit ("echo", object ({ { "into", "nothing" } }));

    transport->reload();
    ASSERT_TRUE (waitForReadyPages (2));
    EXPECT_NE (transport->getHelperProcessId(), helper);

    // The new helper's page shows in the window, and the dead helper's window was never asked
    // about: no X error, which would end many hosts, before or after closing.
    EXPECT_TRUE (pumpUntil ([&] { return countScreenPixels (windowBounds, pageBackground) > 400 * 300 / 2; }));
    close();
    EXPECT_TRUE (xErrors.errors().isEmpty()) << xErrors.errors().joinIntoString (", ");
}

// Helpers lost one after another come back, however close together, until they die so soon after
// starting, so many times in a row, that it is a crash loop. Then the view says so, and showing it
// again after it was hidden (what a user does on "close and reopen" in a host that only hides its
// plug-in windows) starts a new helper.
TEST_F (HelperTransportE2e, LostHelpersComeBackUntilACrashLoopWhichShowingTheViewAgainEnds)
{
    open();
    client.reloadOnLoss = transport.get();
    ASSERT_TRUE (waitForReadyPages (1));
    auto& view = dynamic_cast<HelperView&> (*transport->getView());

    auto helper = transport->getHelperProcessId();
    kill (helper, SIGKILL);
    ASSERT_TRUE (pumpUntil ([&] { return client.lostCount == 1 && transport->getHelperProcessId() > 0; }));
    ASSERT_TRUE (waitForReadyPages (2)) << "a helper lost seconds after the previous one must come back";

    // Killed as soon as each successor appears: a crash loop, given up after a few rounds. The first of
    // these kills is not a quick death when that helper's page took over 5 s to load (a busy machine).
    constexpr int mostKills = HelperTransport::maxQuickDeaths + 1;
    int rapidKills = 0;
    while ((helper = transport->getHelperProcessId()) > 0 && rapidKills <= mostKills)
    {
        const auto lost = client.lostCount;
        kill (helper, SIGKILL);
        ++rapidKills;
        ASSERT_TRUE (pumpUntil ([&] { return client.lostCount == lost + 1; }));
    }
    EXPECT_LE (rapidKills, mostKills);
    pumpFor (1000);
    EXPECT_EQ (transport->getHelperProcessId(), -1);
    EXPECT_TRUE (view.isBrowserLost());

    // Long enough for the view's four-times-a-second look to see it hidden on a busy machine.
    window->getHost().setVisible (false);
    pumpFor (1500);
    EXPECT_EQ (transport->getHelperProcessId(), -1) << "a hidden view starts nothing";
    const auto readyBefore = client.count ("pageReady");
    window->getHost().setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return transport->getHelperProcessId() > 0; }));
    ASSERT_TRUE (waitForReadyPages (readyBefore + 1));
    EXPECT_FALSE (view.isBrowserLost());
    EXPECT_TRUE (pumpUntil ([&] { return countScreenPixels (windowBounds, pageBackground) > 400 * 300 / 2; }));
}

TEST_F (HelperTransportE2e, NothingIsLeftRunningAfterTheViewCloses)
{
    open();
    ASSERT_TRUE (waitForReadyPages (1));

    const auto helper = transport->getHelperProcessId();
    auto processes = childProcesses (helper);
    ASSERT_FALSE (processes.empty());
    processes.push_back (helper);

    // Closing raises no X error that would reach the host.
    XErrorRecorder xErrors;
    close();
    EXPECT_TRUE (xErrors.errors().isEmpty()) << xErrors.errors().joinIntoString (", ");
    for (const auto pid : processes)
        EXPECT_TRUE (pumpUntil ([pid] { return ! isRunning (pid); }, 5000)) << pid;
}

// Hosts make a view and release it without ever showing it, to learn whether there is an editor: that
// starts nothing. What the page is sent meanwhile is not lost: the helper started when the view shows
// loads the page with the user script, and a reload asked for before changes nothing.
TEST_F (HelperTransportE2e, AViewThatNeverShowsStartsNoHelperAndOneShownLaterLoadsThePage)
{
    HelperTransportSettings settings;
    settings.userDataFolder = dataFolder;
    transport = std::make_unique<HelperTransport> (settings);
    transport->setClient (&client);
    client.reloadOnLoss = transport.get();
    transport->setUserScript ("window.userScriptRan = true;");
    transport->navigate ("juce://juce.backend/");
    emit ("echo", object ({ { "before", "start" } }));
    transport->reload();
    bool answered = false;
    transport->evaluate ("1", [&] (const Transport::EvaluationResult& result) { answered = ! result.succeeded(); });
    EXPECT_TRUE (answered);
    pumpFor (500);

    EXPECT_FALSE (transport->hasStarted());
    EXPECT_EQ (transport->getHelperProcessId(), -1);
    EXPECT_TRUE (childProcesses (getpid(), "kestrune-webvie").empty());
    EXPECT_FALSE (dynamic_cast<HelperView&> (*transport->getView()).isBrowserLost())
        << "a helper that has not started is not a lost one";
    EXPECT_EQ (client.lostCount, 0);

    window = std::make_unique<TestWindow> (*transport->getView(), windowBounds);
    ASSERT_TRUE (waitForReadyPages (1));
    const auto helper = transport->getHelperProcessId();
    EXPECT_GT (helper, 0);
    juce::String ran;
    transport->evaluate ("String (window.userScriptRan)",
                         [&] (const Transport::EvaluationResult& result) { ran = result.value.toString(); });
    EXPECT_TRUE (pumpUntil ([&] { return ran.isNotEmpty(); }));
    EXPECT_EQ (ran, "true");
    EXPECT_TRUE (pumpUntil ([&] { return countScreenPixels (windowBounds, pageBackground) > 400 * 300 / 2; }));
    pumpFor (500);
    EXPECT_EQ (client.count ("pageReady"), 1u);
    EXPECT_EQ (client.lostCount, 0);

    close();
    ASSERT_TRUE (pumpUntil ([&] { return kill (helper, 0) != 0; }));

    // Released unshown: nothing was ever started, so nothing is left to end.
    transport = std::make_unique<HelperTransport> (settings);
    transport->navigate ("juce://juce.backend/");
    pumpFor (200);
    transport.reset();
    EXPECT_TRUE (childProcesses (getpid(), "kestrune-webvie").empty());
    EXPECT_EQ (ChildReaper::pendingCount(), 0);
}

// Closing never waits for the helper, not even for one that is stuck and ignores the quit: it is
// killed once its grace time is over, and reaped.
TEST_F (HelperTransportE2e, ClosingReturnsWhileAStuckHelperStillRunsWhichIsThenKilledAndReaped)
{
    open();
    ASSERT_TRUE (waitForReadyPages (1));
    const auto helper = transport->getHelperProcessId();
    ASSERT_EQ (kill (helper, SIGSTOP), 0);

    XErrorRecorder xErrors;
    close();
    EXPECT_EQ (kill (helper, 0), 0) << "closing waited for the helper";
    EXPECT_EQ (ChildReaper::pendingCount(), 1);

    // Gone, and no zombie left: kill answers for a zombie too.
    EXPECT_TRUE (pumpUntil ([&] { return kill (helper, 0) != 0; }, HelperProcess::graceMilliseconds + 10000));
    EXPECT_EQ (ChildReaper::pendingCount(), 0);
    EXPECT_TRUE (xErrors.errors().isEmpty()) << xErrors.errors().joinIntoString (", ");
}

TEST_F (HelperTransportE2e, AMissingHelperLeavesAUsableViewThatSaysSo)
{
    HelperTransportSettings settings;
    settings.userDataFolder = dataFolder;
    settings.helperExecutable = juce::File ("/nonexistent/kestrune-webview-helper");
    transport = std::make_unique<HelperTransport> (settings);
    transport->setClient (&client);
    window = std::make_unique<TestWindow> (*transport->getView(), windowBounds);
    transport->navigate ("juce://juce.backend/");

    ASSERT_TRUE (pumpUntil ([&] { return client.lostCount >= 1; }));
    // Reloading gives up after a few quick failures instead of starting helpers forever.
    for (int attempt = 0; attempt < 10; ++attempt)
    {
        transport->reload();
        pumpFor (50);
    }
    EXPECT_LE (client.lostCount, HelperTransport::maxQuickDeaths + 1);
    EXPECT_EQ (transport->getHelperProcessId(), -1);
    EXPECT_TRUE (dynamic_cast<HelperView&> (*transport->getView()).isBrowserLost());
    bool answered = false;
    transport->evaluate ("1", [&] (const Transport::EvaluationResult& result) { answered = ! result.succeeded(); });
    EXPECT_TRUE (answered);
}
