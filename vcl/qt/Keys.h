#pragma once

// Turns the toolkit's key events into virtual-key codes and shift states. Qt's values pass as
// plain integers, so this header needs no Qt.

#include "vcl/Classes.h"

// qtKey is QKeyEvent::key(), keypad whether KeypadModifier was set, scanCode
// QKeyEvent::nativeScanCode() (an X11 or Wayland keycode, 0 when unknown). Returns 0 for keys
// that have no virtual-key code.
WORD VirtualKeyFromQt(int qtKey, bool keypad, unsigned scanCode);

// modifiers is QKeyEvent::modifiers().
TShiftState ShiftStateFromQt(unsigned modifiers);
