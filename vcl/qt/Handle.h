#pragma once

// What a control holds of Qt: its widget. Shared by the Qt widgetset's files and by the tests
// that look at the widgets themselves.

#include "vcl/Controls.h"

#include <QPointer>
#include <QWidget>

struct TWSHandle {
    // Guarded: a form's widget deletes its children's with it.
    QPointer<QWidget> widget;
    // A form's: its bounds have reached the window since they last changed.
    bool placed = false;
};

// The widget of a control; null while it has none.
inline QWidget* QtWidget(const TControl& control)
{
    return control.Handle() ? control.Handle()->widget.data() : nullptr;
}
