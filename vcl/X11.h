#pragma once

// What the layer asks of an X11 desktop beyond what Qt offers: exact window names, the window
// manager's frame size before the first show, and a background that the X server fills itself.
// Every function does nothing (or answers "unknown") when the program does not run on X11.

#include <string>

class QWidget;

namespace x11 {

bool Active();

// Sets the title bar text and the icon name exactly, an empty name included: Qt would put the
// program's name into an empty title.
void SetWindowNames(QWidget* window, const std::string& name, const std::string& iconName);

struct FrameExtents {
    int left = 0, right = 0, top = 0, bottom = 0; // in device pixels
};

// Asks the window manager what frame it will put around the (not yet mapped) window, without
// waiting for the answer: RequestFrameExtents finds it later.
void AskFrameExtents(QWidget* window);

// The frame the window manager puts around the (not yet mapped) window, asked for now if it was
// not asked before. False when there is no window manager or it does not answer in time.
bool RequestFrameExtents(QWidget* window, FrameExtents& extents);

// Makes the X server paint the window's background in this colour whenever it is exposed,
// with no client-side picture of it.
void SetBackgroundColor(QWidget* window, unsigned char r, unsigned char g, unsigned char b);

} // namespace x11
