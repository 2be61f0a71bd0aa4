# Compiler and linker hardening: the flags Debian's dpkg-buildflags hands out with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all, so that a plain `cmake -DCMAKE_BUILD_TYPE=Release`
# build is as hardened as the Debian package:
#
#   position-independent executables    (CMAKE_POSITION_INDEPENDENT_CODE, if the linker can)
#   -fstack-protector-strong
#   -fstack-clash-protection            (newer dpkg adds it; where the compiler takes it)
#   -fcf-protection                     (newer dpkg adds it on x86; where the compiler takes it)
#   -D_FORTIFY_SOURCE=2                 (optimised configurations only: glibc needs -O for it)
#   -Wformat -Werror=format-security
#   -Wl,-z,relro -Wl,-z,now
#
# A flag is added only when nothing of its kind is in the flags given from outside
# (CMAKE_CXX_FLAGS, CMAKE_CXX_FLAGS_<CONFIG>, CMAKE_EXE_LINKER_FLAGS, which CMake fills from
# CXXFLAGS and LDFLAGS on the first configure; debhelper appends CPPFLAGS to CXXFLAGS). In a
# package build dpkg-buildflags has already put most of them there, and then this module adds
# only what that dpkg leaves out, never a second copy nor a contrary one; the same holds for
# anyone who passes -fno-stack-protector, -U_FORTIFY_SOURCE or -Wl,-z,lazy on purpose.
#
# Sanitizer builds (DEADPIXELS_SANITIZE) get none of it: they are unoptimised debugging builds,
# and AddressSanitizer replaces the fortified string functions anyway.
#
# Include it from the top-level CMakeLists.txt after the options, before the first target.

include_guard(GLOBAL)

option(DEADPIXELS_HARDENING "Compiler and linker hardening (not with the sanitizers)" ON)

if(NOT DEADPIXELS_HARDENING OR DEADPIXELS_SANITIZE)
    return()
endif()

# The flags below are ELF's. Windows executables (PE): mingw-w64's linker marks them for
# address-space randomisation (64-bit high entropy) and no-execute data by default.
if(NOT CMAKE_EXECUTABLE_FORMAT STREQUAL "ELF")
    return()
endif()

include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

# Everything given from outside, for every configuration this build may use.
set(_hardening_given "${CMAKE_CXX_FLAGS}")
if(CMAKE_CONFIGURATION_TYPES)
    set(_hardening_configs ${CMAKE_CONFIGURATION_TYPES})
else()
    set(_hardening_configs ${CMAKE_BUILD_TYPE})
endif()
foreach(_config IN LISTS _hardening_configs)
    string(TOUPPER "${_config}" _config)
    string(APPEND _hardening_given " ${CMAKE_CXX_FLAGS_${_config}}")
endforeach()
set(_hardening_given_link "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS}")

# Adds FLAG to every compilation unless PATTERN (a regular expression) matches the given flags;
# when CHECK is set the compiler must accept FLAG as well.
function(_hardening_compile_option flag pattern check)
    if(_hardening_given MATCHES "${pattern}")
        return()
    endif()
    if(check)
        string(MAKE_C_IDENTIFIER "DEADPIXELS_HAS${flag}" _var)
        check_cxx_compiler_flag("${flag}" ${_var})
        if(NOT ${_var})
            return()
        endif()
    endif()
    add_compile_options("${flag}")
endfunction()

# Position-independent executables. Qt asks for -fPIC on everything that uses it; -fPIE from
# CMake comes before it on the command line and both define __PIC__, so the two agree.
if(NOT "${_hardening_given} ${_hardening_given_link}" MATCHES "(^| )-(no-pie|fno-pie|fno-PIE)( |$)")
    check_pie_supported(OUTPUT_VARIABLE _pie_output LANGUAGES CXX)
    if(CMAKE_CXX_LINK_PIE_SUPPORTED)
        set(CMAKE_POSITION_INDEPENDENT_CODE ON)
    else()
        message(WARNING "Hardening: the linker cannot make position-independent executables")
    endif()
endif()

_hardening_compile_option(-fstack-protector-strong "-f(no-)?stack-protector" OFF)
_hardening_compile_option(-fstack-clash-protection "-f(no-)?stack-clash-protection" ON)
_hardening_compile_option(-fcf-protection "-fcf-protection" ON)
_hardening_compile_option(-Wformat "-W(no-)?format( |$)" OFF)
_hardening_compile_option(-Werror=format-security "format-security" OFF)

# _FORTIFY_SOURCE: not when the given flags already set or unset it, nor when the compiler
# defines it of its own accord (some distributions' compilers do, at a higher level).
if(NOT _hardening_given MATCHES "_FORTIFY_SOURCE")
    set(CMAKE_REQUIRED_FLAGS "-O2")
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles("
        #ifdef _FORTIFY_SOURCE
        #error predefined
        #endif
        int main() { return 0; }" DEADPIXELS_FORTIFY_NOT_PREDEFINED)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_QUIET)
    if(DEADPIXELS_FORTIFY_NOT_PREDEFINED)
        # With -O0 glibc only warns that it cannot fortify, which -Werror turns into a failure.
        if(_hardening_given MATCHES "(^| )-O([1-3sgz]|fast)?( |$)")
            add_compile_definitions(_FORTIFY_SOURCE=2)
        else()
            add_compile_definitions(
                $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
        endif()
    endif()
endif()

if(NOT _hardening_given_link MATCHES "-z[, ]*(no)?relro")
    add_link_options("LINKER:-z,relro")
endif()
if(NOT _hardening_given_link MATCHES "-z[, ]*(now|lazy)")
    add_link_options("LINKER:-z,now")
endif()

unset(_hardening_given)
unset(_hardening_given_link)
unset(_hardening_configs)
