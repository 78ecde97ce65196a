/*
 * Paints the countdown disc and turns a left click on it into a cancel on the model. A change of
 * the model's start counter refills the ring and restarts its animation, which then feeds the
 * drawn share and asks for repaints. The digits are read from the model at paint time, so ring and
 * number run on separate clocks that meet at a start.
 */
#include "Tarnwick/SharedUI/CountdownView.h"

#include "Tarnwick/SharedUI/CountdownModel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

constexpr qreal ringWidth = 5;

// A size in pixels keeps the text in proportion to the fixed 168-pixel disc, whatever point size
// the application font has.
QFont digitsFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(64);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont hintFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

} // namespace

CountdownView::CountdownView(CountdownModel& model, bool translucent, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_translucent(translucent)
{
    setFixedSize(side, side);
    // Promises Qt that a paint covers the whole widget, so nothing is cleared beforehand. The
    // opaque branch of paintEvent keeps that promise by filling the full rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent, !translucent);
    m_ring.setEasingCurve(QEasingCurve::Linear);
    m_ring.setStartValue(1.0);
    m_ring.setEndValue(0.0);
    connect(&m_ring, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toReal();
        update();
    });
    connect(&model, &CountdownModel::startedChanged, this, &CountdownView::restartRing);
    connect(&model, &CountdownModel::secondsChanged, this, qOverload<>(&QWidget::update));
}

void CountdownView::restartRing()
{
    // Starting a running animation has no effect, so without the stop a second start would go on
    // from the half-drained ring.
    m_ring.stop();
    m_progress = 1;
    // Seconds to milliseconds: a total of 5 drains in 5000. The total is read here, so it must be
    // set before the start counter is raised.
    m_ring.setDuration(std::max(0, m_model.total()) * 1000);
    m_ring.start();
    update();
}

bool CountdownView::onDisc(const QPointF& point) const
{
    // The floating-point rectangle puts the centre at (84, 84), where the integer one would give
    // (83, 83). Squares are compared to spare a root: a click at (5, 5) gives 12482 against 7056
    // and falls outside.
    const QPointF fromCentre = point - QRectF(rect()).center();
    return QPointF::dotProduct(fromCentre, fromCentre) <= (side / 2.0) * (side / 2.0);
}

void CountdownView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onDisc(event->position()))
        m_model.setCancelled(true);
    else
        QWidget::mouseReleaseEvent(event);
}

void CountdownView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // Glass tinted black; opaque where the panel is shaped instead of translucent.
    const QRectF disc(0, 0, side, side);
    if (m_translucent) {
        // Source mode replaces the old pixels; blending a transparent colour over them would
        // change nothing.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(24, 24, 26, 200));
        painter.drawEllipse(disc);
    } else {
        painter.fillRect(rect(), QColor(40, 40, 42));
    }

    const QRectF rings = disc.adjusted(inset, inset, -inset, -inset);
    QPen track(QColor(255, 255, 255, 38), ringWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(track);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(rings);
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc starts
    // at 1440, and a progress of 0.5 spans -2880, the right half.
    if (m_progress > 0) {
        QPen arc(Qt::white, ringWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
        painter.setPen(arc);
        // From the top, clockwise.
        painter.drawArc(rings, 90 * 16, -int(std::lround(m_progress * 360 * 16)));
    }

    const QFont digits = digitsFont();
    const QFont hint = hintFont();
    const QFontMetricsF digitMetrics(digits);
    const QFontMetricsF hintMetrics(hint);
    constexpr qreal spacing = 2;
    const qreal stackHeight = digitMetrics.height() + spacing + hintMetrics.height();
    const qreal top = (side - stackHeight) / 2;
    painter.setPen(Qt::white);
    painter.setFont(digits);
    painter.drawText(QRectF(0, top, side, digitMetrics.height()), Qt::AlignCenter, QString::number(m_model.seconds()));
    painter.setPen(QColor(255, 255, 255, 153));
    painter.setFont(hint);
    painter.drawText(QRectF(0, top + digitMetrics.height() + spacing, side, hintMetrics.height()), Qt::AlignCenter,
                     QCoreApplication::translate("Tarnwick_SharedUI", "Click to cancel"));
}

} // namespace tarnwick
