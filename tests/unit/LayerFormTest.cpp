// Forms at run time on Qt: close requests as Qt's windows deliver them and the end of the
// program, exceptions from handlers of Qt's events, painting the form's colour, and full screen.
// What the forms decide by themselves is tested against the fake widgetset
// (ComponentsFormTest.cpp).

#include "tests/unit/LayerTestSupport.h"
#include "tests/unit/TestForms.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs the program's event loop with `inside` as its first event, until something terminates the
// program; false if nothing did within five seconds. Run() destroys every form and the toolkit
// at its end; a fresh toolkit is set up for the tests that follow.
bool RunEndsByItself(std::function<void()> inside)
{
    bool timedOut = false;
    auto* watchdog = new QTimer(qApp);
    watchdog->setSingleShot(true);
    QObject::connect(watchdog, &QTimer::timeout, watchdog, [&timedOut] {
        timedOut = true;
        Application->Terminate();
    });
    watchdog->start(5000);
    QTimer::singleShot(0, qApp, std::move(inside));
    Application->Run();
    Application->Initialize();
    return !timedOut;
}

// A program may end before it reaches Run(), for instance when its command line is wrong: the
// application object then goes with the program's other static objects.
TEST(ApplicationDeathTest, ProgramEndingWithoutRunExitsCleanly)
{
    EXPECT_EXIT(std::exit(0), testing::ExitedWithCode(0), "");
}

// Close requests and the end of the program ---------------------------------------------------

TCloseForm* MainCloseForm = nullptr;

class CloseQuery : public testing::TestWithParam<CloseCase> { };

const WidgetsetHooks kHooks {
    RunEndsByItself,
    [](TForm& form) { ShowAndWait(form); },
    // The window's close(), as Alt+F4 and the window manager's close arrive.
    [](TForm& form) { QtWidget(form)->close(); },
    [](const TForm& form) { return QtWidget(form)->isVisible(); },
    [](std::function<void()> f) { QTimer::singleShot(0, qApp, std::move(f)); },
};

TEST_P(CloseQuery, DecidesWhetherAFormThatIsNotMainCloses)
{
    const auto form = Load<TCloseForm>();
    ExpectCloseQueryDecides(*form, GetParam(), kHooks);
}

