/*
 * Paints a centred dot whose opacity follows an endless animation. breathe() alone starts the
 * animation, and only while the dot is visible and not paused; whenever it stands still the dot is
 * painted at full opacity.
 */
#include "Tarnwick/Recording/Bar/PulsingDot.h"

#include "Tarnwick/Recording/RecordingStyle.h"

#include <QPainter>

namespace tarnwick {

PulsingDot::PulsingDot(QWidget* parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Clicks on the dot go to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // 0.9 s to fade and 0.9 s back, for as long as the recording runs.
    m_breath.setDuration(1800);
    // The loop has no end of its own; start and end are both 1.0, so it repeats without a jump.
    m_breath.setLoopCount(-1);
    m_breath.setStartValue(1.0);
    m_breath.setKeyValueAt(0.5, 0.45);
    m_breath.setEndValue(1.0);
    m_breath.setEasingCurve(QEasingCurve::InOutSine);
    // Repainted in steps of 5 %: the eye sees no difference, the main thread a lot less work.
    connect(&m_breath, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // An opacity of 1.0 is step 20 and 0.45 is step 9; values between two steps cause no
        // repaint.
        const int step = qRound(value.toReal() * 20);
        if (step != m_step) {
            m_step = step;
            update();
        }
    });
}

void PulsingDot::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    breathe();
    // The colour changes too, and a stopped animation sends no value that would repaint it.
    update();
}

QColor PulsingDot::color() const
{
    return m_paused ? RecordingStyle::secondary() : RecordingStyle::record;
}

qreal PulsingDot::opacity() const
{
    return isBreathing() ? m_breath.currentValue().toReal() : 1.0;
}

void PulsingDot::breathe()
{
    // Starting an animation that already runs does nothing, so repeated calls do not restart the
    // breath.
    if (!m_paused && isVisible())
        m_breath.start();
    else
        m_breath.stop();
}

void PulsingDot::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    breathe();
}

void PulsingDot::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden dot needs no ticks; showEvent() takes up the breath again unless paused.
    m_breath.stop();
}

void PulsingDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(opacity());
    painter.setBrush(color());
    painter.drawEllipse(QRectF(0, 0, side, side).translated((width() - side) / 2.0, (height() - side) / 2.0));
}

} // namespace tarnwick
