#include "Tarnwick/Recording/CircleButton.h"

#include "Tarnwick/Recording/RecordingStyle.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QPainter>

namespace tarnwick {

namespace {

constexpr int symbolSide = 16;

} // namespace

CircleButton::CircleButton(const QString& symbol, const QString& title, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol)
{
    setTitle(title);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

void CircleButton::setSymbol(const QString& symbol)
{
    m_symbol = symbol;
    update();
}

void CircleButton::setOffSymbol(const QString& symbol)
{
    m_offSymbol = symbol;
    update();
}

void CircleButton::setTitle(const QString& title)
{
    setToolTip(title);
    setAccessibleName(title);
}

void CircleButton::setDiscs(Discs discs)
{
    m_discs = discs;
    update();
}

QString CircleButton::shownSymbol() const
{
    return isCheckable() && !isChecked() && !m_offSymbol.isEmpty() ? m_offSymbol : m_symbol;
}

qreal CircleButton::discOpacity() const
{
    const bool on = isCheckable() && isChecked();
    if (on)
        return m_hovered ? m_discs.onHovered : m_discs.on;
    return m_hovered ? m_discs.offHovered : m_discs.off;
}

bool CircleButton::hitButton(const QPoint& position) const
{
    const QPointF centre = QRectF(rect()).center();
    const QPointF d = QPointF(position) - centre;
    return d.x() * d.x() + d.y() * d.y() <= side * side / 4.0;
}

void CircleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = QRectF(0, 0, side, side).translated((width() - side) / 2.0, (height() - side) / 2.0);
    if (discOpacity() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(RecordingStyle::primary(discOpacity()));
        painter.drawEllipse(disc);
    }
    paintContent(painter);
}

void CircleButton::paintContent(QPainter& painter)
{
    const bool dim = m_dimmedWhenOff && isCheckable() && !isChecked();
    const QColor ink = dim ? RecordingStyle::secondary(0.7) : RecordingStyle::primary();
    const QImage image =
        SymbolIcon::image(shownSymbol(), symbolSide, ink, devicePixelRatioF(), SymbolIcon::Weight::medium);
    painter.drawImage(QRectF((width() - symbolSide) / 2.0, (height() - symbolSide) / 2.0, symbolSide, symbolSide),
                      image);
}

void CircleButton::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CircleButton::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace tarnwick
