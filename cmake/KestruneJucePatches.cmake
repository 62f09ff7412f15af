# A few framework modules are compiled from copies in the build tree, with the patches in cmake/patches
# applied to those copies; the installed framework is never touched. Each patch says why in its first line.
#
# Every target that compiles a module (kestrune_juce, the plug-in's VST3 wrapper, the host tool and the
# tests with their own framework copy) then compiles the patched copy.

# module folder | module target whose sources point into it | patches, applied in this order
set(KESTRUNE_JUCE_PATCHES
    "juce_audio_plugin_client|juce_audio_plugin_client_VST3|juce-7.0.5-vst3-private-data-size.patch|juce-7.0.5-vst3-shared-run-loop.patch|juce-7.0.5-vst3-unregister-from-attached-run-loop.patch"
    "juce_gui_basics|juce_gui_basics|juce-7.0.5-create-window-manager-atoms.patch|juce-7.0.5-window-tree-walk-without-x-errors.patch"
    "juce_gui_extra|juce_gui_extra|juce-7.0.5-xembed-forget-destroyed-client.patch|juce-7.0.5-xembed-follow-client-map-state.patch")

# Build trees that name the same folder share the copies, and with them the compiler cache's objects.
set(KESTRUNE_PATCHED_JUCE_DIR "${CMAKE_BINARY_DIR}/patched-juce" CACHE PATH
    "Where the patched copies of framework modules are made")
set(_copy_root "${KESTRUNE_PATCHED_JUCE_DIR}")
find_program(KESTRUNE_PATCH_PROGRAM patch REQUIRED)

function(_kestrune_patch_module module target patches)
    set(_original "${KESTRUNE_JUCE_INCLUDE_DIR}/${module}")
    set(_copy "${_copy_root}/${module}")

    # Made again whenever a patch changes.
    set(_fingerprint "")
    foreach(_patch IN LISTS patches)
        set(_file "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/patches/${_patch}")
        file(SHA256 "${_file}" _hash)
        string(APPEND _fingerprint "${_hash}\n")
        set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_file}")
    endforeach()
    set(_stamp "${_copy_root}/${module}.patches-applied.txt")
    set(_applied "")
    if(EXISTS "${_stamp}")
        file(READ "${_stamp}" _applied)
    endif()

    if(NOT _applied STREQUAL _fingerprint OR NOT EXISTS "${_copy}")
        file(REMOVE_RECURSE "${_copy}")
        file(MAKE_DIRECTORY "${_copy_root}")
        file(COPY "${_original}" DESTINATION "${_copy_root}")
        foreach(_patch IN LISTS patches)
            execute_process(
                COMMAND "${KESTRUNE_PATCH_PROGRAM}" --forward --batch -p1
                        -i "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/patches/${_patch}"
                WORKING_DIRECTORY "${_copy}"
                RESULT_VARIABLE _result
                OUTPUT_VARIABLE _output
                ERROR_VARIABLE _output)
            if(NOT _result EQUAL 0)
                message(FATAL_ERROR "Could not apply ${_patch} to the framework's ${module}:\n${_output}")
            endif()
        endforeach()
        file(WRITE "${_stamp}" "${_fingerprint}")
    endif()

    # Point the module's target at the patched copy of its sources.
    get_target_property(_sources ${target} INTERFACE_SOURCES)
    list(TRANSFORM _sources REPLACE "^${_original}/" "${_copy}/")
    set(_compiled ${_sources})
    list(FILTER _compiled INCLUDE REGEX "^${_copy}/.*\\.cpp$")
    if(NOT _compiled)
        message(FATAL_ERROR "The framework's ${module} sources were not found for ${target}: ${_sources}")
    endif()
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES "${_sources}")
endfunction()

foreach(_entry IN LISTS KESTRUNE_JUCE_PATCHES)
    string(REPLACE "|" ";" _fields "${_entry}")
    list(GET _fields 0 _module)
    list(GET _fields 1 _target)
    list(SUBLIST _fields 2 -1 _patches)
    _kestrune_patch_module("${_module}" "${_target}" "${_patches}")
endforeach()
