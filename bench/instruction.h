#pragma once

// What both references show in the instruction window, as the program's design has it: the
// text and its faces, the label's box and the button's in the window's coordinates, and how the
// line breaks.

#include <string>
#include <vector>

constexpr const char* kFaces = "Liberation Sans,Arimo,DejaVu Sans";
constexpr const char* kLine
    = "Стрелочками влево и вправо меняйте цвет экрана, Для выхода нажмите ESC";
constexpr const char* kButton = "Продолжить";
constexpr int kLabelX = 0, kLabelY = 8, kLabelWidth = 657, kLabelHeight = 58;
constexpr int kButtonX = 280, kButtonY = 72, kButtonWidth = 89, kButtonHeight = 25;

// Breaks the line between words, where it would grow wider than the label, as the program's
// toolkit does with word wrap on. widthOf measures a string in pixels with the reference's own
// font.
template <class WidthOf>
std::vector<std::string> WrapWords(const std::string& text, int width, WidthOf widthOf)
{
    std::vector<std::string> lines;
    std::string line;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string word = text.substr(at, end - at);
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && widthOf(longer) > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = longer;
        }
        at = end + 1;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}
