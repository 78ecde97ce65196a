/*
 * Finds the Qt screen that matches a display id by comparing rectangles, and converts screen
 * rectangles to global points. The two directions mirror each other: indexOf() adds the primary
 * screen's origin to a display's frame, global() subtracts it from Qt's. with() supplies the
 * current screens and displays to indexOf(), and visibleFrame() builds on with().
 */
#include "Tarnwick/SharedUI/Screens.h"

#include "KestrinKit/KestrinSystem/ScreenLookup.h"

#include "Tarnwick/Platform/X11/DisplayProviding.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

QPoint primaryOrigin()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().topLeft() : QPoint();
}

// Qt's screen sizes are whole points; a display's may carry a fraction at odd scales.
QRect rounded(const GlobalRect& frame, QPoint origin)
{
    // With the primary at (1920, 0), a display at (-1920, 0) sized 1706.67 by 960 becomes (0, 0)
    // sized 1707 by 960.
    return QRect(int(std::lround(frame.minX())) + origin.x(), int(std::lround(frame.minY())) + origin.y(),
                 int(std::lround(frame.width())), int(std::lround(frame.height())));
}

} // namespace

std::optional<qsizetype> Screens::indexOf(quint32 displayID, const QList<DisplayInfo>& displays,
                                          const QList<QRect>& screenGeometries, QPoint primaryOrigin)
{
    const auto display = std::find_if(displays.begin(), displays.end(),
                                      [&](const DisplayInfo& candidate) { return candidate.id == displayID; });
    if (display == displays.end())
        return std::nullopt;
    // The match is exact in position and size, so a one-point difference means no screen. Of
    // screens with equal geometry the first is taken.
    const qsizetype index = screenGeometries.indexOf(rounded(display->frame, primaryOrigin));
    return index < 0 ? std::nullopt : std::optional(index);
}

QScreen* Screens::with(std::optional<quint32> displayID) const
{
    if (!displayID)
        return nullptr;
    // The geometries are taken from this one list in the same order, so the index found among them
    // also fits the screens.
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> geometries;
    geometries.reserve(screens.size());
    for (const QScreen* screen : screens)
        geometries.append(screen->geometry());
    const auto index = indexOf(*displayID, m_displays.displays(), geometries, primaryOrigin());
    return index ? screens.at(*index) : nullptr;
}

GlobalRect Screens::visibleFrame(std::optional<quint32> displayID) const
{
    const QScreen* screen = with(displayID);
    // An id without a screen falls back to the mouse's screen here, while with() reports null.
    if (!screen)
        screen = kestrin::ScreenLookup::underMouse();
    return screen ? global(screen->availableGeometry()) : GlobalRect();
}

GlobalRect Screens::global(const QRect& screenRect)
{
    // With the primary at (1920, 0), a rectangle at (1920, 24) becomes (0, 24); its size is
    // unchanged.
    const QPoint origin = primaryOrigin();
    return GlobalRect(screenRect.x() - origin.x(), screenRect.y() - origin.y(), screenRect.width(),
                      screenRect.height());
}

} // namespace tarnwick
