// Loads the built module with dlopen and checks what its VST3 factory tells a host, through the raw
// SDK interfaces: no framework code sits between this test and the module.
#define INIT_CLASS_IID
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <codecvt>
#include <locale>
#include <string>

using namespace Steinberg;

namespace
{
// The path comes from the KESTRUNE_VST3_LIBRARY macro.
const char* modulePath()
{
    return KESTRUNE_VST3_LIBRARY;
}

// Converts a null-terminated UTF-16 SDK string to UTF-8 so it compares with plain literals. char16
// is read as char16_t, which has the same width.
std::string utf8 (const char16* text)
{
    std::u16string s (reinterpret_cast<const char16_t*> (text));
    std::wstring_convert<std::codecvt_utf8_utf16<char16_t>, char16_t> convert;
    return convert.to_bytes (s);
}

// Packs four characters big-endian with the first in the top byte, so "ABCD" gives 0x41424344.
// Each character goes through uint8 so that a byte above 0x7F is not sign-extended into the higher
// bits.
constexpr uint32 fourCharacterCode (const char (&code)[5])
{
    return (uint32 (uint8 (code[0])) << 24) | (uint32 (uint8 (code[1])) << 16) | (uint32 (uint8 (code[2])) << 8) |
           uint32 (uint8 (code[3]));
}

// The component and controller IDs differ only in their second word; both end with the same two
// four-character codes.
FUID componentID()
{
    return FUID (0xABCDEF01, 0x9182FAEB, fourCharacterCode ("Tmsv"), fourCharacterCode ("Kstr"));
}

FUID controllerID()
{
    return FUID (0xABCDEF01, 0x1234ABCD, fourCharacterCode ("Tmsv"), fourCharacterCode ("Kstr"));
}

class Module : public ::testing::Test
{
protected:
    // Follows the load order of a Linux host: dlopen, then ModuleEntry with the handle, then
    // GetPluginFactory. RTLD_NOW resolves every symbol at load, so a missing symbol fails here and
    // not in the middle of a test.
    void SetUp() override
    {
        handle = dlopen (modulePath(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE (handle, nullptr) << dlerror();

        using EntryFn = bool (*) (void*);
        auto moduleEntry = reinterpret_cast<EntryFn> (dlsym (handle, "ModuleEntry"));
        ASSERT_NE (moduleEntry, nullptr);
        ASSERT_TRUE (moduleEntry (handle));

        using GetFactoryFn = IPluginFactory* (*)();
        auto getFactory = reinterpret_cast<GetFactoryFn> (dlsym (handle, "GetPluginFactory"));
        ASSERT_NE (getFactory, nullptr);
        // The factory is released in TearDown before ModuleExit and dlclose, so no factory code
        // runs after the module unloads.
        factory = getFactory();
        ASSERT_NE (factory, nullptr);
    }

    // Undoes SetUp in reverse order. A failed ASSERT in SetUp returns early, so each step checks
    // whether its part was reached.
    void TearDown() override
    {
        if (factory != nullptr)
            factory->release();
        if (handle != nullptr)
        {
            using ExitFn = bool (*)();
            if (auto moduleExit = reinterpret_cast<ExitFn> (dlsym (handle, "ModuleExit")))
                moduleExit();
            dlclose (handle);
        }
    }

    // Asks for a newer factory interface and returns null if the module lacks it. A success hands
    // over a reference the caller must release, as the class test does.
    template <typename Interface>
    Interface* query()
    {
        void* result = nullptr;
        if (factory->queryInterface (Interface::iid, &result) != kResultOk)
            return nullptr;
        return static_cast<Interface*> (result);
    }

    void* handle = nullptr;
    IPluginFactory* factory = nullptr;
};

TEST_F (Module, FactoryInfoNamesTheVendorWithEmptyAddresses)
{
    PFactoryInfo info;
    // Flags must be exactly kUnicode, checked both by name and by its value 16, so no other
    // factory flag may be set.
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);
    EXPECT_STREQ (info.vendor, "Tamsivel Audio");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
    EXPECT_EQ (info.flags, 16);
}

TEST_F (Module, OffersTheComponentThenTheControllerInEveryForm)
{
    // There are exactly two classes, the component at index 0 and the controller at index 1.
    ASSERT_EQ (factory->countClasses(), 2);

    auto* factory2 = query<IPluginFactory2>();
    auto* factory3 = query<IPluginFactory3>();
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    const struct
    {
        FUID id;
        const char* category;
    } expected[] = { { componentID(), "Audio Module Class" }, { controllerID(), "Component Controller Class" } };

    // Each class is read three ways, as plain, version 2 and Unicode info, and all three must
    // agree on ID, category and name. Class flags, subcategories, vendor and versions are checked
    // only in the two later forms, which carry them.
    for (int32 i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        PClassInfo info;
        ASSERT_EQ (factory->getClassInfo (i, &info), kResultOk);
        EXPECT_TRUE (FUID::fromTUID (info.cid) == expected[i].id);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        // kManyInstances is checked again as its raw value, the largest signed 32-bit integer.
        EXPECT_EQ (info.cardinality, 2147483647);
        EXPECT_STREQ (info.category, expected[i].category);
        EXPECT_STREQ (info.name, "Kestrune");

        PClassInfo2 info2;
        ASSERT_EQ (factory2->getClassInfo2 (i, &info2), kResultOk);
        EXPECT_TRUE (FUID::fromTUID (info2.cid) == expected[i].id);
        EXPECT_STREQ (info2.category, expected[i].category);
        EXPECT_STREQ (info2.name, "Kestrune");
        EXPECT_EQ (info2.classFlags, 2u);
        EXPECT_STREQ (info2.subCategories, "Instrument|Synth");
        EXPECT_STREQ (info2.vendor, "Tamsivel Audio");
        EXPECT_STREQ (info2.version, "1.4.1");
        // The reported SDK version must be the one this test was built against.
        EXPECT_STREQ (info2.sdkVersion, kVstVersionString);

        PClassInfoW infoW;
        ASSERT_EQ (factory3->getClassInfoUnicode (i, &infoW), kResultOk);
        EXPECT_TRUE (FUID::fromTUID (infoW.cid) == expected[i].id);
        EXPECT_STREQ (infoW.category, expected[i].category);
        EXPECT_EQ (utf8 (infoW.name), "Kestrune");
        EXPECT_EQ (infoW.classFlags, 2u);
        EXPECT_STREQ (infoW.subCategories, "Instrument|Synth");
        EXPECT_EQ (utf8 (infoW.vendor), "Tamsivel Audio");
        EXPECT_EQ (utf8 (infoW.version), "1.4.1");
        EXPECT_EQ (utf8 (infoW.sdkVersion), kVstVersionString);
    }

    factory2->release();
    factory3->release();
}

TEST_F (Module, ClassIdsAreMadeFromTheTwoFourCharacterCodes)
{
    // Independent of the platform's byte layout: the same logical ID, compared as the SDK compares IDs.
    char text[33] {};
    // toString writes 32 hex digits plus a terminator, hence the 33-character buffer.
    componentID().toString (text);
    EXPECT_STREQ (text, "ABCDEF019182FAEB546D73764B737472");
    controllerID().toString (text);
    EXPECT_STREQ (text, "ABCDEF011234ABCD546D73764B737472");
}

TEST_F (Module, CreatesTheComponentWithItsBusesAndRefusesUnknownIds)
{
    Vst::IComponent* component = nullptr;
    ASSERT_EQ (
        factory->createInstance (componentID().toTUID(), Vst::IComponent::iid, reinterpret_cast<void**> (&component)),
        kResultOk);
    ASSERT_NE (component, nullptr);
    // Initialising with a null host context must still succeed.
    ASSERT_EQ (component->initialize (nullptr), kResultOk);

    TUID controllerClass {};
    ASSERT_EQ (component->getControllerClassId (controllerClass), kResultOk);
    EXPECT_TRUE (FUID::fromTUID (controllerClass) == controllerID());

    // Buses of an instrument: no audio input, one stereo output, and one event input with no event
    // output.
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kInput), 0);
    EXPECT_EQ (component->getBusCount (Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ (component->getBusCount (Vst::kEvent, Vst::kOutput), 0);
    ASSERT_EQ (component->getBusCount (Vst::kEvent, Vst::kInput), 1);

    Vst::BusInfo midiIn {};
    ASSERT_EQ (component->getBusInfo (Vst::kEvent, Vst::kInput, 0, midiIn), kResultOk);
    EXPECT_EQ (utf8 (midiIn.name), "MIDI Input");
    // The event bus has 16 channels, one for each MIDI channel.
    EXPECT_EQ (midiIn.channelCount, 16);
    EXPECT_EQ (midiIn.busType, Vst::kMain);
    EXPECT_TRUE ((midiIn.flags & Vst::BusInfo::kDefaultActive) != 0);

    Vst::BusInfo output {};
    ASSERT_EQ (component->getBusInfo (Vst::kAudio, Vst::kOutput, 0, output), kResultOk);
    EXPECT_EQ (utf8 (output.name), "Output");
    EXPECT_EQ (output.channelCount, 2);

    // Terminate comes before release, undoing initialize.
    component->terminate();
    component->release();

    // An unknown class ID must fail and leave the out pointer null.
    void* nothing = nullptr;
    const FUID unknown (0x12345678, 0x9ABCDEF0, fourCharacterCode ("Tmsv"), fourCharacterCode ("Nope"));
    EXPECT_NE (factory->createInstance (unknown.toTUID(), FUnknown::iid, &nothing), kResultOk);
    EXPECT_EQ (nothing, nullptr);
}

TEST_F (Module, CreatesTheEditControllerOnItsOwn)
{
    Vst::IEditController* controller = nullptr;
    // The controller is created with no component, as a host may do when it runs the two apart.
    ASSERT_EQ (factory->createInstance (controllerID().toTUID(), Vst::IEditController::iid,
                                        reinterpret_cast<void**> (&controller)),
               kResultOk);
    ASSERT_NE (controller, nullptr);
    EXPECT_EQ (controller->initialize (nullptr), kResultOk);
    controller->terminate();
    controller->release();
}
} // namespace
