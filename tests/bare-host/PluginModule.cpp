/*
 * Loads a VST3 library, resolving a bundle directory to its Linux x86_64 shared object, runs its
 * entry point and keeps its factory. PluginInstance then builds the factory's first audio-effect
 * component and its controller, connects them, hands the component's state to the controller,
 * installs an EditRecorder and activates the component. Each destructor undoes its own steps in
 * reverse, guarded by flags that record which steps succeeded, so a half-built module or instance
 * is torn down only as far as it got.
 */
#include "PluginModule.h"

#include "HostContext.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>

using namespace Steinberg;

namespace bare
{
namespace
{
// A directory is taken as a bundle; any other path, including one stat cannot read, is returned
// unchanged. Example: "/x/Foo.vst3/" trims to "/x/Foo.vst3", the name becomes "Foo", and the
// result is "/x/Foo.vst3/Contents/x86_64-linux/Foo.so".
std::string libraryPath (const std::string& path)
{
    struct stat info
    {
    };
    if (stat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
        return path;
    auto bundle = path;
    // Trailing slashes go first so find_last_of lands on the separator before the bundle's name;
    // the size check keeps "/" intact.
    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();
    auto name = bundle.substr (bundle.find_last_of ('/') + 1);
    // Without ".vst3", rfind gives npos and the whole name is kept.
    name = name.substr (0, name.rfind (".vst3"));
    return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

template <typename Interface>
IPtr<Interface> queryFrom (FUnknown* object)
{
    void* answer = nullptr;
    // Null objects and failed queries both give an empty pointer; owned adopts the reference the
    // query added.
    if (object == nullptr || object->queryInterface (Interface::iid, &answer) != kResultOk || answer == nullptr)
        return {};
    return owned (static_cast<Interface*> (answer));
}

template <typename Interface>
IPtr<Interface> createFrom (IPluginFactory& factory, const TUID cid)
{
    void* object = nullptr;
    if (factory.createInstance (cid, Interface::iid, &object) != kResultOk || object == nullptr)
        return {};
    return owned (static_cast<Interface*> (object));
}
} // namespace

std::unique_ptr<PluginModule> PluginModule::load (const std::string& path, std::string& error)
{
    // Every early return destroys this module, so the destructor closes the library and skips
    // ModuleExit while entered is still false.
    std::unique_ptr<PluginModule> module (new PluginModule);
    const auto library = libraryPath (path);
    // RTLD_NOW makes unresolved symbols fail here rather than at a later call.
    module->handle = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->handle == nullptr)
    {
        error = dlerror();
        return nullptr;
    }

    using EntryFunction = bool (*) (void*);
    using FactoryFunction = IPluginFactory* (*)();
    const auto entry = reinterpret_cast<EntryFunction> (dlsym (module->handle, "ModuleEntry"));
    const auto getFactory = reinterpret_cast<FactoryFunction> (dlsym (module->handle, "GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr)
    {
        error = library + " exports no ModuleEntry or GetPluginFactory";
        return nullptr;
    }
    if (! entry (module->handle))
    {
        error = "ModuleEntry failed";
        return nullptr;
    }
    // Set only after a successful ModuleEntry, so ModuleExit is called only to pair with it.
    module->entered = true;
    module->pluginFactory = getFactory();
    if (module->pluginFactory == nullptr)
    {
        error = "GetPluginFactory returned nothing";
        return nullptr;
    }
    return module;
}

PluginModule::~PluginModule()
{
    // The factory is released while the library's code is still loaded, before ModuleExit and
    // dlclose.
    if (pluginFactory != nullptr)
        pluginFactory->release();
    if (entered)
    {
        using ExitFunction = bool (*)();
        if (const auto moduleExit = reinterpret_cast<ExitFunction> (dlsym (handle, "ModuleExit")))
            moduleExit();
    }
    if (handle != nullptr)
        dlclose (handle);
}

std::unique_ptr<PluginInstance> PluginInstance::create (PluginModule& module, FUnknown* hostContext, int number,
                                                        std::string& error)
{
    auto& factory = *module.factory();
    std::unique_ptr<PluginInstance> instance (new PluginInstance);

    // The loop stops at the first audio-effect class the factory actually makes.
    for (int32 i = 0; i < factory.countClasses() && ! instance->component; ++i)
    {
        PClassInfo info;
        if (factory.getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            instance->component = createFrom<Vst::IComponent> (factory, info.cid);
    }
    if (! instance->component)
    {
        error = "the factory made no audio module";
        return nullptr;
    }
    if (instance->component->initialize (hostContext) != kResultOk)
    {
        error = "the component did not initialise";
        return nullptr;
    }
    // Set only after initialize succeeds, so the destructor never terminates a component that
    // failed to initialise.
    instance->componentInitialised = true;

    // A component may be its own controller; otherwise the factory makes the controller it names.
    instance->editController = queryFrom<Vst::IEditController> (instance->component);
    if (! instance->editController)
    {
        TUID controllerId;
        if (instance->component->getControllerClassId (controllerId) != kResultOk)
        {
            error = "the component names no controller";
            return nullptr;
        }
        instance->editController = createFrom<Vst::IEditController> (factory, controllerId);
        if (! instance->editController)
        {
            error = "the factory made no edit controller";
            return nullptr;
        }
        if (instance->editController->initialize (hostContext) != kResultOk)
        {
            error = "the edit controller did not initialise";
            return nullptr;
        }
        // Left false for a component that is its own controller, so terminate is not called twice
        // on one object.
        instance->controllerInitialised = true;
    }

    instance->componentPoint = queryFrom<Vst::IConnectionPoint> (instance->component);
    instance->controllerPoint = queryFrom<Vst::IConnectionPoint> (instance->editController);
    // Only a separately made controller is connected; a combined one would be connected to itself.
    if (instance->controllerInitialised && instance->componentPoint && instance->controllerPoint)
    {
        instance->componentPoint->connect (instance->controllerPoint);
        instance->controllerPoint->connect (instance->componentPoint);
    }

    auto state = owned (new MemoryStream);
    if (instance->component->getState (state) == kResultOk)
    {
        // The stream is rewound so the controller reads the state from its start.
        state->seek (0, IBStream::kIBSeekSet, nullptr);
        instance->editController->setComponentState (state);
    }

    instance->handler = owned (new EditRecorder (number));
    instance->editController->setComponentHandler (instance->handler);

    if (auto processor = queryFrom<Vst::IAudioProcessor> (instance->component))
    {
        // A fixed setup of 32-bit realtime processing, 512-sample blocks at 48 kHz; its result is
        // ignored.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 512, 48000.0 };
        processor->setupProcessing (setup);
    }
    instance->active = instance->component->setActive (true) == kResultOk;
    return instance;
}

PluginInstance::~PluginInstance()
{
    // Teardown runs in reverse: deactivate, detach the handler, disconnect, then terminate
    // controller before component.
    if (active)
        component->setActive (false);
    if (editController)
        editController->setComponentHandler (nullptr);
    if (componentPoint && controllerPoint)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }
    componentPoint = nullptr;
    controllerPoint = nullptr;
    if (controllerInitialised)
        editController->terminate();
    editController = nullptr;
    if (componentInitialised)
        component->terminate();
    component = nullptr;
}
} // namespace bare
