# Warnings for the project's own code. Framework code is compiled in separate targets (or as
# system headers) so that its own warnings never fail our build.
add_library(kestrune_warnings INTERFACE)
target_compile_options(kestrune_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Wunused
    -Woverloaded-virtual -Wconversion -Wsign-conversion
    -Wdouble-promotion -Wformat=2 -Werror
    # JUCE headers are included as system headers, but template instantiations inside our
    # own translation units still raise these two false positives under g++ 12.
    -Wno-dangling-pointer -Wno-stringop-overflow)

# With KESTRUNE_SANITIZE_FRAMEWORK off the framework library is built exactly as in an ordinary tree (so the
# compiler cache serves it) and only the project's own code is instrumented; locks and atomics inside the
# framework are still seen through the sanitizer runtime.
option(KESTRUNE_SANITIZE_FRAMEWORK "Instrument the framework library as well" ON)
if(KESTRUNE_SANITIZE)
    add_compile_options(-fsanitize=${KESTRUNE_SANITIZE} -fno-omit-frame-pointer -g1)
    add_link_options(-fsanitize=${KESTRUNE_SANITIZE})
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()
