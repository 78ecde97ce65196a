/*
 * Lays out a text once, in the constructor, and keeps the layout with its measurements for later
 * drawing. Line breaks become Qt's separator, then each line is placed at the height summed so far
 * while the widest widths are recorded.
 */
#include "Tarnwick/EditorModel/Rendering/StackedLines.h"

#include <QImage>

#include <algorithm>

namespace tarnwick {

namespace {

// Static, so the device outlives every layout that refers to it.
const QPaintDevice* pointDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return &device;
}

// Qt's layout breaks lines at its own separator character only.
QString withLineSeparators(QString text)
{
    // The pair goes first; replaced singly, its two characters would make two breaks and an extra
    // blank line.
    text.replace(QLatin1StringView("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    return text;
}

} // namespace

StackedLines::StackedLines(const QString& string, const QFont& font, Qt::Alignment alignment, double lineWidth)
    : m_layout(withLineSeparators(string), font, pointDevice())
{
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::NoWrap);
    m_layout.setTextOption(option);
    // Kept for the glyph runs and drawing that follow the measuring.
    m_layout.setCacheEnabled(true);
    m_layout.beginLayout();
    for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
        line.setLineWidth(lineWidth);
        line.setLeadingIncluded(true);
        line.setPosition({0, m_height});
        m_height += line.height();
        m_naturalWidth = std::max(m_naturalWidth, line.naturalTextWidth());
        m_advance = std::max(m_advance, line.horizontalAdvance());
    }
    m_layout.endLayout();
}

} // namespace tarnwick
