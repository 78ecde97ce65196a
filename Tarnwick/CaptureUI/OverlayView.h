#pragma once

#include "Tarnwick/CaptureUI/OverlayLayers.h"
#include "Tarnwick/Platform/X11/DisplaySnapshot.h"
#include "Tarnwick/SharedUI/MagnifierLayer.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace tarnwick {

class OverlayController;

// One display under the selection overlay: its frozen snapshot, and above it the dimming,
// border, size label, crosshair, window tint and loupe that show the controller's state.
// Forwards its mouse and key events to the controller in global points. The view never
// keeps the controller alive; without it the view draws nothing new and ignores events.
// Main thread only.
class OverlayView final : public QWidget {
    Q_OBJECT

public:
    OverlayView(DisplaySnapshot snapshot, OverlayController* controller);

    const DisplaySnapshot& snapshot() const { return m_snapshot; }
    const OverlayLayers& layers() const { return m_layers; }
    const MagnifierLayer& magnifier() const { return m_magnifier; }

    // Redraws what changed since the last refresh from the controller's state.
    void refresh();

    // A point of this view in global points, and back.
    GlobalPoint globalPoint(QPointF local) const;
    QPointF localPoint(GlobalPoint global) const;
    QRectF localRect(const GlobalRect& global) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Nothing drawn depends on the focus; QWidget's would redraw the whole display (at
    // 3840x2160 a frame's work, as the overlay takes the keyboard).
    void focusInEvent(QFocusEvent*) override { }
    void focusOutEvent(QFocusEvent*) override { }
    // Tab belongs to the overlay, not to the focus chain.
    bool focusNextPrevChild(bool next) override;

private:
    void refreshArea(const OverlayController& controller, const std::optional<QPointF>& pointer);
    void refreshWindow(const OverlayController& controller);
    void refreshMagnifier(const OverlayController& controller, const std::optional<QPointF>& pointer);

    DisplaySnapshot m_snapshot;
    QPointer<OverlayController> m_controller;
    OverlayLayers m_layers;
    MagnifierLayer m_magnifier;
};

} // namespace tarnwick
