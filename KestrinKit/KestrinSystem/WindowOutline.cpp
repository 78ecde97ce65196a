/*
 * Keeps a window's mask in step with its size, its corner radius and the compositor. A new radius,
 * a resize and the compositor's running signal lead to apply(), which sets a rounded mask or takes
 * its own back. Showing a translucent window asks CompositorWatch to refresh, so its outline
 * follows through the signal.
 */
#include "KestrinKit/KestrinSystem/WindowOutline.h"

#include "KestrinKit/KestrinSystem/CompositorWatch.h"

#include <QEvent>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <algorithm>

namespace kestrin {

namespace {

QRegion roundedRegion(const QSize& size, qreal radius)
{
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    return QRegion(outline.toFillPolygon().toPolygon());
}

} // namespace

WindowOutline::WindowOutline(QWidget& window, bool translucent)
    : QObject(&window)
    , m_window(window)
    , m_translucent(translucent)
{
    window.installEventFilter(this);
    connect(&CompositorWatch::instance(), &CompositorWatch::runningChanged, this, &WindowOutline::apply);
}

void WindowOutline::setCornerRadius(qreal radius)
{
    m_radius = std::max<qreal>(radius, 0);
    apply();
}

bool WindowOutline::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window) {
        if (event->type() == QEvent::Resize)
            apply();
        // A compositor may have come or gone since the last note was read.
        else if (event->type() == QEvent::Show && m_translucent)
            CompositorWatch::instance().refresh();
    }
    return QObject::eventFilter(watched, event);
}

void WindowOutline::apply()
{
    const bool transparentCorners = m_translucent && CompositorWatch::instance().isRunning();
    if (m_radius <= 0 || transparentCorners) {
        // A mask someone else set (a shaped hole) is theirs to keep.
        if (m_shaped)
            m_window.clearMask();
        m_shaped = false;
        return;
    }
    // Held to half the smaller side, where two arcs meet: a radius of 30 on a 100 by 40 window
    // becomes 20.
    const qreal radius = std::min<qreal>(m_radius, std::min(m_window.width(), m_window.height()) / 2.0);
    m_window.setMask(roundedRegion(m_window.size(), radius));
    // Marks the mask as ours, which lets a later apply() clear it.
    m_shaped = true;
}

} // namespace kestrin
