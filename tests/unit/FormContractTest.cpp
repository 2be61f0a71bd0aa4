// Forms as every widgetset must carry them: the design on the native controls, close queries and
// the end of the program, exceptions from handlers, the monitor a full-screen form fills, a new
// colour painted, and what a screen reader is told. Written against FormContract.h, which each test
// program implements for its widgetset.

#include "tests/unit/FormContract.h"

#include "tests/unit/TestForms.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace UnderTest;

// A loaded form's controls -------------------------------------------------------------------

TEST(FormLoad, ShownFormCarriesTheDesignToItsNativeControls)
{
    const auto form = Load<TLoadForm>();
    ASSERT_NO_FATAL_FAILURE(ShowAndWait(*form));

    const NativeControl label = NativeOf(*form->Label1);
    EXPECT_TRUE(label.insideItsParent);
    EXPECT_EQ(std::vector<int>({ label.left, label.top, label.width, label.height }),
        std::vector<int>({ 8, 8, 384, 58 }));
    EXPECT_EQ(label.text, "Стрелочками влево и вправо меняйте цвет экрана");
    EXPECT_TRUE(label.wordWrap);
    EXPECT_TRUE(label.visible);
    EXPECT_EQ(label.fontPixels, 24);
    EXPECT_TRUE(label.bold);
    EXPECT_TRUE(label.italic);
    EXPECT_FALSE(NativeOf(*form->Label2).visible) << "hidden by its design";

    const NativeControl button = NativeOf(*form->Button1);
    EXPECT_TRUE(button.insideItsParent);
    EXPECT_EQ(std::vector<int>({ button.left, button.top, button.width, button.height }),
        std::vector<int>({ 150, 250, 100, 25 }));
    EXPECT_EQ(button.text, "Продолжить");
    EXPECT_EQ(button.fontPixels, 13) << "the form's font";
    EXPECT_FALSE(button.bold);

    // Later changes reach the native controls at once.
    form->Button1->Caption = "Далее";
    form->Label1->SetWordWrap(false);
    EXPECT_EQ(NativeOf(*form->Button1).text, "Далее");
    EXPECT_FALSE(NativeOf(*form->Label1).wordWrap);
}

// Close requests and the end of the program ---------------------------------------------------

const char* const CloseFormDesign = //
    "object CloseForm: TCloseForm\n"
    "  Left = 60\n"
    "  Top = 60\n"
    "  Width = 300\n"
    "  Height = 200\n"
    "  Caption = 'close'\n"
    "  OnCloseQuery = FormCloseQuery\n"
    "end\n";

// Counts its close queries, may refuse them, and says when it goes.
class TCloseForm : public TForm {
public:
    using TForm::TForm;
    ~TCloseForm() override
    {
        if (destroyed)
            *destroyed = true;
    }

    bool allowClose = true;
    int queries = 0;
    bool* destroyed = nullptr;

    void FormCloseQuery(TObject*, bool& CanClose)
    {
        ++queries;
        CanClose = allowClose;
    }

    void Publish(TPublished& p) override
    {
        p.Handler("FormCloseQuery", this, &TCloseForm::FormCloseQuery);
    }
};

struct CloseCase {
    const char* name;
    bool fromOutside; // false: Close()
    bool allow;
};

void PrintTo(const CloseCase& c, std::ostream* os)
{
    *os << c.name;
}

class CloseQuery : public testing::TestWithParam<CloseCase> { };

// A form that is not the main form closes as its close query decides, from Close() and from
// outside alike, and the program goes on.
TEST_P(CloseQuery, DecidesWhetherAFormThatIsNotMainCloses)
{
    const CloseCase& c = GetParam();
    const auto form = Load<TCloseForm>();
    ASSERT_NO_FATAL_FAILURE(ShowAndWait(*form));
    form->allowClose = c.allow;

    if (c.fromOutside)
        CloseFromOutside(*form);
    else
        form->Close();

    EXPECT_EQ(form->queries, 1);
    EXPECT_EQ(form->Visible(), !c.allow);
    EXPECT_EQ(WindowShown(*form), !c.allow);
    EXPECT_FALSE(Application->Terminated());
}

