#pragma once

namespace bare
{
// How the host serves the plug-in. Strict is a conforming host. Lax behaves as some hosts in the
// field do, and notes what would break the plug-in there:
// - unregisterEventHandler removes one descriptor of the handler per call, and reports a removal only
//   when it made one;
// - the descriptors are a table keyed by descriptor: registering one again replaces its registration;
// - onFDIsSet and onTimer are called while that table is walked, so a registration added or removed
//   from inside either is noted (and then carried out safely, as in strict mode);
// - a closing window takes the frame from its view before calling removed().
enum class RunLoopMode
{
    strict,
    lax
};
} // namespace bare
