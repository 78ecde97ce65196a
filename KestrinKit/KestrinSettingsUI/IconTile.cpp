/*
 * Draws a symbol's shape in white on a rounded tile with a vertical gradient. The static paint()
 * does all the drawing; paintEvent() calls it on the widget and pixmap() on an off-screen picture,
 * so both look alike.
 */
#include "KestrinKit/KestrinSettingsUI/IconTile.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kestrin {

IconTile::IconTile(const QIcon& symbol, const QColor& color, int size, QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_color(color)
    , m_size(size)
{
    setFixedSize(size, size);
}

QSize IconTile::sizeHint() const
{
    return {m_size, m_size};
}

void IconTile::paint(QPainter& painter, const QRectF& box, const QIcon& symbol, const QColor& color)
{
    const qreal size = box.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    // The factors 0.27 and 0.52 repeat cornerRadius() and symbolSize() and must change with them.
    tile.addRoundedRect(box, size * 0.27, size * 0.27);
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, color.lighter(115));
    gradient.setColorAt(1, color);
    painter.fillPath(tile, gradient);

    const qreal side = size * 0.52;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Device pixels, rounded up: a 22 tile has a side of 11.44, which at ratio 2 makes 22.88, so
    // 23.
    const int pixels = int(std::ceil(side * ratio));
    QImage glyph = symbol.pixmap(QSize(pixels, pixels)).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!glyph.isNull()) {
        // Only the symbol's shape counts: paint it white.
        QPainter tint(&glyph);
        // SourceIn keeps the glyph's alpha and replaces its colour, so soft edges survive.
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(glyph.rect(), Qt::white);
        tint.end();
        const QRectF target(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
        painter.drawImage(target, glyph);
    }
    painter.restore();
}

QPixmap IconTile::pixmap(const QIcon& symbol, const QColor& color, int size, qreal devicePixelRatio)
{
    QPixmap made(int(std::ceil(size * devicePixelRatio)), int(std::ceil(size * devicePixelRatio)));
    made.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap starts uninitialised, and the tile leaves its corners unpainted.
    made.fill(Qt::transparent);
    QPainter painter(&made);
    paint(painter, QRectF(0, 0, size, size), symbol, color);
    return made;
}

void IconTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(0, 0, m_size, m_size), m_symbol, m_color);
}

} // namespace kestrin