INSTANTIATE_TEST_SUITE_P(Table, CloseQuery,
    testing::Values(CloseCase { "CloseVetoed", false, false },
        CloseCase { "CloseAllowed", false, true }, CloseCase { "WindowCloseVetoed", true, false },
        CloseCase { "WindowCloseAllowed", true, true }),
    [](const testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST(MainFormClose, VetoKeepsTheProgramRunning)
{
    ExpectMainFormVetoKeepsTheProgramRunning(MainCloseForm, kHooks, false);
}

// The end of the program is Qt's loop ending at once: Qt's own quit would ask the other window,
// which refuses.
TEST(MainFormClose, EndsRunWhileHiddenAndAnotherFormRefusesToClose)
{
    ExpectMainFormCloseEndsRunWithoutAskingOthers(RunEndsByItself);
}

TEST(MainFormClose, ClosingTheMainWindowEndsRun)
{
    int queries = 0;
    Application->CreateForm(MainCloseForm);

    const bool ended = RunEndsByItself([&] {
        QtWidget(*MainCloseForm)->close();
        queries = MainCloseForm->queries;
    });

    EXPECT_TRUE(ended);
    EXPECT_EQ(queries, 1);
}

// Exceptions from handlers ---------------------------------------------------------------------

const char* const ThrowKeyFormDesign = //
    "object ThrowKeyForm: TThrowKeyForm\n"
    "  Width = 200\n"
    "  Height = 100\n"
    "  OnKeyDown = FormKeyDown\n"
    "end\n";

// Escape fails; Right ends the program. The keys go to a log that outlives the form.
class TThrowKeyForm : public TForm {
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
        p.Handler("FormKeyDown", this, &TThrowKeyForm::FormKeyDown);
    }
};
TThrowKeyForm* ThrowKeyForm = nullptr;

const char* const ClickFormDesign = //
    "object ClickForm: TClickForm\n"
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

class TClickForm : public TForm {
public:
    using TForm::TForm;

    TButton* Button1 {};
    int clicks = 0;
    std::function<void()> onClick;

    void Button1Click(TObject*)
    {
        ++clicks;
        if (onClick)
            onClick();
    }

    void Publish(TPublished& p) override
    {
        p.Field("Button1", Button1);
        p.Handler("Button1Click", this, &TClickForm::Button1Click);
    }

    QPushButton* PushButton() const { return qobject_cast<QPushButton*>(QtWidget(*Button1)); }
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
    void TearDown() override { Application->OnException = nullptr; }
};

TEST_F(HandlerException, GoesToOnExceptionAndTheLoopGoesOn)
{
    std::vector<Report> reports;
    Application->OnException = [&reports](TObject* Sender, const std::exception& E) {
        reports.push_back({ Sender, E.what() });
    };
    std::vector<WORD> keys;
    int clicks = 0;
    Application->CreateForm(ThrowKeyForm);
    ThrowKeyForm->log = &keys;
    auto* clickForm = new TClickForm(Application);
    Application->LoadForm(*clickForm);
    clickForm->onClick = [&clicks] {
        ++clicks;
        throw std::runtime_error("click failed");
    };
    TObject* const keyForm = ThrowKeyForm;
    TObject* const button = clickForm->Button1;

    // The handler of Right ends the loop: only a loop that went on gets there.
    const bool ended = RunEndsByItself([&] {
        clickForm->Show();
        clickForm->PushButton()->click();
        clickForm->PushButton()->click();
        QWidget* window = QtWidget(*ThrowKeyForm);
        QCoreApplication::postEvent(
            window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        QCoreApplication::postEvent(
            window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier));
    });

    EXPECT_TRUE(ended) << "Right never reached its handler";
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(keys, (std::vector<WORD> { VK_ESCAPE, VK_RIGHT }));
    const std::vector<Report> expected { { button, "click failed" }, { button, "click failed" },
        { keyForm, "key failed" } };
    EXPECT_EQ(reports, expected);
}

struct StderrCase {
    const char* name;
    bool failingReport; // OnException is set and throws itself
    std::function<void()> thrower;
    std::string printed; // after "<program>: "
};

void PrintTo(const StderrCase& c, std::ostream* os)
{
    *os << c.name;
}

class HandlerExceptionToStderr : public testing::TestWithParam<StderrCase> {
protected:
    void TearDown() override { Application->OnException = nullptr; }
};

// Offscreen nobody could click a message box away, so the report goes to stderr only.
TEST_P(HandlerExceptionToStderr, IsPrintedAndTheNextClickWorks)
{
    const StderrCase& c = GetParam();
    if (c.failingReport)
        Application->OnException
            = [](TObject*, const std::exception&) { throw std::logic_error("report failed"); };
    const auto form = Load<TClickForm>();
    ShowAndWait(*form);
    form->onClick = c.thrower;

    testing::internal::CaptureStderr();
    form->PushButton()->click();
    const std::string printed = testing::internal::GetCapturedStderr();

    EXPECT_EQ(printed, std::string(program_invocation_short_name) + ": " + c.printed + "\n");
    form->onClick = nullptr;
    form->PushButton()->click();
    EXPECT_EQ(form->clicks, 2);
}

INSTANTIATE_TEST_SUITE_P(Table, HandlerExceptionToStderr,
    testing::Values(StderrCase { "StdException", false,
                        [] { throw std::runtime_error("click failed"); }, "click failed" },
        StderrCase { "OtherException", false, [] { throw 42; }, "an exception of unknown type" },
        StderrCase { "FailingOnException", true, [] { throw std::runtime_error("click failed"); },
            "an exception was raised while reporting another one" }),
    [](const testing::TestParamInfo<StderrCase>& info) { return std::string(info.param.name); });

// Painting the form's colour ------------------------------------------------------------------

const char* const ColorFormDesign = //
    "object ColorForm: TColorForm\n"
    "  Left = 50\n"
    "  Top = 50\n"
    "  Width = 200\n"
    "  Height = 120\n"
    "  Color = clRed\n"
    "end\n";

class TColorForm : public TForm {
public:
    using TForm::TForm;
};

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget)
        : m_widget(widget)
    {
        widget->installEventFilter(this);
    }
    ~PaintCounter() override { m_widget->removeEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }

private:
    QWidget* m_widget;
};

// The number of pixels of the window's client area that are not `color`, in the picture the
// platform holds of it: what was last painted and flushed, not a fresh rendering. -1 while there
// is no picture of the window at its present size.
int PixelsOtherThan(QWidget* window, QColor color)
{
    const QImage image = window->screen()->grabWindow(window->winId()).toImage();
    if (image.size() != window->size())
        return -1;
    int others = 0;
    for (int y = 0; y < window->height(); ++y)
        for (int x = 0; x < window->width(); ++x)
            if (image.pixelColor(x, y).rgb() != color.rgb())
                ++others;
    return others;
}

