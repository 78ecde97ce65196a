/*
 * Takes the surface colours straight from the palette and thins WindowText or Highlight for the
 * text, fill and accent colours; the warning and destructive colours are fixed. Nothing is cached,
 * so a caller that keeps a colour must ask again after a palette change.
 */
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"

#include <QApplication>
#include <QWidget>

namespace kestrin::SettingsStyle {

namespace {

QColor withOpacity(QColor color, qreal opacity)
{
    // Scales the alpha instead of replacing it, so a colour that is already translucent stays so
    // in proportion: alpha 0.5 at opacity 0.3 becomes 0.15.
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

} // namespace

QColor pageBackground(const QPalette& palette)
{
    return palette.color(QPalette::Base);
}

QColor sidebarBackground(const QPalette& palette)
{
    return palette.color(QPalette::Window);
}

QColor primary(const QPalette& palette, qreal opacity)
{
    return withOpacity(palette.color(QPalette::WindowText), opacity);
}

QColor secondary(const QPalette& palette)
{
    return withOpacity(palette.color(QPalette::WindowText), 0.55);
}

QColor tertiary(const QPalette& palette)
{
    return withOpacity(palette.color(QPalette::WindowText), 0.3);
}

QColor accent(const QPalette& palette, qreal opacity)
{
    return withOpacity(palette.color(QPalette::Highlight), opacity);
}

QColor cardFill(const QPalette& palette)
{
    return primary(palette, 0.04);
}

QColor fieldFill(const QPalette& palette)
{
    return primary(palette, 0.07);
}

QColor warning()
{
    return QColor(255, 149, 0);
}

QColor destructive()
{
    return QColor(255, 59, 48);
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Starts from the widget's own palette so its other roles survive; the two set here no longer
    // follow an inherited palette.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QFont font(int pixelSize, QFont::Weight weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace kestrin::SettingsStyle
