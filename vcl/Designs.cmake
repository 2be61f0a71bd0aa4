# vcl_embed_designs(<target> <file.dfm>...)
#
# Builds the design descriptions into <target>, the same way for every widgetset: one generated
# C++ source holds each file's bytes and registers them under the file's name
# (vcl/BuiltInDesigns.h), which TApplication::Initialize loads. Editing a .dfm rebuilds it.

include_guard(GLOBAL)

function(vcl_embed_designs target)
    if(NOT ARGN)
        message(FATAL_ERROR "vcl_embed_designs(${target} <file.dfm>...): no designs given")
    endif()
    set(designs)
    foreach(design IN LISTS ARGN)
        cmake_path(ABSOLUTE_PATH design BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
        list(APPEND designs ${design})
    endforeach()
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}_designs.cpp)
    set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/EmbedDesigns.cmake)
    string(REPLACE ";" "|" listed "${designs}")
    add_custom_command(OUTPUT ${generated}
        COMMAND ${CMAKE_COMMAND} "-DDESIGNS=${listed}" -DOUTPUT=${generated}
                -P ${script}
        DEPENDS ${designs} ${script}
        COMMENT "Building the designs into ${target}"
        VERBATIM)
    target_sources(${target} PRIVATE ${generated})
endfunction()
