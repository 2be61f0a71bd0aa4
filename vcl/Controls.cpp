#include "vcl/Controls.h"

#include "vcl/Properties.h"
#include "vcl/QtSide.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QWidget>
#include <algorithm>

TControl::TControl(TComponent* AOwner)
    : TComponent(AOwner)
{
}

TControl::~TControl()
{
    SetParent(nullptr);
    for (TControl* child : m_controls)
        child->m_parent = nullptr;
    // The widget tree belongs to the top-level widget, which the form deletes; a child control
    // that dies first takes its own widget with it.
    if (m_widget && m_widget->parentWidget())
        delete m_widget;
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    if (m_widget)
        ApplyBounds();
}

void TControl::SetCaption(std::string caption)
{
    m_caption = std::move(caption);
    if (m_widget)
        ApplyCaption();
}

void TControl::SetColor(TColor color)
{
    if (color == m_color)
        return;
    m_color = color;
    if (m_widget)
        ApplyColor();
}

void TControl::SetVisible(bool visible)
{
    m_visible = visible;
    if (m_widget)
        ApplyVisible();
}

void TControl::SetFont(const TFont& font)
{
    m_font = font;
    m_parentFont = false;
    FontChanged();
}

void TControl::SetParentFont(bool parentFont)
{
    m_parentFont = parentFont;
    FontChanged();
}

const TFont& TControl::EffectiveFont() const
{
    return m_parentFont && m_parent ? m_parent->EffectiveFont() : m_font;
}

void TControl::FontChanged()
{
    if (m_widget)
        ApplyFont();
    for (TControl* child : m_controls)
        if (child->m_parentFont)
            child->FontChanged();
}

void TControl::SetParent(TControl* parent)
{
    if (parent == m_parent)
        return;
    if (m_parent)
        std::erase(m_parent->m_controls, this);
    m_parent = parent;
    if (m_parent) {
        m_parent->m_controls.push_back(this);
        if (m_parent->m_widget)
            CreateWidget();
    }
}

void TControl::DefineProperties(TPropertyList& list)
{
    list.Integer("Left", [this](int v) { SetLeft(v); });
    list.Integer("Top", [this](int v) { SetTop(v); });
    list.Integer("Width", [this](int v) { SetWidth(v); });
    list.Integer("Height", [this](int v) { SetHeight(v); });
    list.String("Caption", [this](std::string v) { SetCaption(std::move(v)); });
    list.Color("Color", [this](TColor v) { SetColor(v); });
    list.Boolean("Visible", [this](bool v) { SetVisible(v); });
    list.Boolean("ParentFont", [this](bool v) { SetParentFont(v); });
    // Setting any part of Font makes it the control's own, as in the designer.
    list.Font("Font", m_font, [this] {
        m_parentFont = false;
        FontChanged();
    });
}

void TControl::CreateWidget()
{
    if (!m_widget) {
        m_widget = NewWidget(m_parent ? m_parent->m_widget : nullptr);
        ApplyAll();
    }
    for (TControl* child : m_controls)
        child->CreateWidget();
}

void TControl::ApplyAll()
{
    ApplyBounds();
    ApplyCaption();
    ApplyColor();
    ApplyFont();
    ApplyVisible();
}

void TControl::ApplyBounds()
{
    m_widget->setGeometry(m_left, m_top, m_width, m_height);
}

void TControl::ApplyFont()
{
    const TFont& font = EffectiveFont();
    m_widget->setFont(ToQFont(font));
    QPalette palette = m_widget->palette();
    const QColor text = ToQColor(font.Color);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::ButtonText, text);
    m_widget->setPalette(palette);
}

void TControl::ApplyVisible()
{
    m_widget->setVisible(m_visible);
}

void TControl::DeleteWidget()
{
    delete m_widget;
    m_widget = nullptr;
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
