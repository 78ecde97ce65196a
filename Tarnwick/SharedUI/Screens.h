#pragma once

#include "Tarnwick/Core/Geometry/DisplayInfo.h"
#include "Tarnwick/Core/Geometry/GlobalRect.h"

#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

class QScreen;

namespace tarnwick {

class DisplayProviding;

// Qt's screen for a display id of the display service, and the part of it that windows
// may use. Qt places each screen at its top-left root pixel and gives it its size in
// points, as the display service does with the primary's top-left as origin; a screen is a
// display's when their frames agree. Main thread.
class Screens {
public:
    explicit Screens(const DisplayProviding& displays) : m_displays(displays) { }

    // The first of Qt's screens that shows the display; null for no id, or for an id that
    // no current screen has.
    QScreen* with(std::optional<quint32> displayID) const;
    // The screen's available geometry (without panels and docks) in global points; that of
    // the screen under the mouse when the id has no screen; the zero rectangle without any.
    GlobalRect visibleFrame(std::optional<quint32> displayID) const;

    // A screen rectangle in global points.
    static GlobalRect global(const QRect& screenRect);

    // The index of the first screen geometry (Qt's coordinates) that shows the display,
    // given Qt's position of the primary screen.
    static std::optional<qsizetype> indexOf(quint32 displayID, const QList<DisplayInfo>& displays,
                                            const QList<QRect>& screenGeometries, QPoint primaryOrigin);

private:
    const DisplayProviding& m_displays;
};

} // namespace tarnwick
