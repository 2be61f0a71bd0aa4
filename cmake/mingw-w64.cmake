# Cross-building the Windows program on Debian with mingw-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build/windows -G Ninja --toolchain cmake/mingw-w64.cmake
# The posix thread flavour, because the win32 one has no std::mutex and GoogleTest needs it.
# Linked -static, so the program and the tests import nothing but Windows' own DLLs. ctest runs
# the test executables under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_prefix x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_prefix}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The PE header says Windows 7 (6.1) rather than the linker's Windows Server 2003 (5.2): the
# loader gives a program below 6.0 old Windows' frame metrics, which disagree with what the
# desktop draws; and 6.1 is the oldest Windows the programs load on.
#
# The same program from the same sources gives the same file: no link time stamp. Release
# builds carry no symbols (444 KiB instead of 1 MiB); RelWithDebInfo keeps them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--major-subsystem-version,6,--minor-subsystem-version,1,--major-os-version,6,--minor-os-version,1 -Wl,--no-insert-timestamp")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_MINSIZEREL_INIT "-s")

find_program(DEADPIXELS_WINE wine)
if(DEADPIXELS_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${DEADPIXELS_WINE})
endif()
