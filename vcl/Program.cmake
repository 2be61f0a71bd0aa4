# What every widgetset folder's vcl_add_program() takes, parsed once:
#
#   vcl_add_program(<target> SOURCES <file>... DESIGNS <file.dfm>...
#                   [ICON <file> [ICON_TARGET <target that makes it>]]
#                   [TITLE <text>] [LANGUAGE <Windows language id>])
#
# makes <target> a program of the build's widgetset: its sources linked with the layer (vcl),
# its designs built in (vcl_embed_designs), and the icon, in the widgetset's format
# (VCL_ICON_FORMAT: png or ico), the title and the language wherever the platform reads them.

include_guard(GLOBAL)

# Sets arg_SOURCES, arg_DESIGNS, arg_ICON, arg_ICON_TARGET, arg_TITLE, arg_LANGUAGE in the caller.
macro(vcl_parse_program_arguments target)
    cmake_parse_arguments(arg "" "ICON;ICON_TARGET;TITLE;LANGUAGE" "SOURCES;DESIGNS" ${ARGN})
    if(NOT arg_SOURCES OR NOT arg_DESIGNS OR arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "vcl_add_program(${target} SOURCES <file>... DESIGNS <dfm>... "
                            "[ICON <file>] [ICON_TARGET <target>] [TITLE <text>] "
                            "[LANGUAGE <id>]): got '${ARGN}'")
    endif()
endmacro()
