// Forms at run time on Qt: the end of a program that never ran, system colours from Qt's palette,
// full screen, and what a screen reader hears of Qt's own; and Qt's side of the tests every
// widgetset passes (FormContract.h): close requests as Qt's windows deliver them, Qt's clicks
// and key events, reports on stderr, Qt's screens, painted pixels and accessible interfaces.
// What the forms decide by themselves is tested against the fake widgetset
// (ComponentsFormTest.cpp).

#include "tests/unit/FormContract.h"
#include "tests/unit/LayerTestSupport.h"
#include "tests/unit/TestForms.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <QAccessible>
#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// A program may end before it reaches Run(), for instance when its command line is wrong: the
// application object then goes with the program's other static objects.
TEST(ApplicationDeathTest, ProgramEndingWithoutRunExitsCleanly)
{
    EXPECT_EXIT(std::exit(0), testing::ExitedWithCode(0), "");
}

// Painting the form's colour ------------------------------------------------------------------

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
testing::AssertionResult WindowShowsOnly(QWidget* window, QColor color)
{
    if (QTest::qWaitFor([&] { return PixelsOtherThan(window, color) == 0; }, 2000))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
        << PixelsOtherThan(window, color) << " pixels are not " << color.name().toStdString();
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
    const auto form = Load<TPlainForm>();
    ShowAndWait(*form);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form->Color = c.color;
        EXPECT_TRUE(WindowShowsOnly(QtWidget(*form), QApplication::palette().color(c.role)));
    }
}

// Full screen ----------------------------------------------------------------------------------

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
                        [] { return std::unique_ptr<TForm>(Load<TFullScreenForm>()); } },
        FullScreenCase {
            "SetInOnCreate", [] { return std::unique_ptr<TForm>(Load<TLateFullForm>()); } },
        FullScreenCase { "SetBeforeShowing",
            [] {
                std::unique_ptr<TForm> form = Load<TPlainForm>();
                form->WindowState = wsMaximized;
                form->BorderStyle = bsNone;
                return form;
            } }),
    [](const testing::TestParamInfo<FullScreenCase>& info) {
        return std::string(info.param.name);
    });

// What a screen reader hears through Qt ------------------------------------------------------

// What Qt says by itself: the controls keep what Qt says of them, a form without controls is
// what Qt makes of any window, and the program goes by its title.
TEST(ScreenReader, HearsQtsOwnControlsAndPlainWindowAndTheProgramByItsTitle)
{
    const auto form = Load<TLoadForm>();
    ASSERT_NO_FATAL_FAILURE(ShowAndWait(*form));
    const std::string text = "Стрелочками влево и вправо меняйте цвет экрана";
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(QtWidget(*form->Button1));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->role(), QAccessible::Button);
    EXPECT_EQ(button->text(QAccessible::Name).toStdString(), "Продолжить");
    QAccessibleInterface* label = QAccessible::queryAccessibleInterface(QtWidget(*form->Label1));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->role(), QAccessible::StaticText);
    EXPECT_EQ(label->text(QAccessible::Name).toStdString(), text);

    const auto plain = Load<TPlainForm>();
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
    Application->AddDesign("LateFullForm.dfm", LateFullFormDesign);
}

// Qt's side of the tests every widgetset passes -------------------------------------------------

UnderTest::NativeControl UnderTest::NativeOf(const TControl& control)
{
    QWidget* widget = QtWidget(control);
    NativeControl native;
    const QRect bounds = widget->geometry();
    native.left = bounds.x();
    native.top = bounds.y();
    native.width = bounds.width();
    native.height = bounds.height();
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        native.text = label->text().toStdString();
        native.wordWrap = label->wordWrap();
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        native.text = button->text().toStdString();
    }
    native.visible = widget->isVisible();
    native.fontPixels = widget->font().pixelSize();
    native.bold = widget->font().bold();
    native.italic = widget->font().italic();
    native.insideItsParent
        = control.GetParent() && widget->parentWidget() == QtWidget(*control.GetParent());
    return native;
}

// A watchdog ends a loop that would not end by itself. Run() destroys the toolkit at its end; a
// fresh one is set up for the tests that follow.
bool UnderTest::RunEndsByItself(std::function<void()> first)
{
    bool timedOut = false;
    auto* watchdog = new QTimer(qApp);
    watchdog->setSingleShot(true);
    QObject::connect(watchdog, &QTimer::timeout, watchdog, [&timedOut] {
        timedOut = true;
        Application->Terminate();
    });
    watchdog->start(5000);
    QTimer::singleShot(0, qApp, std::move(first));
    Application->Run();
    Application->Initialize();
    return !timedOut;
}

