#pragma once

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPalette>

class QWidget;

// The settings kit's shared look. Colours come from the widget's palette, so light and dark
// themes need nothing of their own. Sizes are in device-independent pixels (the "points" of
// the kit's pages).
namespace kestrin::SettingsStyle {

QColor pageBackground(const QPalette& palette);
QColor sidebarBackground(const QPalette& palette);
// The text colour at the given opacity (the kit's "primary colour at opacity").
QColor primary(const QPalette& palette, qreal opacity = 1.0);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
QColor accent(const QPalette& palette, qreal opacity = 1.0);
QColor cardFill(const QPalette& palette);
QColor fieldFill(const QPalette& palette);
QColor warning();
QColor destructive();

inline constexpr qreal cardRadius = 10;
inline constexpr QMargins rowPadding{14, 10, 14, 10};
inline constexpr int rowMinimumHeight = 44;

// Gives a label's text a colour whichever background it inherits (a label on a page's base
// colour draws with the Text role, elsewhere with WindowText).
void setTextColor(QWidget* widget, const QColor& color);

// The application font at a pixel size and weight.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace kestrin::SettingsStyle
