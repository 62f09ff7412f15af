#pragma once

#include <juce_core/juce_core.h>

namespace kestrune::web
{
// Where the browser keeps its data on Linux (local storage, caches), and keeping it private.
//
// The folder the options name is used as it is, unless it lies inside a temporary directory that
// other users can write to as well (/tmp, /var/tmp, /dev/shm, or the framework's temporary
// directory, which is /tmp unless TMPDIR says otherwise): such a folder moves, with its path below
// the temporary directory, into the user's own data directory, $XDG_DATA_HOME or else
// ~/.local/share. So the Windows form, a folder "Kestrune_WebView" in the temporary directory,
// becomes ~/.local/share/Kestrune_WebView. No folder given means "kestrune-webview" there. A folder
// inside the data directory stays where it is, wherever that directory is.
// Returns an empty File when the user has no home to keep data in.
juce::File resolveBrowserDataFolder (const juce::File& requested);

// Creates the folder and any missing parents with owner-only permissions, and checks it: a real
// folder (not a symbolic link) owned by this user, its permissions narrowed to the owner if they
// were wider. Returns false, and leaves an existing folder as it is, when it is not this user's.
bool preparePrivateFolder (const juce::File& folder);
} // namespace kestrune::web
