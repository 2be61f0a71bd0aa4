# wayland_client_protocol(<target> <protocol.xml> [NAME <name>] [HEADER <file.h>])
#
# Generates a Wayland protocol's client code with wayland-scanner into the build folder of the
# directory that calls it, and adds it to <target>, that folder on its include path: the header
# <name>-client-protocol.h (or HEADER) and the interface code <name>-protocol.c. NAME is the
# protocol file's name without its extension unless given. Used by the layer's Wayland side, the
# test kit and the benchmark; Linux builds only.

include_guard(GLOBAL)

find_program(WAYLAND_SCANNER_EXECUTABLE wayland-scanner)

function(wayland_client_protocol target xml)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "NAME;HEADER" "")
    if(NOT WAYLAND_SCANNER_EXECUTABLE)
        message(FATAL_ERROR "${target} needs wayland-scanner (libwayland-bin) for ${xml}")
    endif()
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "wayland_client_protocol(${target} ${xml} [NAME <name>] "
                            "[HEADER <file.h>]): got '${arg_UNPARSED_ARGUMENTS}'")
    endif()
    set(name ${arg_NAME})
    if(NOT name)
        get_filename_component(name ${xml} NAME_WE)
    endif()
    set(header ${arg_HEADER})
    if(NOT header)
        set(header ${name}-client-protocol.h)
    endif()
    set(dir ${CMAKE_CURRENT_BINARY_DIR}/wayland-protocols)
    add_custom_command(OUTPUT ${dir}/${header} ${dir}/${name}-protocol.c
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
        COMMAND ${WAYLAND_SCANNER_EXECUTABLE} client-header ${xml} ${dir}/${header}
        COMMAND ${WAYLAND_SCANNER_EXECUTABLE} private-code ${xml} ${dir}/${name}-protocol.c
        DEPENDS ${xml} VERBATIM)
    target_sources(${target} PRIVATE ${dir}/${header} ${dir}/${name}-protocol.c)
    target_include_directories(${target} PRIVATE ${dir})
endfunction()
