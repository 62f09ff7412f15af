#pragma once

#include <pluginterfaces/base/funknown.h>

#include <atomic>

namespace bare
{
// Reference counting and interface lookup for the objects the host hands to the plug-in. An object
// starts with one reference, which Steinberg::owned adopts.
// The SDK's interfaces have no virtual destructors by design; only release() deletes, through this
// class's virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <typename First, typename... Others>
class HostObject
    : public First
    , public Others...
{
public:
    HostObject() = default;
    HostObject (const HostObject&) = delete;
    HostObject& operator= (const HostObject&) = delete;
    virtual ~HostObject() = default;

    Steinberg::uint32 PLUGIN_API addRef() override
    {
        return ++references;
    }

    Steinberg::uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** object) override
    {
        if (Steinberg::FUnknownPrivate::iidEqual (wanted, Steinberg::FUnknown::iid))
            return hand (static_cast<First*> (this), object);
        if (offer<First> (wanted, object) || (offer<Others> (wanted, object) || ...))
            return Steinberg::kResultOk;
        *object = nullptr;
        return Steinberg::kNoInterface;
    }

protected:
    template <typename Interface>
    Steinberg::tresult hand (Interface* answer, void** object)
    {
        answer->addRef();
        *object = answer;
        return Steinberg::kResultOk;
    }

private:
    template <typename Interface>
    bool offer (const Steinberg::TUID wanted, void** object)
    {
        if (! Steinberg::FUnknownPrivate::iidEqual (wanted, Interface::iid))
            return false;
        hand (static_cast<Interface*> (this), object);
        return true;
    }

    std::atomic<Steinberg::uint32> references { 1 };
};
#pragma GCC diagnostic pop
} // namespace bare
