# vcl_win32_resources(<target> ICON <file.ico> DESIGNS <file.dfm>...)
#
# Builds into a program of the Win32 widgetset what it reads at run time: its icon (resource 1,
# which the application object puts on its windows), its design descriptions (resources of
# type DESIGN, each with its file name in the string table, so that errors can name the file),
# a version resource from the project's version, and a manifest (common controls 6, per-monitor
# DPI awareness v2). The Qt widgetset's counterpart is qt_add_resources under :/designs.

include_guard(GLOBAL)

function(vcl_win32_resources target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "ICON" "DESIGNS")
    if(NOT arg_ICON OR NOT arg_DESIGNS OR arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "vcl_win32_resources(${target} ICON <ico> DESIGNS <dfm>...): "
                            "got '${ARGN}'")
    endif()

    set(VCL_NAME ${target})
    set(VCL_MANIFEST_NAME "${PROJECT_NAME}.${target}")
    set(VCL_DESCRIPTION "${PROJECT_DESCRIPTION}")
    set(VCL_VERSION ${PROJECT_VERSION})
    # Windows' version numbers have four parts.
    set(parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH}
              ${PROJECT_VERSION_TWEAK})
    list(TRANSFORM parts REPLACE "^$" "0")
    list(JOIN parts "," VCL_VERSION_COMMAS)
    list(JOIN parts "." VCL_VERSION_DOTTED)

    set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
    set(VCL_MANIFEST ${dir}/${target}.manifest)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Program.manifest.in ${VCL_MANIFEST} @ONLY)
    cmake_path(ABSOLUTE_PATH arg_ICON BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE
               VCL_ICON)

    # Numbered from 100; the numbers matter to nobody, the names in the string table do.
    set(VCL_DESIGN_RESOURCES "")
    set(VCL_DESIGN_NAMES "")
    set(id 100)
    set(depends ${VCL_ICON} ${VCL_MANIFEST})
    foreach(design IN LISTS arg_DESIGNS)
        cmake_path(ABSOLUTE_PATH design BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
        cmake_path(GET design FILENAME name)
        string(APPEND VCL_DESIGN_RESOURCES "${id} DESIGN \"${design}\"\n")
        string(APPEND VCL_DESIGN_NAMES "    ${id}, \"${name}\"\n")
        list(APPEND depends ${design})
        math(EXPR id "${id} + 1")
    endforeach()

    set(rc ${dir}/${target}.rc)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Program.rc.in ${rc} @ONLY)
    # windres does not see what the script includes; the files it names are listed here.
    set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS "${depends}")
    target_sources(${target} PRIVATE ${rc})
endfunction()
