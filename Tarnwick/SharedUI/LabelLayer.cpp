/*
 * Lays out and paints a one-line label that remembers its last layout. show() measures the text,
 * chooses the position and stores frame, text and colour; paint() later draws from those stored
 * values alone. A change of state takes area() first and hands it to changed(), which asks the
 * host to repaint the old and new places together. Without a host the state still changes, but no
 * repaint is requested.
 */
#include "Tarnwick/SharedUI/LabelLayer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace tarnwick {

namespace {

constexpr double gap = 6;
constexpr double edge = 4;
constexpr double padding = 8;
constexpr double swatchLeft = 6;
constexpr double swatchSide = 14;
// Where the text starts when a swatch stands before it.
constexpr double textLeftAfterSwatch = 26;
constexpr double textTop = 3;
constexpr double textHeight = 16;

QFont labelFont()
{
    // A pixel size replaces whatever size the application font has, so the text keeps fitting the
    // fixed pill height.
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

LabelLayer::LabelLayer() : m_font(labelFont()), m_metrics(m_font) { }

void LabelLayer::install(QWidget* host)
{
    m_host = host;
    changed(QRect());
}

void LabelLayer::setHidden(bool hidden)
{
    if (hidden == m_hidden)
        return;
    const QRect before = area();
    m_hidden = hidden;
    changed(before);
}

void LabelLayer::show(const QString& text, const std::optional<QColor>& color, const QRectF& below,
                      const QRectF& bounds)
{
    const QRect before = area();
    m_textWidth = std::ceil(m_metrics.horizontalAdvance(text));
    // For a text advance of 40.3, m_textWidth is 41: the pill is 8 + 41 + 8 = 57 wide without a
    // swatch and 26 + 41 + 8 = 75 with one.
    const double width = (color ? textLeftAfterSwatch : padding) + m_textWidth + padding;
    double y = below.bottom() + gap;
    // With bounds 600 high and below ending at 570, y is 576 and the pill would end at 598, past
    // 596; it moves up to 570 - 6 - 22 = 542.
    if (y + height > bounds.height() - edge)
        y = below.bottom() - gap - height;
    double x = below.center().x() - width / 2;
    if (x <= edge)
        x = edge;
    // The right edge wins when both cannot be met.
    if (bounds.width() - width - edge < x)
        x = bounds.width() - width - edge;
    m_text = text;
    m_color = color;
    m_frame = QRectF(x, y, width, height);
    m_hidden = false;
    changed(before);
}

QRectF LabelLayer::swatchFrame() const
{
    const double side = m_color ? swatchSide : 0;
    return QRectF(swatchLeft, (height - side) / 2, side, side);
}

QRectF LabelLayer::textFrame() const
{
    return QRectF(m_color ? textLeftAfterSwatch : padding, textTop, m_textWidth, textHeight);
}

QRect LabelLayer::area() const
{
    // Rounding outward and adding a point on every side takes in the antialiased rim, which would
    // otherwise leave traces when the label moves.
    return m_hidden ? QRect() : m_frame.toAlignedRect().adjusted(-1, -1, 1, 1);
}

void LabelLayer::changed(const QRect& before)
{
    if (!m_host)
        return;
    // A null rectangle adds nothing to the union, so showing a hidden label repaints only its new
    // place.
    const QRect dirty = before.united(area());
    if (!dirty.isEmpty())
        m_host->update(dirty);
}

void LabelLayer::paint(QPainter& painter) const
{
    if (m_hidden)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(m_frame.topLeft());
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 191));
    painter.drawRoundedRect(QRectF(QPointF(), m_frame.size()), 5, 5);
    if (m_color) {
        // The border lies inside the swatch's frame.
        painter.setPen(QPen(QColor(255, 255, 255, 204), 1));
        painter.setBrush(*m_color);
        // The 1-point pen is centred on its path, hence the inset of half a point.
        painter.drawRoundedRect(swatchFrame().adjusted(0.5, 0.5, -0.5, -0.5), 2.5, 2.5);
    }
    painter.setFont(m_font);
    painter.setPen(Qt::white);
    painter.drawText(textFrame(), Qt::AlignCenter | Qt::TextDontClip | Qt::TextSingleLine, m_text);
    painter.restore();
}

} // namespace tarnwick
