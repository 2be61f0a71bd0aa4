#include "vcl/Forms.h"

#include "vcl/Desktop.h"
#include "vcl/Keys.h"
#include "vcl/Properties.h"
#include "vcl/QtSide.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cmath>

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
};

} // namespace

TForm::TForm(TComponent* AOwner)
    : TControl(AOwner)
{
    m_visible = false;
}

TForm::~TForm()
{
    // Controls first: their widgets live inside this form's widget.
    DestroyComponents();
    DeleteWidget();
}

void TForm::SetWindowState(TWindowState state)
{
    m_windowState = state;
    if (Widget() && m_visible)
        ShowWindow();
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    m_borderStyle = style;
    if (Widget())
        ApplyAll();
}

void TForm::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (!Widget())
        CreateWidget(); // shows the new widget if visible
    else
        ApplyVisible();
}

void TForm::DefineProperties(TPropertyList& list)
{
    TControl::DefineProperties(list);
    list.Enum<TWindowState>("WindowState",
        { { "wsNormal", wsNormal }, { "wsMinimized", wsMinimized },
            { "wsMaximized", wsMaximized } },
        [this](TWindowState v) { m_windowState = v; });
    list.Enum<TFormBorderStyle>("BorderStyle",
        { { "bsNone", bsNone }, { "bsSingle", bsSingle }, { "bsSizeable", bsSizeable },
            { "bsDialog", bsDialog }, { "bsToolWindow", bsToolWindow },
            { "bsSizeToolWin", bsSizeToolWin } },
        [this](TFormBorderStyle v) { m_borderStyle = v; });
    list.Enum<TDefaultMonitor>("DefaultMonitor",
        { { "dmDesktop", dmDesktop }, { "dmPrimary", dmPrimary }, { "dmMainForm", dmMainForm },
            { "dmActiveForm", dmActiveForm } },
        [this](TDefaultMonitor v) { m_defaultMonitor = v; });
    list.Boolean("OldCreateOrder", [this](bool v) { OldCreateOrder = v; });
    list.Integer("PixelsPerInch", [this](int v) { PixelsPerInch = v; });
    list.Integer("TextHeight", [this](int v) { TextHeight = v; });
    list.NotifyEvent("OnCreate", OnCreate);
    list.KeyEvent("OnKeyDown", OnKeyDown);
    list.CloseQueryEvent("OnCloseQuery", OnCloseQuery);
}

bool TForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery)
        OnCloseQuery(this, canClose);
    return canClose;
}

void TForm::Close()
{
    if (!CloseQuery())
        return;
    if (this == Application->MainForm())
        Application->Terminate();
    else
        Hide();
}

void TForm::KeyDown(WORD key, TShiftState shift)
{
    Application->Guard(this, [&] {
        if (OnKeyDown)
            OnKeyDown(this, key, shift);
    });
}

void TForm::CloseRequested()
{
    Application->Guard(this, [this] { Close(); });
}

QWidget* TForm::NewWidget(QWidget*)
{
    return new FormWidget(*this);
}

void TForm::CreateHandle()
{
    CreateWidget();
    auto* w = static_cast<FormWidget*>(Widget());
    // A form with no controls holds the keyboard focus itself; one with controls never does, or
    // the arrow keys would move the focus off its only button onto the form.
    w->setFocusPolicy(Controls().empty() ? Qt::StrongFocus : Qt::NoFocus);
    if (Controls().empty() && !w->internalWinId() && TDesktop::Current().FillsFlatWindows())
        w->UseServerFill();
    w->winId();
    // The desktop answers while the program goes on starting.
    if (m_borderStyle != bsNone && m_windowState == wsNormal)
        TDesktop::Current().FrameWanted(w);
    ApplyCaption();
    ApplyColor();
}

void TForm::ApplyAll()
{
    QWidget* w = Widget();
    Qt::WindowFlags flags = Qt::Window;
    if (m_borderStyle == bsNone)
        flags |= Qt::FramelessWindowHint;
    if (w->windowFlags() != flags)
        w->setWindowFlags(flags);
    ApplyCaption();
    ApplyColor();
    ApplyFont();
    ApplyVisible();
}

void TForm::ApplyBounds()
{
    m_placed = false;
    if (m_visible && m_windowState == wsNormal)
        ShowWindow();
}

void TForm::ApplyCaption()
{
    QWidget* w = Widget();
    // Nothing draws the caption of a form without a title bar, so the desktop lists such a
    // window under the program's title.
    const std::string& name = m_borderStyle == bsNone ? Application->Title() : m_caption;
    if (w->internalWinId())
        TDesktop::Current().SetWindowNames(w, name, Application->Title());
}

void TForm::ApplyColor()
{
    auto* w = static_cast<FormWidget*>(Widget());
    if (w->ServerFilled()) {
        TDesktop::Current().SetFlatColor(w, m_color);
    } else {
        w->update();
    }
}

void TForm::ApplyVisible()
{
    if (m_visible)
        ShowWindow();
    else
        Widget()->hide();
}

QScreen* TForm::TargetScreen() const
{
    QWidget* reference = nullptr;
    if (m_defaultMonitor == dmActiveForm)
        reference = QApplication::activeWindow();
    if (!reference && m_defaultMonitor != dmPrimary && Application->MainForm())
        reference = Application->MainForm()->Widget();
    if (m_defaultMonitor == dmDesktop || m_defaultMonitor == dmPrimary || !reference)
        return QGuiApplication::primaryScreen();
    return reference->screen();
}

// Returns once the window is on the screen, or after a second: showing a form is one step for
// the code above, as it is for the user, so a form shown before another is hidden really is
// on the screen first. Input waits meanwhile, in order. The timer ends with the wait, so
// nothing wakes the program later.
static void WaitUntilExposed(QWidget* w)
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

void TForm::ShowWindow()
{
    QWidget* w = Widget();
    if (!w->internalWinId())
        CreateHandle();
    const bool wasVisible = w->isVisible();
    TDesktop& desktop = TDesktop::Current();
    const bool fullScreen = m_windowState == wsMaximized && m_borderStyle == bsNone;
    QScreen* screen = nullptr;
    if (fullScreen) {
        // A maximized form without a border is the whole monitor, panels included.
        screen = TargetScreen();
        if (!wasVisible)
            desktop.PrepareFullScreen(w, screen);
        w->showFullScreen();
    } else if (m_windowState == wsMaximized) {
        w->showMaximized();
    } else if (m_windowState == wsMinimized) {
        w->showMinimized();
    } else {
        if (!m_placed) {
            // Left, Top, Width and Height are the outer frame.
            desktop.PlaceFrame(w, QRect(m_left, m_top, m_width, m_height));
            m_placed = true;
        }
        w->showNormal();
    }
    desktop.WindowShown(w);
    w->raise();
    w->activateWindow();
    if (wasVisible)
        return;
    WaitUntilExposed(w);
    if (fullScreen)
        desktop.ConfirmFullScreen(w, screen);
}