INSTANTIATE_TEST_SUITE_P(Table, CloseQuery,
    testing::Values(CloseCase { "CloseVetoed", false, false },
        CloseCase { "CloseAllowed", false, true }, CloseCase { "WindowCloseVetoed", true, false },
        CloseCase { "WindowCloseAllowed", true, true }),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

// The main form's close query refuses Close() and a close from outside: the form stays and the
// loop goes on, until the query allows the last close, made either way.
TEST(MainFormClose, VetoKeepsTheProgramRunning)
{
    for (const bool lastFromOutside : { false, true }) {
        SCOPED_TRACE(lastFromOutside ? "last closed from outside" : "last closed by Close()");
        TCloseForm* mainForm = nullptr;
        Application->CreateForm(mainForm);
        mainForm->allowClose = false;
        bool stillShown = false, terminated = true, loopWentOn = false;
        int queries = 0;

        const bool ended = RunEndsByItself([&] {
            mainForm->Close();
            CloseFromOutside(*mainForm);
            stillShown = mainForm->Visible() && WindowShown(*mainForm);
            terminated = Application->Terminated();
            Post([&] {
                loopWentOn = true;
                mainForm->allowClose = true;
                if (lastFromOutside)
                    CloseFromOutside(*mainForm);
                else
                    mainForm->Close();
                queries = mainForm->queries;
            });
        });

        EXPECT_TRUE(ended);
        EXPECT_TRUE(stillShown);
        EXPECT_FALSE(terminated);
        EXPECT_TRUE(loopWentOn);
        EXPECT_EQ(queries, 3);
    }
}

// As the program ends: the main form hides behind another form, whose key handler later closes
// the main form. The program ends without asking the other form, which would refuse, and Run
// destroys both. A toolkit's own quit would ask the other window.
TEST(MainFormClose, EndsRunWhileHiddenAndAnotherFormRefusesToClose)
{
    bool mainDestroyed = false, otherDestroyed = false;
    int otherQueries = -1;
    TCloseForm* mainForm = nullptr;
    Application->CreateForm(mainForm);
    mainForm->destroyed = &mainDestroyed;
    auto* other = new TCloseForm(Application);
    Application->LoadForm(*other);
    other->allowClose = false;
    other->destroyed = &otherDestroyed;

    const bool ended = RunEndsByItself([&] {
        other->Show();
        mainForm->Hide();
        mainForm->Close();
        otherQueries = other->queries;
    });

    EXPECT_TRUE(ended);
    EXPECT_EQ(otherQueries, 0) << "the program ends without asking the other forms";
    EXPECT_TRUE(mainDestroyed);
    EXPECT_TRUE(otherDestroyed) << "Run() destroys every form";
}

TEST(MainFormClose, ClosingTheMainWindowEndsRun)
{
    int queries = 0;
    TCloseForm* mainForm = nullptr;
    Application->CreateForm(mainForm);

    const bool ended = RunEndsByItself([&] {
        CloseFromOutside(*mainForm);
        queries = mainForm->queries;
    });

    EXPECT_TRUE(ended);
    EXPECT_EQ(queries, 1);
}

// Exceptions from handlers ---------------------------------------------------------------------

const char* const FailKeyFormDesign = //
    "object FailKeyForm: TFailKeyForm\n"
    "  Width = 200\n"
    "  Height = 100\n"
    "  OnKeyDown = FormKeyDown\n"
    "end\n";

// Escape fails; Right ends the program. With no controls the form hears every key. The keys go
// to a log that outlives the form.
class TFailKeyForm : public TForm {
public:
    using TForm::TForm;

    std::vector<WORD>* log = nullptr;

    void FormKeyDown(TObject*, WORD& Key, TShiftState)
    {
        log->push_back(Key);
        if (Key == VK_ESCAPE)
            throw std::runtime_error("key failed");
        if (Key == VK_RIGHT)
            Application->Terminate();
    }

    void Publish(TPublished& p) override
    {
        p.Handler("FormKeyDown", this, &TFailKeyForm::FormKeyDown);
    }
};
TFailKeyForm* FailKeyForm = nullptr;

const char* const FailClickFormDesign = //
    "object FailClickForm: TFailClickForm\n"
    "  Left = 300\n"
    "  Width = 200\n"
    "  Height = 100\n"
    "  object Button1: TButton\n"
    "    Left = 50\n"
    "    Top = 30\n"
    "    Width = 100\n"
    "    Height = 25\n"
    "    OnClick = Button1Click\n"
    "  end\n"
    "end\n";

// Its button's handler counts the clicks and runs `fail`.
class TFailClickForm : public TForm {
public:
    using TForm::TForm;

    TButton* Button1 {};
    int clicks = 0;
    std::function<void()> fail;

    void Button1Click(TObject*)
    {
        ++clicks;
        if (fail)
            fail();
    }

    void Publish(TPublished& p) override
    {
        p.Field("Button1", Button1);
        p.Handler("Button1Click", this, &TFailClickForm::Button1Click);
    }
};

struct Report {
    TObject* sender;
    std::string message;
    bool operator==(const Report&) const = default;
};

void PrintTo(const Report& r, std::ostream* os)
{
    *os << "{" << r.sender << ", \"" << r.message << "\"}";
}

class HandlerException : public testing::Test {
protected:
    void TearDown() override
    {
        Application->OnException = nullptr;
        Application->Title = "";
    }
};

TEST_F(HandlerException, GoesToOnExceptionWithItsSenderAndTheLoopGoesOn)
{
    std::vector<Report> reports;
    Application->OnException = [&reports](TObject* Sender, const std::exception& E) {
        reports.push_back({ Sender, E.what() });
    };
    std::vector<WORD> keys;
    int clicks = 0;
    Application->CreateForm(FailKeyForm);
    FailKeyForm->log = &keys;
    auto* clickForm = new TFailClickForm(Application);
    Application->LoadForm(*clickForm);
    clickForm->fail = [] { throw std::runtime_error("click failed"); };
    ASSERT_NO_FATAL_FAILURE(ShowAndWait(*clickForm));
    TObject* const keyForm = FailKeyForm;
    TObject* const button = clickForm->Button1;

    // The handler of Right ends the loop: only a loop that went on after Escape gets there.
    bool ended = false;
    const std::string told = ReportsDuring([&] {
        ended = RunEndsByItself([&] {
            Click(*clickForm->Button1);
            Click(*clickForm->Button1);
            clicks = clickForm->clicks;
            PressKey(*FailKeyForm, VK_ESCAPE);
            PressKey(*FailKeyForm, VK_RIGHT);
        });
    });

    EXPECT_TRUE(ended) << "Right never reached its handler";
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(keys, (std::vector<WORD> { VK_ESCAPE, VK_RIGHT }));
    const std::vector<Report> expected { { button, "click failed" }, { button, "click failed" },
        { keyForm, "key failed" } };
    EXPECT_EQ(reports, expected);
    EXPECT_EQ(told, "") << "OnException took them all";
}

struct ReportCase {
    const char* name;
    bool failingReport; // OnException is set and throws itself
    std::function<void()> thrower;
    std::string message; // what the user is told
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
    const auto form = Load<TFailClickForm>();
    ASSERT_NO_FATAL_FAILURE(ShowAndWait(*form));
    form->fail = c.thrower;

    EXPECT_EQ(ReportsDuring([&] { Click(*form->Button1); }), ReportOf(c.message, c.failingReport));

    form->fail = nullptr;
    EXPECT_EQ(ReportsDuring([&] { Click(*form->Button1); }), "");
    EXPECT_EQ(form->clicks, 2);
}

INSTANTIATE_TEST_SUITE_P(Table, HandlerExceptionReport,
    testing::Values(ReportCase { "StdException", false,
                        [] { throw std::runtime_error("click failed"); }, "click failed" },
        ReportCase { "OtherException", false, [] { throw 42; }, "an exception of unknown type" },
        ReportCase { "FailingOnException", true, [] { throw std::runtime_error("click failed"); },
            "an exception was raised while reporting another one" }),
    [](const testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

// Full screen on a monitor ---------------------------------------------------------------------

struct MonitorCase {
    const char* name;
    int activeOn; // the monitor of the active form; -1: no form is shown
    TDefaultMonitor monitor;
    int expected;
};

void PrintTo(const MonitorCase& c, std::ostream* os)
{
    *os << c.name;
}

class FullScreenMonitor : public testing::TestWithParam<MonitorCase> { };

TEST_P(FullScreenMonitor, IsTheOneItsDefaultMonitorNames)
{
    const MonitorCase& c = GetParam();
    std::unique_ptr<TPlainForm> active;
    if (c.activeOn >= 0) {
        active = Load<TPlainForm>();
        ASSERT_NO_FATAL_FAILURE(ShowActiveOn(*active, c.activeOn));
    }
    const auto full = Load<TFullScreenForm>();
    full->DefaultMonitor = c.monitor;
    ASSERT_NO_FATAL_FAILURE(ShowAndWait(*full));

    EXPECT_EQ(UnderTest::FullScreenMonitor(*full), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, FullScreenMonitor,
    testing::Values(MonitorCase { "ActiveFormOnFirstScreen", 0, dmActiveForm, 0 },
        MonitorCase { "ActiveFormOnSecondScreen", 1, dmActiveForm, 1 },
        MonitorCase { "ActiveFormWhereNoneIs", -1, dmActiveForm, 0 },
        MonitorCase { "PrimaryWhateverIsActive", 1, dmPrimary, 0 },
        MonitorCase { "DesktopWhateverIsActive", 1, dmDesktop, 0 }),
    [](const testing::TestParamInfo<MonitorCase>& info) { return std::string(info.param.name); });

// The form's colour -----------------------------------------------------------------------------

TEST(FormColor, NewColourRepaintsTheWholeFormAndTheSameAgainAsksForNothing)
{
    const auto form = Load<TPlainForm>();
    ASSERT_NO_FATAL_FAILURE(ShowAndWait(*form));
    EXPECT_TRUE(ShowsOnly(*form, clRed));

    const int paints = PaintsDuring(*form, [&] {
        form->Color = clSkyBlue;
        EXPECT_TRUE(ShowsOnly(*form, clSkyBlue));
    });
    EXPECT_GT(paints, 0);

    EXPECT_EQ(PaintsDuring(*form, [&] { form->Color = clSkyBlue; }), 0);
    EXPECT_TRUE(ShowsOnly(*form, clSkyBlue));
}

// What a screen reader is told of a form ------------------------------------------------------

TEST(ScreenReader, AFormWithControlsIsADialogDescribedByItsVisibleLabelsInTheirOrder)
{
    const auto form = Load<TLoadForm>();
    ASSERT_NO_FATAL_FAILURE(ShowAndWait(*form));
    EXPECT_TRUE(PresentedAsDialog(*form));
    // Label2 is hidden by its design, and the button's caption is its own name, not the form's.
    const std::string first = "Стрелочками влево и вправо меняйте цвет экрана";
    EXPECT_EQ(Description(*form), first);

    form->Label2->Visible = true;
    EXPECT_EQ(Description(*form), first + "\nhidden");
    form->Label1->Caption = "Влево и вправо";
    EXPECT_EQ(Description(*form), "Влево и вправо\nhidden");
    form->Button1->Caption = "Дальше";
    EXPECT_EQ(Description(*form), "Влево и вправо\nhidden");

    // A label added at run time comes last; one that goes takes its text with it; one with no
    // text adds no empty line.
    auto* added = new TLabel(form.get());
    added->SetParent(form.get());
    added->Caption = "добавлена";
    EXPECT_EQ(Description(*form), "Влево и вправо\nhidden\nдобавлена");
    form->Label1->Caption = "";
    EXPECT_EQ(Description(*form), "hidden\nдобавлена");
    delete form->Label2;
    form->Label2 = nullptr;
    EXPECT_EQ(Description(*form), "добавлена");
    EXPECT_TRUE(PresentedAsDialog(*form));
}

TEST(ScreenReader, AFormWithoutControlsIsAPlainWindowWithNoDescription)
{
    const auto form = Load<TPlainForm>();
    ASSERT_NO_FATAL_FAILURE(ShowAndWait(*form));
    EXPECT_FALSE(PresentedAsDialog(*form));
    EXPECT_EQ(Description(*form), "");

    // Its first control makes it a dialog.
    auto* label = new TLabel(form.get());
    label->SetParent(form.get());
    EXPECT_TRUE(PresentedAsDialog(*form));
    label->Caption = "текст";
    EXPECT_EQ(Description(*form), "текст");
}

} // namespace

void AddFormContractDesigns()
{
    Application->AddDesign("CloseForm.dfm", CloseFormDesign);
    Application->AddDesign("FailKeyForm.dfm", FailKeyFormDesign);
    Application->AddDesign("FailClickForm.dfm", FailClickFormDesign);
    Application->AddDesign("PlainForm.dfm", PlainFormDesign);
    Application->AddDesign("FullScreenForm.dfm", FullScreenFormDesign);
}
