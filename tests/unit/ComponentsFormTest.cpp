// Forms at run time, as the components decide it: creation through the application, the end of
// the program, and how a form asks to be shown; and the fake widgetset's side of the tests every
// widgetset passes (FormContract.h).

#include "tests/unit/FormContract.h"
#include "tests/unit/TestForms.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/fake/FakeWidgetset.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace {

using FakeWidgetset::HandleOf;
using UnderTest::RunEndsByItself;

// Creation through the application ------------------------------------------------------------

const char* const SelfFormDesign = //
    "object SelfForm: TSelfForm\n"
    "  Caption = 'self'\n"
    "  OnCreate = FormCreate\n"
    "end\n";

class TSelfForm;
// Both references are declared ahead of the class because its inline constructor and FormCreate
// read SelfForm by name.
TSelfForm* SelfForm = nullptr;
TSelfForm* SecondSelfForm = nullptr;

class TSelfForm : public TForm {
public:
    explicit TSelfForm(TComponent* owner)
        : TForm(owner)
        , referenceInConstructor(SelfForm)
    {
    }

    // What SelfForm held while the constructor ran. For the first form that is the form itself; a
    // form created into SecondSelfForm finds the first one here, since SelfForm does not change.
    TSelfForm* referenceInConstructor;
    // Stays null unless OnCreate runs, so comparing it with the form also proves that the handler
    // was called.
    TSelfForm* referenceOnCreate = nullptr;
    std::string captionOnCreate;

    // As the program's handlers do: through the global reference, not `this`.
    void FormCreate(TObject*)
    {
        referenceOnCreate = SelfForm;
        captionOnCreate = SelfForm->Caption;
    }

    // The string has to match the name after `OnCreate =` in SelfFormDesign, because the loader
    // binds handlers by the published name.
    void Publish(TPublished& p) override { p.Handler("FormCreate", this, &TSelfForm::FormCreate); }
};

TEST(CreateForm, StoresTheReferenceBeforeTheFormIsBuilt)
{
    Application->CreateForm(SelfForm);
    // The address is kept for the comparisons after the second form has been created.
    TSelfForm* first = SelfForm;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->referenceInConstructor, first) << "the constructor sees its own form";
    EXPECT_EQ(first->referenceOnCreate, first);
    EXPECT_EQ(first->captionOnCreate, "self");
    EXPECT_EQ(Application->MainForm(), first) << "the first form created is the main form";
    EXPECT_NE(first->Handle(), nullptr) << "the main form gets its window at once";

    // Created into a reference of its own, so SelfForm still names the first form. The main form
    // must stay the first one however many follow.
    Application->CreateForm(SecondSelfForm);
    ASSERT_NE(SecondSelfForm, nullptr);
    EXPECT_NE(SecondSelfForm, first);
    EXPECT_EQ(Application->MainForm(), first);

    // Run() destroys both forms, so neither pointer may be followed after this. It also gives the
    // next test an application without a main form.
    EXPECT_TRUE(RunEndsByItself([] { Application->Terminate(); }));
}

const char* const BrokenFormDesign = //
    "object BrokenForm: TBrokenForm\n"
    "  Caption = 'broken'\n"
    "  Color = clBtnFace\n"
    "  WindowState = wsFullScreen\n"
    "end\n";

class TBrokenForm : public TForm {
public:
    using TForm::TForm;
};
TBrokenForm* BrokenForm = nullptr;

// GoogleTest runs suites whose names end in DeathTest ahead of the others, which is why this one
// is not simply part of CreateForm.
TEST(CreateFormDeathTest, ReportsAnErrorInTheDescriptionAndExitsWithStatus1)
{
    // The statement runs in a child process, so its exit does not end the test program. The text
    // is a regular expression matched against the child's stderr, hence the escaped dots and
    // parentheses.
    EXPECT_EXIT(Application->CreateForm(BrokenForm), testing::ExitedWithCode(1),
        "BrokenForm\\.dfm:4: 'BrokenForm' \\(TBrokenForm\\): 'WindowState' unknown value "
        "'wsFullScreen' \\(one of wsMaximized, wsMinimized, wsNormal\\)");
}

