#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>

#include <memory>
#include <string>

namespace bare
{
// The plug-in's library: dlopen, ModuleEntry and the factory; released, ModuleExit and dlclose when
// destroyed.
class PluginModule
{
public:
    // A bundle folder (Name.vst3) or the library itself.
    static std::unique_ptr<PluginModule> load (const std::string& path, std::string& error);
    ~PluginModule();

    PluginModule (const PluginModule&) = delete;
    PluginModule& operator= (const PluginModule&) = delete;

    Steinberg::IPluginFactory* factory() const
    {
        return pluginFactory;
    }

private:
    PluginModule() = default;

    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
};

// One component and its edit controller, initialised, connected both ways, the controller given the
// component's state and a handler that prints its edits; the component is active.
class PluginInstance
{
public:
    static std::unique_ptr<PluginInstance> create (PluginModule& module, Steinberg::FUnknown* hostContext, int number,
                                                   std::string& error);
    ~PluginInstance();

    PluginInstance (const PluginInstance&) = delete;
    PluginInstance& operator= (const PluginInstance&) = delete;

    Steinberg::Vst::IEditController* controller() const
    {
        return editController;
    }

private:
    PluginInstance() = default;

    Steinberg::IPtr<Steinberg::Vst::IComponent> component;
    Steinberg::IPtr<Steinberg::Vst::IEditController> editController;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentPoint, controllerPoint;
    Steinberg::IPtr<Steinberg::Vst::IComponentHandler> handler;
    bool componentInitialised = false, controllerInitialised = false, active = false;
};
} // namespace bare
