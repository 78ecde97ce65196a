/*
 * Marks the recorded area with a red border made of four thin windows, so nothing of it has to
 * cover the area itself. propose and follow both store a rectangle and call layout, the one place
 * that positions the strips; propose first fits it to the bounds. The strips are created once and
 * live as long as this object; show and close only raise and hide them.
 */
#include "Tarnwick/Recording/LiveRecordingFrame.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/Platform/X11/OwnWindowsAside.h"

#include <QPalette>

#include <algorithm>

namespace tarnwick {

LiveRecordingFrame::LiveRecordingFrame(const GlobalRect& rect, const GlobalRect& bounds) : m_rect(rect), m_bounds(bounds)
{
    for (auto& strip : m_strips) {
        strip = std::make_unique<kestrin::FloatingPanel>(
            QRect(), kestrin::WindowLevel::mainMenu, kestrin::PanelBehaviour{.clickable = false, .transient = true});
        QPalette palette = strip->palette();
        palette.setColor(QPalette::Window, QColor(255, 59, 48));
        strip->setPalette(palette);
        // Needed for the strip to fill itself with the palette's window colour.
        strip->setAutoFillBackground(true);
    }
}

LiveRecordingFrame::~LiveRecordingFrame()
{
    close();
}

void LiveRecordingFrame::show()
{
    // Set before layout(), which does nothing while hidden; the strips are then in place before
    // they appear.
    m_shown = true;
    layout();
    for (auto& strip : m_strips)
        strip->orderFront();
}

void LiveRecordingFrame::propose(const GlobalRect& rect)
{
    // Kept inside the bounds, at least 2 points each way.
    const double width = std::clamp(rect.width(), 2.0, m_bounds.width());
    const double height = std::clamp(rect.height(), 2.0, m_bounds.height());
    // The limit depends on the size fitted above: 300 wide in bounds from 0 to 1000 starts at 700
    // at most.
    const double x = std::clamp(rect.minX(), m_bounds.minX(), m_bounds.maxX() - width);
    const double y = std::clamp(rect.minY(), m_bounds.minY(), m_bounds.maxY() - height);
    m_rect = GlobalRect(x, y, width, height);
    layout();
}

void LiveRecordingFrame::follow(const GlobalRect& rect)
{
    // Kept even while hidden; the next show() lays it out.
    m_rect = rect;
    layout();
}

void LiveRecordingFrame::close()
{
    m_shown = false;
    for (auto& strip : m_strips)
        strip->orderOut();
}

// Outside the rectangle, so that the recorder does not film it.
void LiveRecordingFrame::layout()
{
    if (!m_shown)
        return;
    const QRect inner = OwnWindowsAside::screenRect(m_rect);
    const int w = lineWidth;
    const QRect outer = inner.adjusted(-w, -w, w, w);
    // Top and bottom span the full outer width, corners included, so the side strips need only the
    // inner height and nothing overlaps.
    m_strips[0]->setGeometry(QRect(outer.left(), outer.top(), outer.width(), w));
    m_strips[1]->setGeometry(QRect(outer.left(), inner.bottom() + 1, outer.width(), w));
    m_strips[2]->setGeometry(QRect(outer.left(), inner.top(), w, inner.height()));
    // QRect's right() is the last pixel inside: from 100 and 200 wide it is 299, so the strip
    // starts at 300.
    m_strips[3]->setGeometry(QRect(inner.right() + 1, inner.top(), w, inner.height()));
}

} // namespace tarnwick
