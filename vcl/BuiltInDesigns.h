#pragma once

// The design descriptions built into a program, the same way on every platform: the build
// turns each .dfm file into a byte array of a generated source file (vcl_embed_designs in
// Designs.cmake), whose static registrar hands it here before main runs; the application
// loads them at Initialize. No widgetset takes part.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace vcl {

// Called by the generated sources only: the design in `text` (`size` bytes of UTF-8) under its
// file name.
bool RegisterBuiltInDesign(const char* fileName, const unsigned char* text, std::size_t size);

// Every design registered, in the order the build listed them: file name, text.
const std::vector<std::pair<std::string, std::string>>& BuiltInDesigns();

} // namespace vcl
