# The JUCE modules are compiled once, into kestrune_juce, and every target of the plug-in links
# that library. The module configuration below is therefore the same for the engine, the editor,
# the plug-in wrapper and the tests.
#
# kestrune_juce_config holds that configuration so that targets which compile their own copy of
# the modules (the host tool, which needs plug-in hosting) can share it.

set(KESTRUNE_JUCE_INCLUDE_DIR "${JUCE_MODULES_DIR}")
if(NOT KESTRUNE_JUCE_INCLUDE_DIR)
    get_target_property(KESTRUNE_JUCE_INCLUDE_DIR juce::juce_core INTERFACE_JUCE_MODULE_PATH)
endif()

add_library(kestrune_juce_config INTERFACE)
target_compile_definitions(kestrune_juce_config INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_LAME_AUDIO_FORMAT=0
    JUCE_USE_WINDOWS_MEDIA_FORMAT=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_ALSA=0
    JUCE_JACK=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)
target_link_libraries(kestrune_juce_config INTERFACE
    juce::juce_recommended_config_flags)

# Framework code: its warnings are not ours.
set(KESTRUNE_JUCE_QUIET_OPTIONS -w)

add_library(kestrune_juce STATIC)
if(KESTRUNE_SANITIZE AND NOT KESTRUNE_SANITIZE_FRAMEWORK)
    set_property(TARGET kestrune_juce PROPERTY COMPILE_OPTIONS "")
endif()
target_link_libraries(kestrune_juce
    PRIVATE
        juce::juce_audio_processors
        juce::juce_audio_devices
        juce::juce_dsp
        juce::juce_gui_extra
    PUBLIC
        kestrune_juce_config
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
target_compile_options(kestrune_juce PRIVATE ${KESTRUNE_JUCE_QUIET_OPTIONS})
target_compile_definitions(kestrune_juce PUBLIC JUCE_USE_XRANDR=1 JUCE_USE_XINERAMA=1
    INTERFACE $<TARGET_PROPERTY:kestrune_juce,COMPILE_DEFINITIONS>)
# Consumers see the module headers as system headers.
target_include_directories(kestrune_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:kestrune_juce,INCLUDE_DIRECTORIES>)
set_target_properties(kestrune_juce PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
