// Forms at run time, as the components decide it: creation through the application, close
// requests and the end of the program, exceptions from handlers, and how a form asks to be
// shown.

#include "tests/unit/TestForms.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"
#include "vcl/fake/FakeWidgetset.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using FakeWidgetset::HandleOf;

template <class F> std::unique_ptr<F> Load()
{
    auto form = std::make_unique<F>(Application);
    Application->LoadForm(*form);
    return form;
}

// Runs the program's event loop with `inside` as its first event, until something terminates the
// program; false if the loop ran out of events first. Run() destroys every form; the application
// is set up afresh for the tests that follow.
bool RunEndsByItself(std::function<void()> inside)
{
    FakeWidgetset::Post(std::move(inside));
    Application->Run();
    const bool ended = FakeWidgetset::TerminateAsked();
    Application->Initialize();
    return ended;
}

// Creation through the application ------------------------------------------------------------

const char* const SelfFormDesign = //
    "object SelfForm: TSelfForm\n"
    "  Caption = 'self'\n"
    "  OnCreate = FormCreate\n"
    "end\n";

class TSelfForm;
TSelfForm* SelfForm = nullptr;
TSelfForm* SecondSelfForm = nullptr;

class TSelfForm : public TForm {
public:
    explicit TSelfForm(TComponent* owner)
        : TForm(owner)
        , referenceInConstructor(SelfForm)
    {
    }

    TSelfForm* referenceInConstructor;
    TSelfForm* referenceOnCreate = nullptr;
    std::string captionOnCreate;

    // As the program's handlers do: through the global reference, not `this`.
    void FormCreate(TObject*)
    {
        referenceOnCreate = SelfForm;
        captionOnCreate = SelfForm->Caption;
    }

    void Publish(TPublished& p) override { p.Handler("FormCreate", this, &TSelfForm::FormCreate); }
};

TEST(CreateForm, StoresTheReferenceBeforeTheFormIsBuilt)
{
    Application->CreateForm(SelfForm);
    TSelfForm* first = SelfForm;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->referenceInConstructor, first) << "the constructor sees its own form";
    EXPECT_EQ(first->referenceOnCreate, first);
    EXPECT_EQ(first->captionOnCreate, "self");
    EXPECT_EQ(Application->MainForm(), first) << "the first form created is the main form";
    EXPECT_NE(first->Handle(), nullptr) << "the main form gets its window at once";

    Application->CreateForm(SecondSelfForm);
    ASSERT_NE(SecondSelfForm, nullptr);
    EXPECT_NE(SecondSelfForm, first);
    EXPECT_EQ(Application->MainForm(), first);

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

TEST(CreateFormDeathTest, ReportsAnErrorInTheDescriptionAndExitsWithStatus1)
{
    EXPECT_EXIT(Application->CreateForm(BrokenForm), testing::ExitedWithCode(1),
        "BrokenForm\\.dfm:4: 'BrokenForm' \\(TBrokenForm\\): 'WindowState' unknown value "
        "'wsFullScreen' \\(one of wsMaximized, wsMinimized, wsNormal\\)");
}

// Close requests and the end of the program ---------------------------------------------------

TCloseForm* MainCloseForm = nullptr;

class CloseQuery : public testing::TestWithParam<CloseCase> { };

const WidgetsetHooks kHooks {
    RunEndsByItself,
    [](TForm& form) { form.Show(); },
    // The widgetset's report of a close request, as Alt+F4 brings it.
    [](TForm& form) { form.CloseRequested(); },
    [](const TForm& form) { return HandleOf(form).visible; },
    [](std::function<void()> f) { FakeWidgetset::Post(std::move(f)); },
};

TEST_P(CloseQuery, DecidesWhetherAFormThatIsNotMainCloses)
{
    const auto form = Load<TCloseForm>();
    ExpectCloseQueryDecides(*form, GetParam(), kHooks);
}