// The end of the program ----------------------------------------------------------------------

// A platform that never lets go of the display at the end: the program says so and ends all the
// same, with the status of a program that did what it was asked.
TEST(MainFormCloseDeathTest, EndsEvenIfThePlatformNeverLetsGo)
{
    // The whole program runs in the child process. Should Run() return, exit(3) gives a status of
    // its own, so status 0 together with the message shows that the program ended from inside
    // Run().
    EXPECT_EXIT(
        {
            Application->CreateForm(SelfForm);
            FakeWidgetset::WhenDone([] {
                // This hook does not return, so the end can come only from the time limit.
                // Sleeping keeps the wait from using up a processor.
                for (;;)
                    std::this_thread::sleep_for(std::chrono::hours(1));
            });
            FakeWidgetset::Post([] { SelfForm->Close(); });
            Application->Run();
            std::exit(3);
        },
        testing::ExitedWithCode(0),
        "the windowing system did not let the program end within 5 seconds; it ends without "
        "waiting further");
}

// How a form asks to be shown ------------------------------------------------------------------

const char* const ShowFormDesign = //
    "object ShowForm: TShowForm\n"
    "  Left = 100\n"
    "  Top = 100\n"
    "  Width = 320\n"
    "  Height = 240\n"
    "  Color = clRed\n"
    "end\n";

// Needs no Publish(), since its design has neither controls nor handlers.
class TShowForm : public TForm {
public:
    using TForm::TForm;
};

struct ShowCase {
    const char* name;
    TWindowState state;
    TFormBorderStyle border;
    TWSShow shownAs;
};

void PrintTo(const ShowCase& c, std::ostream* os)
{
    *os << c.name;
}

class ShowHow : public testing::TestWithParam<ShowCase> { };

TEST_P(ShowHow, FollowsWindowStateAndBorderStyle)
{
    const ShowCase& c = GetParam();
    const auto form = Load<TShowForm>();
    // Both properties are set while the form is hidden, so the first show already has to take them
    // into account and there is exactly one.
    form->WindowState = c.state;
    form->BorderStyle = c.border;
    form->Show();
    EXPECT_EQ(HandleOf(*form).shownAs, c.shownAs);
    EXPECT_EQ(HandleOf(*form).shows, 1);

    // Changed while shown, the form is shown again as it now asks.
    form->WindowState = wsNormal;
    EXPECT_EQ(HandleOf(*form).shownAs, TWSShow::Normal);
    // The count must go from 1 to 2 in the rows that were wsNormal already as well, so it is the
    // assignment that brings the second show, not a difference in value.
    EXPECT_EQ(HandleOf(*form).shows, 2);
}

// Only the pair of wsMaximized and bsNone asks for the full screen. Either one alone does not:
// maximized with a border stays Maximized, and normal without a border stays Normal.
INSTANTIATE_TEST_SUITE_P(Table, ShowHow,
    testing::Values(ShowCase { "Normal", wsNormal, bsSizeable, TWSShow::Normal },
        ShowCase { "NormalWithoutBorder", wsNormal, bsNone, TWSShow::Normal },
        ShowCase { "Maximized", wsMaximized, bsSizeable, TWSShow::Maximized },
        ShowCase { "MaximizedWithoutBorder", wsMaximized, bsNone, TWSShow::FullScreen },
        ShowCase { "Minimized", wsMinimized, bsSingle, TWSShow::Minimized }),
    [](const testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.name); });

// What only the fake can count: a shown form's native window is told what a screen reader is to
// hear once, and a new colour once.
TEST(FormHandle, IsToldOnceOfEachChange)
{
    const auto form = Load<TShowForm>();
    form->Show();
    EXPECT_EQ(HandleOf(*form).accessibilityChanges, 1);

    const int changes = HandleOf(*form).colorChanges;
    form->Color = clSkyBlue;
    EXPECT_EQ(HandleOf(*form).colorChanges, changes + 1);
}

// The fake's side of the tests every widgetset passes ------------------------------------------

// The form last put on a monitor; the fake has no monitors of its own.
struct Placed {
    const TForm* form = nullptr;
    int monitor = 0;
};
Placed LastPlaced;

} // namespace

