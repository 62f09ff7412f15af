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

if(KESTRUNE_SANITIZE)
    add_compile_options(-fsanitize=${KESTRUNE_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=${KESTRUNE_SANITIZE})
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()
