// The designs built into a program (vcl_embed_designs): this test program is built with the
// program's own two, and finds them under their file names, in the order given, each byte for
// byte the file it came from.

#include "vcl/BuiltInDesigns.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

TEST(BuiltInDesigns, UnderTheirFileNamesInOrderEachTheWholeFile)
{
    const struct {
        const char* fileName;
        const char* firstLine;
    } expected[] = {
        { "Unit1.dfm", "object Form1: TForm1" },
        { "Unit2.dfm", "object Form2: TForm2" },
    };
    const auto& designs = vcl::BuiltInDesigns();
    ASSERT_EQ(designs.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].fileName);
        EXPECT_EQ(designs[i].first, expected[i].fileName);
        const std::string file = ReadFile(std::string(UI_DIR) + "/" + expected[i].fileName);
        ASSERT_FALSE(file.empty());
        EXPECT_EQ(designs[i].second, file);
        EXPECT_EQ(designs[i].second.substr(0, designs[i].second.find_first_of("\r\n")),
            expected[i].firstLine);
    }
}

} // namespace