// Waits until the window shows nothing but `color`.
testing::AssertionResult ShowsOnly(QWidget* window, QColor color)
{
    if (QTest::qWaitFor([&] { return PixelsOtherThan(window, color) == 0; }, 2000))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
        << PixelsOtherThan(window, color) << " pixels are not " << color.name().toStdString();
}

TEST(FormColor, NewColourRepaintsTheWholeForm)
{
    const auto form = Load<TColorForm>();
    ShowAndWait(*form);
    QWidget* window = QtWidget(*form);
    EXPECT_TRUE(ShowsOnly(window, QColor(255, 0, 0)));

    PaintCounter counter(window);
    QTest::qWait(100); // for whatever showing the form left to paint
    counter.paints = 0;
    form->Color = clSkyBlue;
    EXPECT_TRUE(ShowsOnly(window, QColor(166, 202, 240)));
    EXPECT_GT(counter.paints, 0);

    // The same colour again asks for nothing.
    QTest::qWait(50);
    counter.paints = 0;
    form->Color = clSkyBlue;
    QTest::qWait(100);
    EXPECT_EQ(counter.paints, 0);
}

TEST(FormColor, SystemColoursComeFromThePalette)
{
    const struct {
        const char* name;
        TColor color;
        QPalette::ColorRole role;
    } cases[] = {
        { "clBtnFace", clBtnFace, QPalette::Button },
        { "clWindow", clWindow, QPalette::Base },
        { "clWindowText", clWindowText, QPalette::WindowText },
        { "clBtnText", clBtnText, QPalette::ButtonText },
    };
    const auto form = Load<TColorForm>();
    ShowAndWait(*form);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form->Color = c.color;
        EXPECT_TRUE(ShowsOnly(QtWidget(*form), QApplication::palette().color(c.role)));
    }
}

// Full screen ----------------------------------------------------------------------------------

const char* const FullFormDesign = //
    "object FullForm: TFullForm\n"
    "  Left = 100\n"
    "  Top = 100\n"
    "  Width = 320\n"
    "  Height = 240\n"
    "  BorderStyle = bsNone\n"
    "  WindowState = wsMaximized\n"
    "  Color = clBlack\n"
    "end\n";

class TFullForm : public TForm {
public:
    using TForm::TForm;
};

const char* const LateFullFormDesign = //
    "object LateFullForm: TLateFullForm\n"
    "  Left = 100\n"
    "  Top = 100\n"
    "  Width = 320\n"
    "  Height = 240\n"
    "  Color = clBlack\n"
    "  OnCreate = FormCreate\n"
    "end\n";

// As the program's test screen: full screen is asked for when the form is created.
class TLateFullForm : public TForm {
public:
    using TForm::TForm;

    void FormCreate(TObject*)
    {
        WindowState = wsMaximized;
        BorderStyle = bsNone;
    }

    void Publish(TPublished& p) override
    {
        p.Handler("FormCreate", this, &TLateFullForm::FormCreate);
    }
};

struct FullScreenCase {
    const char* name;
    std::function<std::unique_ptr<TForm>()> make;
};

void PrintTo(const FullScreenCase& c, std::ostream* os)
{
    *os << c.name;
}

class FullScreen : public testing::TestWithParam<FullScreenCase> { };

bool CoversItsScreen(QWidget* window)
{
    return window->geometry() == window->screen()->geometry();
}

TEST_P(FullScreen, BorderlessMaximizedFormCoversItsScreen)
{
    const auto form = GetParam().make();
    ASSERT_EQ(form->WindowState(), wsMaximized);
    ASSERT_EQ(form->BorderStyle(), bsNone);
    ShowAndWait(*form);
    QWidget* window = QtWidget(*form);

    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_EQ(window->screen(), QGuiApplication::primaryScreen()) << "no other form is active";
    EXPECT_TRUE(QTest::qWaitFor([window] { return CoversItsScreen(window); }, 2000))
        << "window at " << window->geometry().x() << "," << window->geometry().y() << " "
        << window->width() << "x" << window->height();
}

INSTANTIATE_TEST_SUITE_P(Table, FullScreen,
    testing::Values(FullScreenCase { "SetInTheDesign",
                        [] { return std::unique_ptr<TForm>(Load<TFullForm>()); } },
        FullScreenCase {
            "SetInOnCreate", [] { return std::unique_ptr<TForm>(Load<TLateFullForm>()); } },
        FullScreenCase { "SetBeforeShowing",
            [] {
                std::unique_ptr<TForm> form = Load<TColorForm>();
                form->WindowState = wsMaximized;
                form->BorderStyle = bsNone;
                return form;
            } }),
    [](const testing::TestParamInfo<FullScreenCase>& info) {
        return std::string(info.param.name);
    });

