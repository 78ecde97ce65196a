/*
 * Draws a round button by hand: a translucent disc with a thin ring, then a cached symbol image
 * centred on it. The enter and leave events switch the hover flag, which sets the disc's opacity
 * at the next paint.
 */
#include "Tarnwick/SharedUI/RoundButton.h"

#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QPainter>

namespace tarnwick {

namespace {

// The glyph box of a symbol of 11 points.
constexpr int symbolSide = 14;
constexpr qreal restingAlpha = 0.5;
constexpr qreal hoveredAlpha = 0.75;

} // namespace

RoundButton::RoundButton(const QString& symbol, const QString& title, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setFixedSize(diameter, diameter);
    setToolTip(title);
    setAccessibleName(title);
}

QSize RoundButton::sizeHint() const
{
    return {diameter, diameter};
}

const QImage& RoundButton::symbolImage()
{
    // The image is made again when the pixel ratio changes, as on a move to another screen, so it
    // stays sharp. A null image is requested anew at every paint.
    if (m_symbolImage.isNull() || m_symbolImage.devicePixelRatio() != devicePixelRatioF())
        m_symbolImage = SymbolIcon::image(m_symbol, symbolSide, Qt::white, devicePixelRatioF(), SymbolIcon::Weight::bold);
    return m_symbolImage;
}

void RoundButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the ring's 0.5-point pen, so the stroke is not cut off at the widget's edge.
    const QRectF disc = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(QColor(255, 255, 255, qRound(0.35 * 255)), 0.5));
    painter.setBrush(QColor(0, 0, 0, qRound((m_hovered ? hoveredAlpha : restingAlpha) * 255)));
    painter.drawEllipse(disc);
    const QImage& symbol = symbolImage();
    if (symbol.isNull())
        return;
    // Centring needs points, not pixels: 28 pixels at ratio 2 count as 14, giving an offset of (24
    // - 14) / 2 = 5.
    const QSizeF size = symbol.deviceIndependentSize();
    painter.drawImage(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), symbol);
}

void RoundButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RoundButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace tarnwick
