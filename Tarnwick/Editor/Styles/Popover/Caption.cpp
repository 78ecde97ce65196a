/*
 * Derives the caption look from the font and palette a label already has, and the digit font from
 * the system's fixed-width one.
 */
#include "Tarnwick/Editor/Styles/Popover/Caption.h"

#include <QFontDatabase>

namespace tarnwick {

Caption::Caption(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    style(*this);
}

void Caption::style(QLabel& label, bool tertiary)
{
    QFont caption = label.font();
    // Relative to the current size, so style a label once: 10 points become 8.5, and a second call
    // would make them about 7.2.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    label.setFont(caption);
    QPalette colors = label.palette();
    QColor text = colors.color(QPalette::WindowText);
    text.setAlphaF(tertiary ? 0.3f : 0.55f);
    colors.setColor(QPalette::WindowText, text);
    label.setPalette(colors);
}

QFont Caption::digits(const QFont& base)
{
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(base.pointSizeF());
    return fixed;
}

} // namespace tarnwick
