# Writes the C++ source that builds design descriptions into a program, run by the build as
#   cmake -DDESIGNS=<a.dfm|b.dfm...> -DOUTPUT=<file.cpp> -P EmbedDesigns.cmake
# Each file becomes a byte array registered under its file name (vcl/BuiltInDesigns.h). The
# output changes only when a design does, so that nothing else is rebuilt.

cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" designs "${DESIGNS}")
set(code "// Generated from the program's design descriptions by vcl/EmbedDesigns.cmake.\n")
string(APPEND code "#include \"vcl/BuiltInDesigns.h\"\n\nnamespace {\n\n")
set(index 0)
foreach(design IN LISTS designs)
    if(NOT EXISTS "${design}")
        message(FATAL_ERROR "EmbedDesigns: no design at ${design}")
    endif()
    cmake_path(GET design FILENAME name)
    file(READ "${design}" hex HEX)
    string(LENGTH "${hex}" length)
    math(EXPR size "${length} / 2")
    if(size EQUAL 0)
        message(FATAL_ERROR "EmbedDesigns: ${design} is empty")
    endif()
    # Sixteen bytes a line (CMake's expressions have no counted repeats).
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REPEAT "0x..," 16 line)
    string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
    string(APPEND code "// ${name}\nconst unsigned char design${index}[] = {\n    ${bytes}\n};\n")
    string(APPEND code "[[maybe_unused]] const bool registered${index}\n")
    string(APPEND code "    = vcl::RegisterBuiltInDesign(\"${name}\", design${index}, ${size});\n\n")
    math(EXPR index "${index} + 1")
endforeach()
string(APPEND code "} // namespace\n")

if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
    if(old STREQUAL code)
        return()
    endif()
endif()
file(WRITE "${OUTPUT}" "${code}")
