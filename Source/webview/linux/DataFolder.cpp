/*
 * Picks the folder where browser data is kept and makes it private to the effective user.
 * resolveBrowserDataFolder finds the user's data home and moves requested folders out of shared
 * temporary directories into it; preparePrivateFolder creates the chosen folder and checks its
 * owner and permissions.
 */
#include "DataFolder.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrune::web
{
namespace
{
constexpr const char* defaultFolderName = "kestrune-webview";

juce::File userDataHome()
{
    // A relative XDG_DATA_HOME is ignored; a missing or relative HOME falls back to the password
    // entry of the effective user.
    if (const auto* xdg = std::getenv ("XDG_DATA_HOME"); xdg != nullptr && juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);

    const char* home = std::getenv ("HOME");
    if (home == nullptr || ! juce::File::isAbsolutePath (home))
        if (const auto* entry = getpwuid (geteuid()))
            home = entry->pw_dir;
    if (home == nullptr || ! juce::File::isAbsolutePath (home))
        return {};

    return juce::File (home).getChildFile (".local/share");
}

// The first directory containing the folder wins, so with the framework's at /tmp, /tmp/a/b
// becomes <data home>/a/b.
juce::Array<juce::File> sharedTemporaryDirectories()
{
    // The framework's first: it may lie inside one of the others.
    return { juce::File::getSpecialLocation (juce::File::tempDirectory), juce::File ("/tmp"), juce::File ("/var/tmp"),
             juce::File ("/dev/shm") };
}

bool isOwnedPrivateFolder (const char* path, bool narrowPermissions)
{
    struct stat info = {};
    // lstat does not follow a symbolic link, so a link fails the directory test.
    if (lstat (path, &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != geteuid())
        return false;

    // No group or other bits set means already private; otherwise it is narrowed to 0700 only when
    // asked to.
    if ((info.st_mode & 077) == 0)
        return true;
    return narrowPermissions && chmod (path, 0700) == 0;
}
} // namespace

juce::File resolveBrowserDataFolder (const juce::File& requested)
{
    const auto home = userDataHome();
    if (requested == juce::File())
        return home == juce::File() ? juce::File() : home.getChildFile (defaultFolderName);

    if (home != juce::File() && requested.isAChildOf (home))
        return requested;

    for (const auto& temporary : sharedTemporaryDirectories())
        if (requested.isAChildOf (temporary))
            return home == juce::File() ? juce::File() : home.getChildFile (requested.getRelativePathFrom (temporary));

    return requested;
}

bool preparePrivateFolder (const juce::File& folder)
{
    if (folder == juce::File())
        return false;

    // Parents that are missing are made private too, as the data directory itself should be.
    juce::Array<juce::File> missing;
    // The loop stops at the root, whose parent is itself; inserting at the front creates each
    // parent before its children.
    for (auto f = folder; ! f.exists() && f != f.getParentDirectory(); f = f.getParentDirectory())
        missing.insert (0, f);
    for (const auto& f : missing)
        if (mkdir (f.getFullPathName().toRawUTF8(), 0700) != 0 && errno != EEXIST)
            return false;

    return isOwnedPrivateFolder (folder.getFullPathName().toRawUTF8(), true);
}
} // namespace kestrune::web
