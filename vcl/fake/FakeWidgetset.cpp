/*
 * Stands in for a platform by writing what the components say into the control's TWSHandle, where
 * a test reads it back. One Loop for the whole process holds what belongs to no single control,
 * such as the queued tasks, the active form and the reports. Run works through the queue,
 * Terminate stops it between two tasks, and Done drops what is left.
 */
#include "vcl/fake/FakeWidgetset.h"

#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <cstdio>
#include <deque>
#include <stdexcept>
#include <utility>

namespace {

// Outlives a single run: Initialize resets only terminateAsked, Done empties tasks, whenDone and
// active, and reports stay until a caller clears them through Reports().
struct Loop {
    std::deque<std::function<void()>> tasks;
    bool terminateAsked = false;
    bool running = false;
    TForm* active = nullptr;
    std::vector<std::string> reports;
    std::function<void()> whenDone;
};

Loop& State()
{
    static Loop loop;
    return loop;
}

} // namespace

TWSHandle& FakeWidgetset::HandleOf(const TControl& control)
{
    if (!control.Handle())
        throw std::logic_error("'" + control.Name() + "' has no handle");
    return *control.Handle();
}

void FakeWidgetset::Post(std::function<void()> task)
{
    State().tasks.push_back(std::move(task));
}

void FakeWidgetset::WhenDone(std::function<void()> task)
{
    State().whenDone = std::move(task);
}

bool FakeWidgetset::TerminateAsked()
{
    return State().terminateAsked;
}

std::vector<std::string>& FakeWidgetset::Reports()
{
    return State().reports;
}

void TWSControl::DestroyHandle(TControl& control)
{
    // Keeps ActiveForm from returning a form whose handle is gone.
    if (State().active == &control)
        State().active = nullptr;
    delete control.Handle();
}

void TWSControl::SetBounds(TControl& control)
{
    // The control must already have its handle, here and in the setters below.
    TWSHandle& h = *control.Handle();
    h.left = control.GetLeft();
    h.top = control.GetTop();
    h.width = control.GetWidth();
    h.height = control.GetHeight();
}

void TWSControl::SetText(TControl& control, const std::string& text)
{
    control.Handle()->text = text;
}

void TWSControl::SetFont(TControl& control, const TFont& font)
{
    control.Handle()->font = font;
}

void TWSControl::ShowHide(TControl& control, bool visible)
{
    control.Handle()->visible = visible;
}

TWSHandle* TWSLabel::CreateHandle(TLabel&, TWSHandle* parent)
{
    return new TWSHandle(TWSHandle::Kind::Label, parent);
}

void TWSLabel::SetWordWrap(TLabel& label, bool wordWrap)
{
    label.Handle()->wordWrap = wordWrap;
}

TWSHandle* TWSButton::CreateHandle(TButton&, TWSHandle* parent)
{
    return new TWSHandle(TWSHandle::Kind::Button, parent);
}

TWSHandle* TWSForm::CreateHandle(TForm&)
{
    return new TWSHandle(TWSHandle::Kind::Form);
}

void TWSForm::SetBorderStyle(TForm&) { }

void TWSForm::SetNames(TForm& form, const std::string& caption, const std::string& title)
{
    form.Handle()->caption = caption;
    form.Handle()->title = title;
}

void TWSForm::SetAccessibility(TForm& form, bool dialog, const std::string& description)
{
    TWSHandle& h = *form.Handle();
    h.dialog = dialog;
    h.description = description;
    ++h.accessibilityChanges;
}

void TWSForm::SetColor(TForm& form, TColor color)
{
    form.Handle()->color = color;
    ++form.Handle()->colorChanges;
}

// As a desktop does, the form shown last is the active one.
void TWSForm::Show(TForm& form, TWSShow how, const TForm* monitorOf)
{
    TWSHandle& h = *form.Handle();
    h.visible = true;
    h.shownAs = how;
    h.monitorOf = monitorOf;
    ++h.shows;
    State().active = &form;
}

void TWSForm::Hide(TForm& form)
{
    form.Handle()->visible = false;
    // With two forms shown in turn, hiding the first leaves the second active; hiding the second
    // leaves none, even if the first is still visible.
    if (State().active == &form)
        State().active = nullptr;
}

void TWSApplication::Initialize()
{
    State().terminateAsked = false;
}

void TWSApplication::SetTitle(const std::string&) { }

TForm* TWSApplication::ActiveForm()
{
    return State().active;
}

void TWSApplication::Run()
{
    Loop& loop = State();
    loop.running = true;
    // An empty queue ends the loop too, so it never waits. If the second of three tasks calls
    // Terminate, the third stays queued until Done drops it.
    while (!loop.terminateAsked && !loop.tasks.empty()) {
        // Taken off the queue before it runs, so the task may post others, which this same loop
        // then reaches.
        std::function<void()> task = std::move(loop.tasks.front());
        loop.tasks.pop_front();
        task();
    }
    loop.running = false;
}

void TWSApplication::Terminate()
{
    State().terminateAsked = true;
}

void TWSApplication::Done()
{
    // The exchange empties the slot first, so the task runs once. It runs before the clearing
    // below: ActiveForm still answers meanwhile, and tasks it posts are dropped.
    if (const auto task = std::exchange(State().whenDone, nullptr))
        task();
    State().tasks.clear();
    State().active = nullptr;
}

// On stderr too, where a death test looks for it.
void TWSApplication::ShowError(const std::string& title, const std::string& message)
{
    // The title goes into the report only; stderr gets the message alone.
    State().reports.push_back("ShowError " + title + ": " + message);
    std::fprintf(stderr, "%s\n", message.c_str());
}

void TWSApplication::PrintError(const std::string& message)
{
    State().reports.push_back("PrintError " + message);
    std::fprintf(stderr, "%s\n", message.c_str());
}
