# The plug-in compiles the framework's VST3 wrapper from a copy of its module in the build tree, with the
# patches in cmake/patches applied to that copy; the installed framework is never touched.

set(KESTRUNE_WRAPPER_PATCHES
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce-7.0.5-vst3-private-data-size.patch")

set(_module "${KESTRUNE_JUCE_INCLUDE_DIR}/juce_audio_plugin_client")
set(_copy_root "${CMAKE_BINARY_DIR}/patched-juce")
set(_copy "${_copy_root}/juce_audio_plugin_client")

# Made again whenever a patch changes.
set(_fingerprint "")
foreach(_patch IN LISTS KESTRUNE_WRAPPER_PATCHES)
    file(SHA256 "${_patch}" _hash)
    string(APPEND _fingerprint "${_hash}\n")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_patch}")
endforeach()
set(_stamp "${_copy_root}/patches-applied.txt")
set(_applied "")
if(EXISTS "${_stamp}")
    file(READ "${_stamp}" _applied)
endif()

if(NOT _applied STREQUAL _fingerprint OR NOT EXISTS "${_copy}")
    find_program(KESTRUNE_PATCH_PROGRAM patch REQUIRED)
    file(REMOVE_RECURSE "${_copy_root}")
    file(MAKE_DIRECTORY "${_copy_root}")
    file(COPY "${_module}" DESTINATION "${_copy_root}")
    foreach(_patch IN LISTS KESTRUNE_WRAPPER_PATCHES)
        execute_process(
            COMMAND "${KESTRUNE_PATCH_PROGRAM}" --forward --batch -p1 -i "${_patch}"
            WORKING_DIRECTORY "${_copy}"
            RESULT_VARIABLE _result
            OUTPUT_VARIABLE _output
            ERROR_VARIABLE _output)
        if(NOT _result EQUAL 0)
            message(FATAL_ERROR "Could not apply ${_patch} to the framework's VST3 wrapper:\n${_output}")
        endif()
    endforeach()
    file(WRITE "${_stamp}" "${_fingerprint}")
endif()

# Point the framework's VST3 wrapper target at the patched copy of its source.
get_target_property(_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(TRANSFORM _sources REPLACE "^${_module}/" "${_copy}/")
if(NOT "${_copy}/juce_audio_plugin_client_VST3.cpp" IN_LIST _sources)
    message(FATAL_ERROR "The framework's VST3 wrapper source was not found in: ${_sources}")
endif()
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${_sources}")
