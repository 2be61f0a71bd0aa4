#pragma once

// What the tests of forms at run time need of the widgetset under them. The tests
// (FormContractTest.cpp) are written once, against the components; each test program that
// builds them in defines these functions for its widgetset: the components' tests for the fake
// one (ComponentsFormTest.cpp), the layer's tests for Qt (LayerFormTest.cpp). As with the verbs
// of vcl/Widgetset.h, the linker picks the one definition; nothing here may include a toolkit,
// since the components' tests also build for Windows.
//
// Monitors are numbered as the widgetset's list has them; 0 is the primary one, and both test
// programs give two.

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace UnderTest {

// What a control's native object shows.
struct NativeControl {
    int left = 0, top = 0, width = 0, height = 0; // in its form's client area
    std::string text;
    bool visible = false;
    bool wordWrap = false;
    int fontPixels = 0; // the letters' height
    bool bold = false, italic = false;
    bool insideItsParent = false; // a child of its parent's native object
};
NativeControl NativeOf(const TControl& control);

// Runs the program's event loop with `first` as its first event, until something terminates the
// program; false if it never ended by itself. Run() destroys every form; the application is set
// up afresh for the tests that follow.
bool RunEndsByItself(std::function<void()> first);
// Runs `later` as a later event of the loop.
void Post(std::function<void()> later);

// Shows the form and waits until its window is up; a fatal failure where it never comes.
void ShowAndWait(TForm& form);
// Whether the form's window is shown, as the platform sees it.
bool WindowShown(const TForm& form);
// A close from outside the program, as Alt+F4 and the window manager's close arrive.
void CloseFromOutside(TForm& form);

// A press of the button, as the platform reports one.
void Click(TButton& button);
// A key pressed on the form's window, as the platform reports it: as a later event of the loop.
void PressKey(TForm& form, WORD key);

// What the program told its user of errors while `action` ran, one report after the other.
std::string ReportsDuring(const std::function<void()>& action);
// How one report of `message` reads in that: told to the user, or only printed where telling
// failed itself.
std::string ReportOf(const std::string& message, bool printedOnly);

// Shows the form on the monitor numbered `monitor` and makes it the active window; a fatal
// failure where the platform does not let it.
void ShowActiveOn(TForm& form, int monitor);
// The monitor the form fills, full screen; -1 where it fills none.
int FullScreenMonitor(const TForm& form);

// Whether the form's window shows nothing but `color`, once what was asked of it is painted.
testing::AssertionResult ShowsOnly(const TForm& form, TColor color);
// Whether and how often the form's window was painted while `action` ran and shortly after.
int PaintsDuring(TForm& form, const std::function<void()>& action);

// What a screen reader is told of the form: whether it is a dialog, and its description.
bool PresentedAsDialog(const TForm& form);
std::string Description(const TForm& form);

} // namespace UnderTest

// The forms the tests above use, added to the designs of the program that builds them in.
void AddFormContractDesigns();