INSTANTIATE_TEST_SUITE_P(Table, CloseQuery,
    testing::Values(CloseCase { "CloseVetoed", false, false },
        CloseCase { "CloseAllowed", false, true }, CloseCase { "RequestVetoed", true, false },
        CloseCase { "RequestAllowed", true, true }),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST(MainFormClose, VetoKeepsTheProgramRunning)
{
    ExpectMainFormVetoKeepsTheProgramRunning(MainCloseForm, kHooks, true);
}

TEST(MainFormClose, EndsRunWhileHiddenAndAnotherFormRefusesToClose)
{
    ExpectMainFormCloseEndsRunWithoutAskingOthers(RunEndsByItself);
}

// A platform that never lets go of the display at the end: the program says so and ends all the
// same, with the status of a program that did what it was asked.
TEST(MainFormCloseDeathTest, EndsEvenIfThePlatformNeverLetsGo)
{
    EXPECT_EXIT(
        {
            Application->CreateForm(SelfForm);
            FakeWidgetset::WhenDone([] {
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

// Exceptions from handlers ---------------------------------------------------------------------

const char* const FailFormDesign = //
    "object FailForm: TFailForm\n"
    "  OnKeyDown = FormKeyDown\n"
    "  object Button1: TButton\n"
    "    OnClick = Button1Click\n"
    "  end\n"
    "end\n";

// Its handlers run `fail`; Right ends the program.
class TFailForm : public TForm {
public:
    using TForm::TForm;

    TButton* Button1 {};
    std::function<void()> fail;
    std::vector<WORD> keys;
    int clicks = 0;

    void FormKeyDown(TObject*, WORD& Key, TShiftState)
    {
        keys.push_back(Key);
        if (Key == VK_RIGHT)
            Application->Terminate();
        else if (fail)
            fail();
    }
    void Button1Click(TObject*)
    {
        ++clicks;
        if (fail)
            fail();
    }

    void Publish(TPublished& p) override
    {
        p.Field("Button1", Button1);
        p.Handler("FormKeyDown", this, &TFailForm::FormKeyDown);
        p.Handler("Button1Click", this, &TFailForm::Button1Click);
    }
};
TFailForm* FailForm = nullptr;

class HandlerException : public testing::Test {
protected:
    void SetUp() override { FakeWidgetset::Reports().clear(); }
    void TearDown() override
    {
        Application->OnException = nullptr;
        Application->Title = "";
    }
};

TEST_F(HandlerException, GoesToOnExceptionWithItsSenderAndTheLoopGoesOn)
{
    std::vector<std::pair<TObject*, std::string>> reports;
    Application->OnException = [&reports](TObject* Sender, const std::exception& E) {
        reports.emplace_back(Sender, E.what());
    };
    Application->CreateForm(FailForm);
    FailForm->fail = [] { throw std::runtime_error("handler failed"); };
    TObject* const form = FailForm;
    TObject* const button = FailForm->Button1;
    int clicks = 0;
    std::vector<WORD> keys;

    // The handler of Right ends the loop: only a loop that went on gets there.
    const bool ended = RunEndsByItself([&] {
        FailForm->Button1->Clicked();
        FailForm->KeyDown(VK_ESCAPE, TShiftState());
        FakeWidgetset::Post([&] {
            FailForm->Button1->Clicked();
            FailForm->KeyDown(VK_RIGHT, TShiftState());
            clicks = FailForm->clicks;
            keys = FailForm->keys;
        });
    });

    EXPECT_TRUE(ended) << "Right never reached its handler";
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(keys, (std::vector<WORD> { VK_ESCAPE, VK_RIGHT }));
    const std::vector<std::pair<TObject*, std::string>> expected { { button, "handler failed" },
        { form, "handler failed" }, { button, "handler failed" } };
    EXPECT_EQ(reports, expected);
    EXPECT_TRUE(FakeWidgetset::Reports().empty()) << "OnException took them all";
}

struct ReportCase {
    const char* name;
    bool failingReport; // OnException is set and throws itself
    std::function<void()> thrower;
    std::string reported; // what the widgetset is asked to report
};

void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.name;
}

class HandlerExceptionReport : public HandlerException,
                               public testing::WithParamInterface<ReportCase> { };

TEST_P(HandlerExceptionReport, ReachesTheUserAndTheNextClickWorks)
{
    const ReportCase& c = GetParam();
    if (c.failingReport)
        Application->OnException
            = [](TObject*, const std::exception&) { throw std::logic_error("report failed"); };
    Application->Title = "Битые пиксели";
    const auto form = Load<TFailForm>();
    form->Show();
    form->fail = c.thrower;

    form->Button1->Clicked();
    EXPECT_EQ(FakeWidgetset::Reports(), std::vector<std::string> { c.reported });

    form->fail = nullptr;
    form->Button1->Clicked();
    EXPECT_EQ(form->clicks, 2);
    EXPECT_EQ(FakeWidgetset::Reports().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, HandlerExceptionReport,
    testing::Values(
        ReportCase { "StdException", false, [] { throw std::runtime_error("click failed"); },
            "ShowError Битые пиксели: click failed" },
        ReportCase { "OtherException", false, [] { throw 42; },
            "ShowError Битые пиксели: an exception of unknown type" },
        ReportCase { "FailingOnException", true, [] { throw std::runtime_error("click failed"); },
            "PrintError an exception was raised while reporting another one" }),
    [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

// How a form asks to be shown ------------------------------------------------------------------

const char* const ShowFormDesign = //
    "object ShowForm: TShowForm\n"
    "  Left = 100\n"
    "  Top = 100\n"
    "  Width = 320\n"
    "  Height = 240\n"
    "  Color = clRed\n"
    "end\n";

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
    form->WindowState = c.state;
    form->BorderStyle = c.border;
    form->Show();
    EXPECT_EQ(HandleOf(*form).shownAs, c.shownAs);
    EXPECT_EQ(HandleOf(*form).shows, 1);

    // Changed while shown, the form is shown again as it now asks.
    form->WindowState = wsNormal;
    EXPECT_EQ(HandleOf(*form).shownAs, TWSShow::Normal);
    EXPECT_EQ(HandleOf(*form).shows, 2);
}

INSTANTIATE_TEST_SUITE_P(Table, ShowHow,
    testing::Values(ShowCase { "Normal", wsNormal, bsSizeable, TWSShow::Normal },
        ShowCase { "NormalWithoutBorder", wsNormal, bsNone, TWSShow::Normal },
        ShowCase { "Maximized", wsMaximized, bsSizeable, TWSShow::Maximized },
        ShowCase { "MaximizedWithoutBorder", wsMaximized, bsNone, TWSShow::FullScreen },
        ShowCase { "Minimized", wsMinimized, bsSingle, TWSShow::Minimized }),
    [](const testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.name); });

struct MonitorCase {
    const char* name;
    bool otherActive; // another form was shown, and so is active, before the full-screen one
    TDefaultMonitor monitor;
    bool onTheOther; // false: the primary monitor
};

void PrintTo(const MonitorCase& c, std::ostream* os)
{
    *os << c.name;
}

class FullScreenMonitor : public testing::TestWithParam<MonitorCase> { };

TEST_P(FullScreenMonitor, IsTheOneItsDefaultMonitorNames)
{
    const MonitorCase& c = GetParam();
    const auto other = Load<TShowForm>();
    if (c.otherActive)
        other->Show();
    const auto full = Load<TShowForm>();
    full->WindowState = wsMaximized;
    full->BorderStyle = bsNone;
    full->DefaultMonitor = c.monitor;
    full->Show();

    EXPECT_EQ(HandleOf(*full).shownAs, TWSShow::FullScreen);
    EXPECT_EQ(HandleOf(*full).monitorOf, c.onTheOther ? other.get() : nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, FullScreenMonitor,
    testing::Values(MonitorCase { "ActiveForm", true, dmActiveForm, true },
        MonitorCase { "ActiveFormWhereNoneIs", false, dmActiveForm, false },
        MonitorCase { "PrimaryWhateverIsActive", true, dmPrimary, false },
        MonitorCase { "DesktopWhateverIsActive", true, dmDesktop, false }),
    [](const testing::TestParamInfo<MonitorCase>& info) { return std::string(info.param.name); });

TEST(FormColor, SameColourAgainAsksForNothing)
{
    const auto form = Load<TShowForm>();
    form->Show();
    const int changes = HandleOf(*form).colorChanges;

    form->Color = clSkyBlue;
    EXPECT_EQ(HandleOf(*form).color, clSkyBlue);
    EXPECT_EQ(HandleOf(*form).colorChanges, changes + 1);
    form->Color = clSkyBlue;
    EXPECT_EQ(HandleOf(*form).colorChanges, changes + 1);
}

// What a screen reader is told of a form ------------------------------------------------------

TEST(ScreenReader, AFormWithControlsIsADialogDescribedByItsVisibleLabelsInTheirOrder)
{
    const auto form = Load<TLoadForm>();
    form->Show();
    const TWSHandle& h = HandleOf(*form);
    EXPECT_TRUE(h.dialog);
    // Label2 is hidden by its design, and the button's caption is its own name, not the form's.
    const std::string first = "Стрелочками влево и вправо меняйте цвет экрана";
    EXPECT_EQ(h.description, first);

    form->Label2->Visible = true;
    EXPECT_EQ(h.description, first + "\nhidden");
    form->Label1->Caption = "Влево и вправо";
    EXPECT_EQ(h.description, "Влево и вправо\nhidden");
    form->Button1->Caption = "Дальше";
    EXPECT_EQ(h.description, "Влево и вправо\nhidden");

    // A label added at run time comes last; one that goes takes its text with it; one with no
    // text adds no empty line.
    auto* added = new TLabel(form.get());
    added->SetParent(form.get());
    added->Caption = "добавлена";
    EXPECT_EQ(h.description, "Влево и вправо\nhidden\nдобавлена");
    form->Label1->Caption = "";
    EXPECT_EQ(h.description, "hidden\nдобавлена");
    delete form->Label2;
    form->Label2 = nullptr;
    EXPECT_EQ(h.description, "добавлена");
    EXPECT_TRUE(h.dialog);
}

TEST(ScreenReader, AFormWithoutControlsIsAPlainWindowWithNoDescription)
{
    const auto form = Load<TShowForm>();
    form->Show();
    EXPECT_FALSE(HandleOf(*form).dialog);
    EXPECT_EQ(HandleOf(*form).description, "");
    EXPECT_EQ(HandleOf(*form).accessibilityChanges, 1);

    // Its first control makes it a dialog.
    auto* label = new TLabel(form.get());
    label->SetParent(form.get());
    EXPECT_TRUE(HandleOf(*form).dialog);
    label->Caption = "текст";
    EXPECT_EQ(HandleOf(*form).description, "текст");
}

} // namespace

void AddComponentsFormDesigns()
{
    Application->AddDesign("SelfForm.dfm", SelfFormDesign);
    Application->AddDesign("BrokenForm.dfm", BrokenFormDesign);
    Application->AddDesign("CloseForm.dfm", CloseFormDesign);
    Application->AddDesign("FailForm.dfm", FailFormDesign);
    Application->AddDesign("ShowForm.dfm", ShowFormDesign);
}