UnderTest::NativeControl UnderTest::NativeOf(const TControl& control)
{
    const TWSHandle& h = HandleOf(control);
    NativeControl native;
    native.left = h.left;
    native.top = h.top;
    native.width = h.width;
    native.height = h.height;
    native.text = h.text;
    native.visible = h.visible;
    native.wordWrap = h.wordWrap;
    // A positive height is the cell's, which says nothing of the letters alone.
    native.fontPixels = h.font.Height < 0 ? -h.font.Height : 0;
    native.bold = (h.font.Style & fsBold) != 0;
    native.italic = (h.font.Style & fsItalic) != 0;
    native.insideItsParent = control.GetParent() && h.parent == control.GetParent()->Handle();
    return native;
}

bool UnderTest::RunEndsByItself(std::function<void()> first)
{
    FakeWidgetset::Post(std::move(first));
    Application->Run();
    const bool ended = FakeWidgetset::TerminateAsked();
    Application->Initialize();
    return ended;
}

void UnderTest::Post(std::function<void()> later)
{
    FakeWidgetset::Post(std::move(later));
}

void UnderTest::ShowAndWait(TForm& form)
{
    form.Show();
}

bool UnderTest::WindowShown(const TForm& form)
{
    return HandleOf(form).visible;
}

// The widgetset's report of a close request, as Alt+F4 brings it.
void UnderTest::CloseFromOutside(TForm& form)
{
    form.CloseRequested();
}

void UnderTest::Click(TButton& button)
{
    button.Clicked();
}

void UnderTest::PressKey(TForm& form, WORD key)
{
    FakeWidgetset::Post([&form, key] { form.KeyDown(key, TShiftState()); });
}

std::string UnderTest::ReportsDuring(const std::function<void()>& action)
{
    FakeWidgetset::Reports().clear();
    action();
    std::string reports;
    for (const std::string& report : FakeWidgetset::Reports())
        reports += report + "\n";
    return reports;
}

// A report the user is told goes to ShowError, with the program's title for the message box.
std::string UnderTest::ReportOf(const std::string& message, bool printedOnly)
{
    if (printedOnly)
        return "PrintError " + message + "\n";
    return "ShowError " + std::string(Application->Title) + ": " + message + "\n";
}

// A form shown last is the active one, as on a desktop.
void UnderTest::ShowActiveOn(TForm& form, int monitor)
{
    form.Show();
    ASSERT_EQ(TWSApplication::ActiveForm(), &form);
    LastPlaced = { &form, monitor };
}

// A full-screen form is shown on the monitor of the form it is given, or the primary one.
int UnderTest::FullScreenMonitor(const TForm& form)
{
    const TWSHandle& h = HandleOf(form);
    if (h.shownAs != TWSShow::FullScreen)
        return -1;
    if (!h.monitorOf)
        return 0;
    if (h.monitorOf == LastPlaced.form)
        return LastPlaced.monitor;
    ADD_FAILURE() << "full screen on the monitor of '" << h.monitorOf->Name()
                  << "', which was put on none";
    return -1;
}

// The fake paints nothing: what it was last given is what the window shows.
testing::AssertionResult UnderTest::ShowsOnly(const TForm& form, TColor color)
{
    if (HandleOf(form).color == color)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
        << "the window was given " << std::hex << HandleOf(form).color << ", not " << color;
}

int UnderTest::PaintsDuring(TForm& form, const std::function<void()>& action)
{
    const int before = HandleOf(form).colorChanges;
    action();
    return HandleOf(form).colorChanges - before;
}

bool UnderTest::PresentedAsDialog(const TForm& form)
{
    return HandleOf(form).dialog;
}

std::string UnderTest::Description(const TForm& form)
{
    return HandleOf(form).description;
}

void AddComponentsFormDesigns()
{
    Application->AddDesign("SelfForm.dfm", SelfFormDesign);
    Application->AddDesign("BrokenForm.dfm", BrokenFormDesign);
    Application->AddDesign("ShowForm.dfm", ShowFormDesign);
}
