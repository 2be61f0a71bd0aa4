// The Qt widgetset's forms: a form is a top-level QWidget whose events become the form's entry
// points; what the desktop needs beyond Qt goes through TDesktop.

#include "vcl/Forms.h"
#include "vcl/Widgetset.h"
#include "vcl/qt/Desktop.h"
#include "vcl/qt/Handle.h"
#include "vcl/qt/Keys.h"
#include "vcl/qt/QtWidgetset.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace {

// The top-level widget of a form: turns Qt's events into the form's entry points and paints the
// form's colour.
class FormWidget final : public QWidget {
public:
    explicit FormWidget(TForm& form)
        : m_form(form)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    bool event(QEvent* e) override
    {
        // Tab moves the focus between controls; on a form with none to move to, it is a key like
        // any other and goes to OnKeyDown.
        if (e->type() == QEvent::KeyPress && !HasFocusableChild()) {
            keyPressEvent(static_cast<QKeyEvent*>(e));
            return true;
        }
        return QWidget::event(e);
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        QWidget* focus = focusWidget();
        if (!focus && HasFocusableChild()) {
            // A key can come before the window's activation does (on Wayland Qt activates a
            // window only after a round trip to the compositor), while no control has the focus
            // yet. The window has the keyboard, so the key is for the control that gets the
            // focus at the activation.
            focusNextChild();
            focus = focusWidget();
            if (focus && focus != this) {
                QCoreApplication::sendEvent(focus, e);
                return;
            }
        }
        // Keys that a focused control did not take are not the form's: it only hears keys while
        // it holds the focus itself.
        if (focus && focus != this) {
            e->ignore();
            return;
        }
        e->accept();
        const bool keypad = e->modifiers() & Qt::KeypadModifier;
        m_form.KeyDown(VirtualKeyFromQt(e->key(), keypad, e->nativeScanCode()),
            ShiftStateFromQt(e->modifiers()));
    }

    void closeEvent(QCloseEvent* e) override
    {
        // The form decides, and hides itself or ends the program; Qt must not close it too.
        e->ignore();
        m_form.CloseRequested();
    }

    void paintEvent(QPaintEvent* e) override
    {
        if (m_serverFilled)
            return;
        QPainter painter(this);
        painter.fillRect(e->rect(), ToQColor(m_form.Color));
    }

    // No paint engine means no client-side picture of the window: Qt then keeps no backing
    // store for it, however large the monitor.
    QPaintEngine* paintEngine() const override
    {
        return m_serverFilled ? nullptr : QWidget::paintEngine();
    }

public:
    // A form without controls is one flat colour, which the display server may paint by itself.
    // Called before the native window exists.
    void UseServerFill()
    {
        m_serverFilled = true;
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    bool ServerFilled() const { return m_serverFilled; }
    TForm& Form() const { return m_form; }
    // Whether a screen reader is to take the window for a dialog (TWSForm::SetAccessibility).
    void SetDialog(bool dialog) { m_dialog = dialog; }
    bool Dialog() const { return m_dialog; }

private:
    bool HasFocusableChild() const
    {
        for (const QObject* child : children()) {
            const auto* w = qobject_cast<const QWidget*>(child);
            if (w && !w->isWindow() && w->focusPolicy() != Qt::NoFocus)
                return true;
        }
        return false;
    }

    TForm& m_form;
    bool m_serverFilled = false;
    bool m_dialog = false;
};

// What a screen reader hears of a form's window. Qt takes any top-level QWidget but a QDialog
// for a plain pane (AT-SPI's "filler"), which a reader does not read as the window opens; a form
// with controls is a dialog, as a QDialog is, and the reader reads its description (the text of
// its labels) with it. Its name, children and states are Qt's own for the widget.
class FormAccessible final : public QAccessibleWidget {
public:
    explicit FormAccessible(FormWidget* w)
        : QAccessibleWidget(w, QAccessible::Client)
    {
    }

