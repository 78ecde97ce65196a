/*
 * Draws the frame on one screen and turns the mouse into proposals for the owner. The area lives
 * in RecordingFrame: a drag sends it a proposal, the owner stores the settled result and calls
 * refresh, and only then does the view reshape its window and repaint. Global points become local
 * ones by subtracting the screen's origin, so an area crossing two screens is drawn by both views,
 * each showing its part.
 */
#include "Tarnwick/Recording/Frame/FrameView.h"

#include "Tarnwick/Recording/Frame/RecordingFrame.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace tarnwick {

namespace {

// Without a compositor the border is solid: light with a dark edge, seen on any picture.
constexpr int opaqueRing = 2;

} // namespace

FrameView::FrameView(RecordingFrame& owner, const GlobalRect& screen, bool translucent, QWidget* parent)
    : QWidget(parent), m_owner(owner), m_screen(screen), m_translucent(translucent)
{
    if (translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(false);
}

GlobalPoint FrameView::global(QPointF local) const
{
    return {local.x() + m_screen.minX(), local.y() + m_screen.minY()};
}

QRectF FrameView::local(const GlobalRect& rect) const
{
    return QRectF(rect.minX() - m_screen.minX(), rect.minY() - m_screen.minY(), rect.width(), rect.height());
}

QRectF FrameView::area() const
{
    return local(m_owner.rect());
}

qreal FrameView::lineWidth() const
{
    return m_owner.isAdjustable() ? 1.5 : 1.0;
}

QRect FrameView::touched(const GlobalRect& rect) const
{
    // Half a handle is 5, the solid border with a pixel to spare 3; the larger plus 2 gives a
    // reach of 7.
    const qreal reach = std::max(handleSide / 2, qreal(opaqueRing) + 1) + 2;
    return local(rect).adjusted(-reach, -reach, reach, reach).toAlignedRect();
}

QRegion FrameView::edges(const GlobalRect& rect) const
{
    // Handles reach half their side into the area, their outline and smoothing a little more.
    const qreal depth = handleSide / 2 + 3;
    // The depth is 8, so an area up to 16 points wide or high has no inside left and is repainted
    // whole.
    const QRectF inside = local(rect).adjusted(depth, depth, -depth, -depth);
    QRegion region(touched(rect));
    if (inside.isValid())
        region -= QRegion(inside.toRect().adjusted(1, 1, -1, -1));
    return region;
}

QRegion FrameView::changed(const GlobalRect& before) const
{
    // The owner must already hold the new area, as the old one comes only from the caller. For a
    // 300-wide area moved right by 10, the exclusive-or adds a 10-wide strip at each side.
    const GlobalRect now = m_owner.rect();
    QRegion region = edges(now).united(edges(before));
    region += QRegion(local(now).toAlignedRect()).xored(QRegion(local(before).toAlignedRect()));
    return region.intersected(rect());
}

QRegion FrameView::shown() const
{
    // The area in whole pixels, rounded outwards: a pixel partly inside is left clear.
    const QRect outer = area().toAlignedRect();
    // While adjustable the whole window catches the mouse, the clear area too; once fixed the area
    // is cut out of its shape.
    if (m_translucent)
        return m_owner.isAdjustable() ? QRegion(rect()) : QRegion(rect()).subtracted(QRegion(outer));
    QRegion ring = QRegion(outer.adjusted(-opaqueRing, -opaqueRing, opaqueRing, opaqueRing)).subtracted(outer);
    if (m_owner.isAdjustable()) {
        for (const auto& [handle, centre] : FrameGesture::handles(m_owner.rect())) {
            const QPointF c(centre.x - m_screen.minX(), centre.y - m_screen.minY());
            // The radius is 6, a pixel more than the painted circle's, so the shape doesn't clip
            // its smoothed edge.
            const int r = int(std::ceil(handleSide / 2)) + 1;
            ring += QRegion(QRect(int(c.x()) - r, int(c.y()) - r, 2 * r + 1, 2 * r + 1), QRegion::Ellipse);
        }
    }
    return ring.intersected(rect());
}

void FrameView::refresh(std::optional<GlobalRect> before)
{
    // No mask means the whole window, the same as shown() gives in this case.
    if (m_translucent && m_owner.isAdjustable()) {
        window()->clearMask();
    } else {
        window()->setMask(shown());
    }
    if (!before) {
        update();
        return;
    }
    // Only the edges and what the move uncovered or covered change: a step of a drag then
    // repaints (and the compositor redraws) a few strips instead of the whole area.
    update(changed(*before));
}

void FrameView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRectF a = area();
    if (m_translucent) {
        // Source replaces pixels together with their alpha. Blended normally, the transparent fill
        // would change nothing and the area would stay dimmed.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& part : event->region())
            painter.fillRect(part, dim);
        painter.fillRect(a, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_translucent) {
        const qreal width = lineWidth();
        painter.setPen(QPen(QColor(255, 255, 255, m_owner.isAdjustable() ? 230 : 115), width));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so half a width outwards puts the line's inner edge on the
        // area: at 1.5 it covers 0 to 1.5 outside.
        painter.drawRect(a.adjusted(-width / 2, -width / 2, width / 2, width / 2));
    } else {
        const QRect outer = a.toAlignedRect();
        // The second fill leaves one dark pixel around one light pixel. Both also cover the
        // inside, which the window's shape cuts away except under the handles.
        painter.fillRect(outer.adjusted(-opaqueRing, -opaqueRing, opaqueRing, opaqueRing), QColor(40, 40, 40));
        painter.fillRect(outer.adjusted(-1, -1, 1, 1), m_owner.isAdjustable() ? Qt::white : QColor(200, 200, 200));
    }
    if (!m_owner.isAdjustable())
        return;
    for (const auto& [handle, centre] : FrameGesture::handles(m_owner.rect())) {
        const QPointF c(centre.x - m_screen.minX(), centre.y - m_screen.minY());
        const QRectF circle(c.x() - handleSide / 2, c.y() - handleSide / 2, handleSide, handleSide);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(circle);
        painter.setPen(QPen(QColor(0, 0, 0, 64), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
    }
}

void FrameView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_owner.isAdjustable())
        return;
    m_drag = FrameGesture::begin(m_owner.rect(), global(event->position()));
}

void FrameView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drag || !m_owner.isAdjustable())
        return;
    // Always measured from the area at the press, not from the last settled one, so a pointer that
    // overshoots the bounds and returns finds the area back under it.
    m_owner.propose(m_drag->proposal(global(event->position()), m_owner.bounds()));
}

void FrameView::mouseReleaseEvent(QMouseEvent*)
{
    // The release of any button ends the drag.
    m_drag.reset();
}

} // namespace tarnwick
