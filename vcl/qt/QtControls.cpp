// The Qt widgetset's controls: every control is a QWidget, a label a QLabel, a button a
// QPushButton; and the conversions of the layer's values into Qt's.

#include "vcl/StdCtrls.h"
#include "vcl/Widgetset.h"
#include "vcl/qt/Handle.h"
#include "vcl/qt/QtWidgetset.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QString>
#include <algorithm>

void TWSControl::DestroyHandle(TControl& control)
{
    TWSHandle* handle = control.Handle();
    delete handle->widget.data();
    delete handle;
}

void TWSControl::SetBounds(TControl& control)
{
    TWSHandle* handle = control.Handle();
    // A form's frame is placed when it is shown, where the desktop lets it be.
    if (handle->widget->isWindow())
        handle->placed = false;
    else
        handle->widget->setGeometry(
            control.GetLeft(), control.GetTop(), control.GetWidth(), control.GetHeight());
}

void TWSControl::SetText(TControl& control, const std::string& text)
{
    QWidget* widget = QtWidget(control);
    if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(ToQString(text));
    else if (auto* button = qobject_cast<QPushButton*>(widget))
        button->setText(ToQString(text));
}

void TWSControl::SetFont(TControl& control, const TFont& font)
{
    QWidget* widget = QtWidget(control);
    widget->setFont(ToQFont(font));
    QPalette palette = widget->palette();
    const QColor text = ToQColor(font.Color);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    widget->setPalette(palette);
}

void TWSControl::ShowHide(TControl& control, bool visible)
{
    QtWidget(control)->setVisible(visible);
}

TWSHandle* TWSLabel::CreateHandle(TLabel&, TWSHandle* parent)
{
    auto* label = new QLabel(parent->widget);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    return new TWSHandle { label };
}

void TWSLabel::SetWordWrap(TLabel& label, bool wordWrap)
{
    static_cast<QLabel*>(QtWidget(label))->setWordWrap(wordWrap);
}

TWSHandle* TWSButton::CreateHandle(TButton& button, TWSHandle* parent)
{
    auto* push = new QPushButton(parent->widget);
    // Outside a dialog, Qt's buttons ignore Enter unless they are auto-default.
    push->setAutoDefault(true);
    push->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(push, &QPushButton::clicked, push, [&button] { button.Clicked(); });
    return new TWSHandle { push };
}

// Conversions ---------------------------------------------------------------------------------

QColor ToQColor(TColor color)
{
    if (IsSystemColor(color)) {
        const QPalette palette = QApplication::palette();
        switch (color) {
        case clBtnFace:
            return palette.color(QPalette::Button);
        case clWindowText:
            return palette.color(QPalette::WindowText);
        case clWindow:
            return palette.color(QPalette::Base);
        case clBtnText:
            return palette.color(QPalette::ButtonText);
        default:
            return palette.color(QPalette::Window);
        }
    }
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

QFont ToQFont(const TFont& font)
{
    QFont q(ToQString(font.Name));
    // A negative height is the character height, which is what Qt's pixel size means; a positive
    // one includes the internal leading, about a fifth of it.
    q.setPixelSize(std::max(1, font.Height < 0 ? -font.Height : font.Height * 4 / 5));
    q.setBold(font.Style & fsBold);
    q.setItalic(font.Style & fsItalic);
    q.setUnderline(font.Style & fsUnderline);
    q.setStrikeOut(font.Style & fsStrikeOut);
    return q;
}

QString ToQString(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string FromQString(const QString& text)
{
    return text.toStdString();
}
