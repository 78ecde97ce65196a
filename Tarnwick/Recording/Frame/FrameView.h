#pragma once

#include "Tarnwick/Core/Geometry/GlobalRect.h"
#include "Tarnwick/Recording/Frame/FrameGesture.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <optional>

namespace tarnwick {

class RecordingFrame;

// The frame on one screen. With a compositor it dims the screen but the area (clear) and
// catches every click while adjustable; once fixed its shape leaves the area out. Without
// one nothing can be translucent: it shows only the border (and the handles while
// adjustable), shaped to them.
class FrameView final : public QWidget {
    Q_OBJECT

public:
    static inline const QColor dim = QColor(0, 0, 0, 77);  // black at 30 %
    static constexpr double handleSide = 10;

    // screen: the screen's frame in global points.
    FrameView(RecordingFrame& owner, const GlobalRect& screen, bool translucent, QWidget* parent = nullptr);

    // The area in this view's coordinates.
    QRectF area() const;
    // What the window shows and catches: never a pixel inside the area once fixed.
    QRegion shown() const;
    // Redraws what changed since the area was `before` (everything without it) and
    // reshapes the window.
    void refresh(std::optional<GlobalRect> before);
    // The pixels a change of the area from `before` to now may alter: the border and
    // handles of both, and what went from dimmed to clear or back.
    QRegion changed(const GlobalRect& before) const;

    bool isDragging() const { return m_drag.has_value(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    GlobalPoint global(QPointF local) const;
    QRectF local(const GlobalRect& rect) const;
    // Everything the frame draws for an area: its border and handles, grown by a pixel.
    QRect touched(const GlobalRect& rect) const;
    // touched() without the inside of the area that only ever shows clear.
    QRegion edges(const GlobalRect& rect) const;
    qreal lineWidth() const;

    RecordingFrame& m_owner;  // owns the window of this view
    GlobalRect m_screen;
    bool m_translucent;
    std::optional<FrameGesture> m_drag;
};

} // namespace tarnwick
