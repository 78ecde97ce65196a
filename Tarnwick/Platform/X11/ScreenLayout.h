#pragma once

#include "Tarnwick/Core/Geometry/CoordinateSpace.h"
#include "Tarnwick/Core/Geometry/DisplayInfo.h"
#include "Tarnwick/Core/Geometry/GlobalRect.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QString>

#include <optional>

namespace tarnwick {

class XcbConnection;

// One monitor of the X screen, in root-window pixels.
struct Monitor {
    quint32 id = 0;  // the first RandR output, or the monitor's name atom when it has none
    QString name;
    QRect rootRect;
    bool primary = false;
    double scale = 1;

    friend bool operator==(const Monitor&, const Monitor&) = default;
};

// The monitors of the X screen and the global coordinates they span. The primary monitor's
// top-left corner is the global origin and the primary comes first (the others keep the
// server's order). A monitor's frame keeps its top-left corner in root pixels, shifted by
// the primary's, and has its size divided by its scale: the way Qt places screens, so that
// global points and Qt's screen coordinates agree.
class ScreenLayout {
public:
    ScreenLayout() = default;
    explicit ScreenLayout(QList<Monitor> monitors);

    // The server's monitors now (RandR 1.5), or the whole screen as one monitor when the
    // server has none to tell. Scales from Qt's screen of the same name, else from Xft.dpi.
    static ScreenLayout current(const XcbConnection& x);
    static QList<Monitor> monitors(const XcbConnection& x);

    // "Xft.dpi" of the X resources divided by 96.
    static std::optional<double> xftScale(const QByteArray& resources);

    const QList<Monitor>& monitorList() const { return m_monitors; }
    QList<DisplayInfo> displays() const;
    CoordinateSpace coordinateSpace() const;
    // The root pixel at global (0, 0).
    QPoint primaryOrigin() const;

    // Each through the monitor that holds the point (for a rectangle: its centre); through
    // the primary's mapping when none does.
    GlobalPoint toGlobal(QPointF rootPixel) const;
    QPointF toRoot(GlobalPoint point) const;
    GlobalRect toGlobal(const QRect& rootRect) const;
    double scaleAt(QPointF rootPixel) const;

    // The root pixel a root point falls in, kept within the protocol's 16-bit coordinates.
    static QPoint rootPixel(QPointF rootPoint);

    // The root pixels a display described in global points shows: its frame's top-left
    // corner placed back in the root, its pixel size.
    QRect rootRect(const DisplayInfo& display) const;
    std::optional<Monitor> monitor(quint32 displayID) const;

private:
    const Monitor* holding(QPointF rootPixel) const;
    const Monitor* primary() const;
    GlobalRect frame(const Monitor& monitor) const;
    GlobalPoint through(const Monitor* monitor, QPointF rootPixel) const;

    QList<Monitor> m_monitors;  // primary first
};

} // namespace tarnwick
