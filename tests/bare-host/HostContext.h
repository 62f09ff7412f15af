#pragma once

#include "HostObject.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <string>
#include <vector>

// What the host gives the plug-in besides its windows: the host context, the component handler and
// a stream for the component's state.
namespace bare
{
class HostApplication : public HostObject<Steinberg::Vst::IHostApplication>
{
public:
    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 name) override;
    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID cid, Steinberg::TUID iid, void** object) override;
};

// Prints every edit of the controller's parameters, tagged with the instance's number:
//   edit <instance> begin <id> | edit <instance> perform <id> <value> | edit <instance> end <id>
class EditRecorder : public HostObject<Steinberg::Vst::IComponentHandler>
{
public:
    explicit EditRecorder (int instanceNumber);

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

private:
    const int instance;
};

class MemoryStream : public HostObject<Steinberg::IBStream>
{
public:
    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 count, Steinberg::int32* done) override;
    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 count, Steinberg::int32* done) override;
    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 position, Steinberg::int32 mode,
                                        Steinberg::int64* result) override;
    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* position) override;

private:
    std::vector<char> bytes;
    size_t cursor = 0;
};

std::string toUtf8 (const Steinberg::Vst::TChar* text);
} // namespace bare
