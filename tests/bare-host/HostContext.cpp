/*
 * Minimal host-side objects for loading a plug-in. The host application names itself and creates
 * nothing. The edit recorder prints each edit and restart request tagged with its instance number.
 * The memory-backed stream supports reading, writing and seeking. toUtf8 converts the plug-in's
 * UTF-16 strings for printing.
 */
#include "HostContext.h"

#include "Output.h"

#include <algorithm>
#include <cstring>

using namespace Steinberg;

namespace bare
{
tresult PLUGIN_API HostApplication::getName (Vst::String128 name)
{
    const char text[] = "Kestrune bare host";
    // The copy includes the terminating zero, so the name plus its terminator must fit in 128
    // units.
    static_assert (sizeof (text) <= 128);
    for (size_t i = 0; i < sizeof (text); ++i)
        name[i] = static_cast<Vst::TChar> (text[i]);
    return kResultOk;
}

tresult PLUGIN_API HostApplication::createInstance (TUID, TUID, void** object)
{
    *object = nullptr;
    return kNotImplemented;
}

EditRecorder::EditRecorder (int instanceNumber)
    : instance (instanceNumber)
{
}

tresult PLUGIN_API EditRecorder::beginEdit (Vst::ParamID id)
{
    printLine ("edit %d begin %u", instance, id);
    return kResultOk;
}

tresult PLUGIN_API EditRecorder::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    printLine ("edit %d perform %u %.6f", instance, id, value);
    return kResultOk;
}

tresult PLUGIN_API EditRecorder::endEdit (Vst::ParamID id)
{
    printLine ("edit %d end %u", instance, id);
    return kResultOk;
}

tresult PLUGIN_API EditRecorder::restartComponent (int32 flags)
{
    printLine ("restart %d %d", instance, flags);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::read (void* buffer, int32 count, int32* done)
{
    if (count < 0)
        return kInvalidArgument;
    // Write and seek both grow bytes to cover the cursor, so this subtraction cannot underflow. At
    // the end of the data n is 0, and kResultOk is returned with done set to 0.
    const auto available = bytes.size() - cursor;
    const auto n = std::min (static_cast<size_t> (count), available);
    std::memcpy (buffer, bytes.data() + cursor, n);
    cursor += n;
    if (done != nullptr)
        *done = static_cast<int32> (n);
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::write (void* buffer, int32 count, int32* done)
{
    if (count < 0)
        return kInvalidArgument;
    const auto n = static_cast<size_t> (count);
    // Writing past the end grows the buffer, while writing inside it overwrites in place. For
    // example, with 10 bytes and the cursor at 8, a 4-byte write leaves 12 bytes.
    if (cursor + n > bytes.size())
        bytes.resize (cursor + n);
    std::memcpy (bytes.data() + cursor, buffer, n);
    cursor += n;
    if (done != nullptr)
        *done = count;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::seek (int64 position, int32 mode, int64* result)
{
    int64 base = 0;
    if (mode == kIBSeekCur)
        base = static_cast<int64> (cursor);
    else if (mode == kIBSeekEnd)
        base = static_cast<int64> (bytes.size());
    else if (mode != kIBSeekSet)
        return kInvalidArgument;
    const auto target = base + position;
    if (target < 0)
        return kInvalidArgument;
    // Seeking beyond the end grows the buffer, which keeps the cursor within bytes.
    cursor = static_cast<size_t> (target);
    if (cursor > bytes.size())
        bytes.resize (cursor);
    if (result != nullptr)
        *result = target;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* position)
{
    if (position == nullptr)
        return kInvalidArgument;
    *position = static_cast<int64> (cursor);
    return kResultOk;
}

std::string toUtf8 (const Vst::TChar* text)
{
    std::string out;
    for (size_t i = 0; text[i] != 0; ++i)
    {
        auto unit = static_cast<char32_t> (text[i]);
        // A high surrogate followed by a low one combines into one code point. For example, D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (unit >= 0xD800 && unit < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
            unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t> (text[++i]) - 0xDC00);
        // The encoding goes by range: one byte below 0x80, two below 0x800, three below 0x10000,
        // and four above. For example, 0xE9 becomes C3 A9.
        if (unit < 0x80)
        {
            out += static_cast<char> (unit);
        }
        else if (unit < 0x800)
        {
            out += static_cast<char> (0xC0 | (unit >> 6));
            out += static_cast<char> (0x80 | (unit & 0x3F));
        }
        else if (unit < 0x10000)
        {
            out += static_cast<char> (0xE0 | (unit >> 12));
            out += static_cast<char> (0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char> (0x80 | (unit & 0x3F));
        }
        else
        {
            out += static_cast<char> (0xF0 | (unit >> 18));
            out += static_cast<char> (0x80 | ((unit >> 12) & 0x3F));
            out += static_cast<char> (0x80 | ((unit >> 6) & 0x3F));
            out += static_cast<char> (0x80 | (unit & 0x3F));
        }
    }
    return out;
}
} // namespace bare