void UnderTest::Post(std::function<void()> later)
{
    QTimer::singleShot(0, qApp, std::move(later));
}

void UnderTest::ShowAndWait(TForm& form)
{
    ::ShowAndWait(form);
}

bool UnderTest::WindowShown(const TForm& form)
{
    return QtWidget(form)->isVisible();
}

// The window's close(), as Alt+F4 and the window manager's close arrive.
void UnderTest::CloseFromOutside(TForm& form)
{
    QtWidget(form)->close();
}

void UnderTest::Click(TButton& button)
{
    auto* push = qobject_cast<QPushButton*>(QtWidget(button));
    ASSERT_NE(push, nullptr);
    push->click();
}

void UnderTest::PressKey(TForm& form, WORD key)
{
    Qt::Key qtKey = Qt::Key_unknown;
    switch (key) {
    case VK_ESCAPE:
        qtKey = Qt::Key_Escape;
        break;
    case VK_LEFT:
        qtKey = Qt::Key_Left;
        break;
    case VK_RIGHT:
        qtKey = Qt::Key_Right;
        break;
    default:
        FAIL() << "no Qt key for the virtual key " << key;
    }
    QCoreApplication::postEvent(
        QtWidget(form), new QKeyEvent(QEvent::KeyPress, qtKey, Qt::NoModifier));
}

// The program's reports are its lines on stderr that begin with its name. Qt writes its own
// diagnostics there too ("This plugin does not support raise()"), which are no report of the
// program: they stay in the test's log.
std::string UnderTest::ReportsDuring(const std::function<void()>& action)
{
    testing::internal::CaptureStderr();
    action();
    const std::string printed = testing::internal::GetCapturedStderr();
    const std::string prefix = std::string(program_invocation_short_name) + ": ";
    std::string reports, others;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);)
        (line.starts_with(prefix) ? reports : others) += line + (lines.eof() ? "" : "\n");
    std::fputs(others.c_str(), stderr);
    return reports;
}

// Offscreen nobody could click a message box away, so a report the user is told goes to stderr
// only, as one that could only be printed does.
std::string UnderTest::ReportOf(const std::string& message, bool)
{
    return std::string(program_invocation_short_name) + ": " + message + "\n";
}

void UnderTest::ShowActiveOn(TForm& form, int monitor)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "the test platform has two screens";
    ASSERT_EQ(QGuiApplication::primaryScreen(), screens[0]);
    ASSERT_NO_FATAL_FAILURE(::ShowAndWait(form));
    QWidget* window = QtWidget(form);
    window->setScreen(screens[monitor]);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    ASSERT_EQ(window->screen(), screens[monitor]);
}

int UnderTest::FullScreenMonitor(const TForm& form)
{
    QWidget* window = QtWidget(form);
    if (!window->isFullScreen())
        return -1;
    if (!QTest::qWaitFor([window] { return CoversItsScreen(window); }, 2000)) {
        ADD_FAILURE() << "window at " << window->geometry().x() << "," << window->geometry().y()
                      << " " << window->width() << "x" << window->height()
                      << " does not cover its screen";
        return -1;
    }
    return static_cast<int>(QGuiApplication::screens().indexOf(window->screen()));
}

testing::AssertionResult UnderTest::ShowsOnly(const TForm& form, TColor color)
{
    if (color & 0xFF000000)
        return testing::AssertionFailure()
            << "a colour of the desktop's scheme has no pixels of its own";
    return WindowShowsOnly(
        QtWidget(form), QColor(GetRValue(color), GetGValue(color), GetBValue(color)));
}

int UnderTest::PaintsDuring(TForm& form, const std::function<void()>& action)
{
    PaintCounter counter(QtWidget(form));
    QTest::qWait(50); // for whatever showing the form or an earlier change left to paint
    counter.paints = 0;
    action();
    // A paint the change asked for comes within this while; an action that waited for its
    // picture has had it already.
    static_cast<void>(QTest::qWaitFor([&counter] { return counter.paints > 0; }, 100));
    return counter.paints;
}

bool UnderTest::PresentedAsDialog(const TForm& form)
{
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(QtWidget(form));
    if (!window) {
        ADD_FAILURE() << "the window has no accessible interface";
        return false;
    }
    return window->role() == QAccessible::Dialog;
}

std::string UnderTest::Description(const TForm& form)
{
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(QtWidget(form));
    if (!window) {
        ADD_FAILURE() << "the window has no accessible interface";
        return "";
    }
    return window->text(QAccessible::Description).toStdString();
}