struct MonitorCase {
    const char* name;
    int activeScreen; // where the active form is
    TDefaultMonitor monitor;
    int expectedScreen;
};

void PrintTo(const MonitorCase& c, std::ostream* os)
{
    *os << c.name;
}

class FullScreenMonitor : public testing::TestWithParam<MonitorCase> { };

TEST_P(FullScreenMonitor, IsTheOneItsDefaultMonitorNames)
{
    const MonitorCase& c = GetParam();
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "the test platform has two screens";
    ASSERT_EQ(QGuiApplication::primaryScreen(), screens[0]);

    const auto active = Load<TColorForm>();
    ShowAndWait(*active);
    QtWidget(*active)->setScreen(screens[c.activeScreen]);
    QtWidget(*active)->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(QtWidget(*active)));
    ASSERT_EQ(QtWidget(*active)->screen(), screens[c.activeScreen]);

    const auto full = Load<TFullForm>();
    full->DefaultMonitor = c.monitor;
    ShowAndWait(*full);
    QWidget* window = QtWidget(*full);

    EXPECT_EQ(window->screen(), screens[c.expectedScreen]);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window->geometry() == screens[c.expectedScreen]->geometry(); }, 2000))
        << "window at " << window->geometry().x() << "," << window->geometry().y() << " "
        << window->width() << "x" << window->height();
}

INSTANTIATE_TEST_SUITE_P(Table, FullScreenMonitor,
    testing::Values(MonitorCase { "ActiveFormOnFirstScreen", 0, dmActiveForm, 0 },
        MonitorCase { "ActiveFormOnSecondScreen", 1, dmActiveForm, 1 },
        MonitorCase { "PrimaryWhateverIsActive", 1, dmPrimary, 0 }),
    [](const testing::TestParamInfo<MonitorCase>& info) { return std::string(info.param.name); });

// What a screen reader hears through Qt ------------------------------------------------------

TEST(ScreenReader, HearsADialogWithTheLabelsTextThePlainWindowAsBeforeAndTheProgramByItsTitle)
{
    const auto form = Load<TLoadForm>();
    ASSERT_NO_FATAL_FAILURE(ShowAndWait(*form));
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(QtWidget(*form));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Dialog);
    const std::string text = "Стрелочками влево и вправо меняйте цвет экрана";
    EXPECT_EQ(window->text(QAccessible::Description).toStdString(), text);
    form->Label2->Visible = true;
    EXPECT_EQ(window->text(QAccessible::Description).toStdString(), text + "\nhidden");
    // The controls keep what Qt says of them.
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(QtWidget(*form->Button1));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name).toStdString(), "Продолжить");
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(QtWidget(*form->Label1));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->role(), QAccessible::StaticText);
    EXPECT_EQ(label->text(QAccessible::Name).toStdString(), text);

    // A form without controls is what Qt makes of any window, with no description.
    const auto plain = Load<TColorForm>();
    ASSERT_NO_FATAL_FAILURE(ShowAndWait(*plain));
    QAccessibleInterface* flat = QAccessible::queryAccessibleInterface(QtWidget(*plain));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->role(), QAccessible::Client);
    EXPECT_EQ(flat->text(QAccessible::Description).toStdString(), "");

    // The program by its title, and by Qt's name for it while it has none.
    QAccessibleInterface* program = QAccessible::queryAccessibleInterface(qApp);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->role(), QAccessible::Application);
    Application->Title = "Битые пиксели";
    EXPECT_EQ(program->text(QAccessible::Name).toStdString(), "Битые пиксели");
    Application->Title = "";
    EXPECT_EQ(program->text(QAccessible::Name), QCoreApplication::applicationName());
}

} // namespace

void AddFormTestDesigns()
{
    Application->AddDesign("CloseForm.dfm", CloseFormDesign);
    Application->AddDesign("ThrowKeyForm.dfm", ThrowKeyFormDesign);
    Application->AddDesign("ClickForm.dfm", ClickFormDesign);
    Application->AddDesign("ColorForm.dfm", ColorFormDesign);
    Application->AddDesign("FullForm.dfm", FullFormDesign);
    Application->AddDesign("LateFullForm.dfm", LateFullFormDesign);
}
