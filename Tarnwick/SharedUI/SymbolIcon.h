#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

// The named symbols the interface shows ("checkmark.circle.fill", "xmark"): each is the
// icon theme's icon of a freedesktop name where the theme has it, else a glyph of our own.
// Symbols are templates: only their shape counts, drawn in the colour the caller asks for.
// An unknown name gives no image, never an error. Main thread.
namespace tarnwick::SymbolIcon {

enum class Weight { regular, medium, semibold, bold };

bool exists(const QString& symbol);
// Every symbol there is, in table order.
QStringList symbols();
// The freedesktop icon name tried first; empty when there is none or the symbol is unknown.
QString themeName(const QString& symbol);

// The symbol in a square of side points at the pixel ratio, tinted with the colour.
// Null for an unknown symbol.
QImage image(const QString& symbol, int side, const QColor& color, qreal devicePixelRatio,
             Weight weight = Weight::regular);
// Our own glyph only, whatever the theme has; null for an unknown symbol.
QImage drawn(const QString& symbol, int side, const QColor& color, qreal devicePixelRatio,
             Weight weight = Weight::regular);
// The same as an icon for buttons and menus, at every size asked; null for an unknown symbol.
QIcon icon(const QString& symbol, const QColor& color, Weight weight = Weight::regular);

} // namespace tarnwick::SymbolIcon
