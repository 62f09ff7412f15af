#include "DataFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace kestrune::web;

namespace
{
// Sets an environment variable for the life of the object.
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const juce::String& value)
        : name (variableName)
    {
        if (const auto* old = std::getenv (name))
            previous = juce::String (old);
        setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironment()
    {
        if (previous.has_value())
            setenv (name, previous->toRawUTF8(), 1);
        else
            unsetenv (name);
    }

private:
    const char* name;
    std::optional<juce::String> previous;
};

mode_t permissionsOf (const juce::File& f)
{
    struct stat info = {};
    lstat (f.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 0777;
}

struct BrowserDataFolder : ::testing::Test
{
    juce::TemporaryFile scratchFile;
    juce::File scratch = scratchFile.getFile();

    void SetUp() override
    {
        ASSERT_TRUE (scratch.createDirectory());
    }
    void TearDown() override
    {
        scratch.deleteRecursively();
    }
};
} // namespace

TEST_F (BrowserDataFolder, AFolderInASharedTemporaryDirectoryMovesToTheUsersDataDirectory)
{
    const auto dataHome = scratch.getChildFile ("data");
    const auto home = scratch.getChildFile ("home");
    ScopedEnvironment xdg ("XDG_DATA_HOME", dataHome.getFullPathName());
    ScopedEnvironment homeVariable ("HOME", home.getFullPathName());
    const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);

    struct Case
    {
        juce::File requested, expected;
    };

    // The editor's folder, as the Windows form names it, comes first.
    for (const auto& c :
         { Case { temporary.getChildFile ("Kestrune_WebView"), dataHome.getChildFile ("Kestrune_WebView") },
           Case { juce::File ("/tmp/Kestrune_WebView"), dataHome.getChildFile ("Kestrune_WebView") },
           Case { juce::File ("/var/tmp/a/b"), dataHome.getChildFile ("a/b") },
           Case { juce::File ("/dev/shm/x"), dataHome.getChildFile ("x") },
           Case { juce::File(), dataHome.getChildFile ("kestrune-webview") },
           Case { dataHome.getChildFile ("own"), dataHome.getChildFile ("own") },
           Case { juce::File ("/srv/webview-data"), juce::File ("/srv/webview-data") } })
        EXPECT_EQ (resolveBrowserDataFolder (c.requested).getFullPathName(), c.expected.getFullPathName())
            << c.requested.getFullPathName();

    // A relative XDG_DATA_HOME is not valid: the default under HOME applies.
    ScopedEnvironment relative ("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ (resolveBrowserDataFolder (juce::File ("/tmp/Kestrune_WebView")),
               home.getChildFile (".local/share/Kestrune_WebView"));
}

TEST_F (BrowserDataFolder, IsCreatedForTheOwnerOnlyAndRefusedWhenNotTheUsersAlone)
{
    // Created with its missing parents, none of them open to others.
    const auto folder = scratch.getChildFile ("share/Kestrune_WebView");
    ASSERT_TRUE (preparePrivateFolder (folder));
    EXPECT_EQ (permissionsOf (folder), 0700u);
    EXPECT_EQ (permissionsOf (folder.getParentDirectory()), 0700u);

    // One of ours that others could read is closed.
    const auto open = scratch.getChildFile ("open");
    ASSERT_EQ (mkdir (open.getFullPathName().toRawUTF8(), 0777), 0);
    chmod (open.getFullPathName().toRawUTF8(), 0777);
    EXPECT_TRUE (preparePrivateFolder (open));
    EXPECT_EQ (permissionsOf (open), 0700u);

    // A link, even to a folder of ours, and a file are refused.
    const auto link = scratch.getChildFile ("link");
    ASSERT_EQ (symlink (folder.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    EXPECT_FALSE (preparePrivateFolder (link));
    const auto file = scratch.getChildFile ("file");
    ASSERT_TRUE (file.create());
    EXPECT_FALSE (preparePrivateFolder (file));

    // A folder someone else made first (as anyone can in /tmp) is refused and left as it is.
    auto foreign = juce::File ("/usr/share");
    if (geteuid() == 0)
    {
        foreign = scratch.getChildFile ("planted");
        ASSERT_EQ (mkdir (foreign.getFullPathName().toRawUTF8(), 0777), 0);
        chmod (foreign.getFullPathName().toRawUTF8(), 0777);
        ASSERT_EQ (chown (foreign.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    }
    const auto before = permissionsOf (foreign);
    EXPECT_FALSE (preparePrivateFolder (foreign));
    EXPECT_EQ (permissionsOf (foreign), before);
}
