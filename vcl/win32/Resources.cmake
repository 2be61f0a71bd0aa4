# vcl_win32_resources(<target> ICON <file.ico>
#                     [TITLE <text>] [LANGUAGE <Windows language id, 0x0409 by default>])
#
# Builds into a program of the Win32 widgetset what Windows reads of it: its icon (resource 1,
# which the application object puts on its windows), a version resource from the project's
# version, and a manifest (common controls 6, per-monitor DPI awareness v2). The designs are
# built in as on every platform (vcl_embed_designs, vcl/Designs.cmake).
#
# TITLE is the name Windows shows for the program where it shows no window's title: Task
# Manager's list of processes and the file's Properties read FileDescription and ProductName
# (the project's description without one). LANGUAGE is the language of the version resource's
# strings.

include_guard(GLOBAL)

function(vcl_win32_resources target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "ICON;TITLE;LANGUAGE" "")
    if(NOT arg_ICON OR arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "vcl_win32_resources(${target} ICON <ico> [TITLE <text>] "
                            "[LANGUAGE <id>]): got '${ARGN}'")
    endif()

    set(VCL_NAME ${target})
    set(VCL_MANIFEST_NAME "${PROJECT_NAME}.${target}")
    set(VCL_DESCRIPTION "${PROJECT_DESCRIPTION}")
    set(VCL_TITLE "${PROJECT_DESCRIPTION}")
    if(DEFINED arg_TITLE)
        set(VCL_TITLE "${arg_TITLE}")
    endif()
    # A string in the resource script: quotes doubled, as rc takes them.
    string(REPLACE "\"" "\"\"" VCL_TITLE "${VCL_TITLE}")
    set(language 0x0409)
    if(DEFINED arg_LANGUAGE)
        set(language ${arg_LANGUAGE})
    endif()
    if(NOT language MATCHES "^0x[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$")
        message(FATAL_ERROR "vcl_win32_resources(${target}): LANGUAGE '${language}' is not a "
                            "Windows language id such as 0x0409")
    endif()
    string(SUBSTRING ${language} 2 4 hex)
    string(TOUPPER ${hex} hex)
    set(VCL_LANGUAGE ${language})
    # The block of the strings in that language, in Unicode (code page 1200, 04B0).
    set(VCL_STRING_BLOCK "${hex}04B0")

    set(VCL_VERSION ${PROJECT_VERSION})
    # Windows' version numbers have four parts, each at most 65535, everywhere: in the version
    # resource and in the manifest, whose loader refuses a program with fewer. A part the
    # project's version leaves out is 0.
    set(parts)
    foreach(part MAJOR MINOR PATCH TWEAK)
        set(value "${PROJECT_VERSION_${part}}")
        if(value STREQUAL "")
            set(value 0)
        endif()
        if(NOT value MATCHES "^[0-9]+$" OR value GREATER 65535)
            message(FATAL_ERROR "vcl_win32_resources(${target}): the project's version "
                                "'${PROJECT_VERSION}' has a part Windows cannot hold: '${value}'")
        endif()
        list(APPEND parts ${value})
    endforeach()
    list(JOIN parts "," VCL_VERSION_COMMAS)
    list(JOIN parts "." VCL_VERSION_DOTTED)

    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
    set(VCL_MANIFEST ${dir}/${target}.manifest)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Program.manifest.in ${VCL_MANIFEST} @ONLY)
    cmake_path(ABSOLUTE_PATH arg_ICON BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE
               VCL_ICON)

    set(depends ${VCL_ICON} ${VCL_MANIFEST})
    set(rc ${dir}/${target}.rc)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Program.rc.in ${rc} @ONLY)
    # windres does not see what the script includes; the files it names are listed here.
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${depends}")
    target_sources(${target} PRIVATE ${rc})
endfunction()
