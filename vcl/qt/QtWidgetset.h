#pragma once

// Conversions between the layer's values and Qt's, and what the Qt widgetset's files ask of each
// other. Qt types are only declared here; the callers include the Qt headers they use.

#include "vcl/Graphics.h"

class QAccessibleInterface;
class QColor;
class QFont;
class QObject;
class QString;
class QWidget;

#include <string>

QColor ToQColor(TColor color);
QFont ToQFont(const TFont& font);
QString ToQString(const std::string& utf8);
std::string FromQString(const QString& text);

// Fontconfig's configuration, loaded on its own thread at start-up, becomes fontconfig's own:
// once the first window exists, before anything is painted.
void HandOverFonts();

// What a screen reader is told of a form's window (QtForms.cpp): null for an object that is no
// form's window.
QAccessibleInterface* FormAccessibleOf(QObject* object);