    QAccessible::Role role() const override
    {
        return static_cast<const FormWidget*>(widget())->Dialog() ? QAccessible::Dialog
                                                                  : QAccessibleWidget::role();
    }
};

FormWidget* FormWidgetOf(const TForm& form)
{
    return static_cast<FormWidget*>(QtWidget(form));
}

Qt::WindowFlags WindowFlagsOf(const TForm& form)
{
    Qt::WindowFlags flags = Qt::Window;
    if (form.GetBorderStyle() == bsNone)
        flags |= Qt::FramelessWindowHint;
    return flags;
}

// The native window, at once, and what must be settled before it exists or as it is made. Qt
// drops the native window when the window's flags change; it is made again at the next show.
// Fontconfig's configuration is handed over here, with the first window, before any paint.
void MakeNativeWindow(TForm& form, FormWidget* w)
{
    // A form with no controls holds the keyboard focus itself; one with controls never does, or
    // the arrow keys would move the focus off its only button onto the form.
    w->setFocusPolicy(form.Controls().empty() ? Qt::StrongFocus : Qt::NoFocus);
    if (form.Controls().empty() && !w->internalWinId() && TDesktop::Current().FillsFlatWindows())
        w->UseServerFill();
    w->winId();
    HandOverFonts();
    // The desktop answers while the program goes on starting.
    if (form.GetBorderStyle() != bsNone && form.GetWindowState() == wsNormal)
        TDesktop::Current().FrameWanted(w);
}

// Returns once the window is on the screen, or after a second: showing a form is one step for
// the code above, as it is for the user, so a form shown before another is hidden really is
// on the screen first. Input waits meanwhile, in order. The timer ends with the wait, so
// nothing wakes the program later.
void WaitUntilExposed(QWidget* w)
{
    QWindow* window = w->windowHandle();
    if (!window || window->isExposed())
        return;
    QEventLoop loop;
    struct Watch final : QObject {
        QWindow* window;
        QEventLoop* loop;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Expose && window->isExposed())
                loop->quit();
            return false;
        }
    } watch;
    watch.window = window;
    watch.loop = &loop;
    window->installEventFilter(&watch);
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(1000);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    window->removeEventFilter(&watch);
}

} // namespace

QAccessibleInterface* FormAccessibleOf(QObject* object)
{
    auto* w = dynamic_cast<FormWidget*>(object);
    return w ? new FormAccessible(w) : nullptr;
}

TWSHandle* TWSForm::CreateHandle(TForm& form)
{
    auto* w = new FormWidget(form);
    auto* handle = new TWSHandle { w };
    w->setWindowFlags(WindowFlagsOf(form));
    MakeNativeWindow(form, w);
    return handle;
}

void TWSForm::SetBorderStyle(TForm& form)
{
    QWidget* w = QtWidget(form);
    const Qt::WindowFlags flags = WindowFlagsOf(form);
    if (w->windowFlags() != flags)
        w->setWindowFlags(flags);
}

void TWSForm::SetNames(TForm& form, const std::string& caption, const std::string& title)
{
    QWidget* w = QtWidget(form);
    // Nothing draws the caption of a form without a title bar, so the desktop lists such a
    // window under the program's title.
    const std::string& name = form.GetBorderStyle() == bsNone ? title : caption;
    if (w->internalWinId())
        TDesktop::Current().SetWindowNames(w, name, title);
}

void TWSForm::SetAccessibility(TForm& form, bool dialog, const std::string& description)
{
    FormWidget* w = FormWidgetOf(form);
    w->SetDialog(dialog);
    // Qt tells a screen reader that listens of the change itself.
    w->setAccessibleDescription(ToQString(description));
}

void TWSForm::SetColor(TForm& form, TColor color)
{
    FormWidget* w = FormWidgetOf(form);
    if (w->ServerFilled())
        TDesktop::Current().SetFlatColor(w, color);
    else
        w->update();
}

void TWSForm::Show(TForm& form, TWSShow how, const TForm* monitorOf)
{
    TWSHandle* handle = form.Handle();
    QWidget* w = handle->widget;
    if (!w->internalWinId()) {
        MakeNativeWindow(form, FormWidgetOf(form));
        SetNames(form, form.GetCaption(), Application->Title());
        SetColor(form, form.GetColor());
    }
    const bool wasVisible = w->isVisible();
    TDesktop& desktop = TDesktop::Current();
    QScreen* screen = nullptr;
    switch (how) {
    case TWSShow::FullScreen:
        screen = monitorOf ? QtWidget(*monitorOf)->screen() : QGuiApplication::primaryScreen();
        if (!wasVisible)
            desktop.PrepareFullScreen(w, screen);
        w->showFullScreen();
        break;
    case TWSShow::Maximized:
        w->showMaximized();
        break;
    case TWSShow::Minimized:
        w->showMinimized();
        break;
    case TWSShow::Normal:
        if (!handle->placed) {
            // Left, Top, Width and Height are the outer frame.
            desktop.PlaceFrame(
                w, QRect(form.GetLeft(), form.GetTop(), form.GetWidth(), form.GetHeight()));
            handle->placed = true;
        }
        w->showNormal();
        break;
    }
    desktop.WindowShown(w);
    w->raise();
    w->activateWindow();
    if (wasVisible)
        return;
    WaitUntilExposed(w);
    if (screen)
        desktop.ConfirmFullScreen(w, screen);
}

void TWSForm::Hide(TForm& form)
{
    QWidget* w = QtWidget(form);
    if (w->isVisible())
        TDesktop::Current().BeforeHide(w);
    w->hide();
}

TForm* TWSApplication::ActiveForm()
{
    auto* window = dynamic_cast<FormWidget*>(QApplication::activeWindow());
    return window ? &window->Form() : nullptr;
}
