#pragma once

// A widgetset that draws nothing: it keeps what the components told it in each handle, and runs
// an event loop of tasks the tests post. With it, the components' own behaviour (loading,
// binding, the event paths into handlers, closing, the guard) is tested without any platform,
// the same way on every one the program is built for.

#include "vcl/Controls.h"
#include "vcl/Widgetset.h"

#include <functional>
#include <string>
#include <vector>

struct TWSHandle {
    enum class Kind { Form, Label, Button };
    explicit TWSHandle(Kind k, TWSHandle* p = nullptr)
        : kind(k)
        , parent(p)
    {
    }
    Kind kind;
    TWSHandle* parent;

    // The last of each that the control gave.
    int left = 0, top = 0, width = 0, height = 0;
    std::string text;
    TFont font;
    bool visible = false; // a child control's ShowHide, or a form's Show and Hide
    bool wordWrap = false;
    std::string caption; // a form's SetNames
    std::string title;
    bool dialog = false; // a form's SetAccessibility
    std::string description;
    int accessibilityChanges = 0;
    TColor color = clBlack;
    int colorChanges = 0;
    TWSShow shownAs = TWSShow::Normal;
    const TForm* monitorOf = nullptr;
    int shows = 0;
};

namespace FakeWidgetset {

// The handle of a control, checked: the test fails where it has none.
TWSHandle& HandleOf(const TControl& control);

// Runs `task` in the event loop, after the tasks posted before it.
void Post(std::function<void()> task);
// Runs `task` as the widgetset lets go of the display at the program's end (once).
void WhenDone(std::function<void()> task);
// True if Terminate was asked since the last Initialize.
bool TerminateAsked();

// What the program reported, one entry each: "ShowError <title>: <message>" or
// "PrintError <message>".
std::vector<std::string>& Reports();

} // namespace FakeWidgetset
