#include "vcl/StdCtrls.h"

#include "vcl/Forms.h"
#include "vcl/Properties.h"
#include "vcl/QtSide.h"

#include <QLabel>
#include <QPushButton>

TLabel::TLabel(TComponent* AOwner)
    : TControl(AOwner)
{
}

void TLabel::SetWordWrap(bool wordWrap)
{
    m_wordWrap = wordWrap;
    if (Widget())
        static_cast<QLabel*>(Widget())->setWordWrap(m_wordWrap);
}

void TLabel::DefineProperties(TPropertyList& list)
{
    TControl::DefineProperties(list);
    list.Boolean("WordWrap", [this](bool v) { SetWordWrap(v); });
}

QWidget* TLabel::NewWidget(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

void TLabel::ApplyAll()
{
    TControl::ApplyAll();
    static_cast<QLabel*>(Widget())->setWordWrap(m_wordWrap);
}

void TLabel::ApplyCaption()
{
    static_cast<QLabel*>(Widget())->setText(ToQString(m_caption));
}

TButton::TButton(TComponent* AOwner)
    : TControl(AOwner)
{
}

void TButton::Click()
{
    if (OnClick)
        OnClick(this);
}

void TButton::DefineProperties(TPropertyList& list)
{
    TControl::DefineProperties(list);
    list.Integer("TabOrder", [this](int v) { TabOrder = v; });
    list.NotifyEvent("OnClick", OnClick);
}

QWidget* TButton::NewWidget(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    // Outside a dialog, Qt's buttons ignore Enter unless they are auto-default.
    button->setAutoDefault(true);
    button->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(button, &QPushButton::clicked, button,
        [this] { Application->Guard(this, [this] { Click(); }); });
    return button;
}

void TButton::ApplyCaption()
{
    static_cast<QPushButton*>(Widget())->setText(ToQString(m_caption));
}
