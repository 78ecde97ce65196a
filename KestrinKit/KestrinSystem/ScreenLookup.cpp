/*
 * Chooses a screen from the front-most sizeable window or, failing that, from the mouse pointer.
 * The window route compares frames in root pixels, so the screens are first converted to that
 * scale. The pointer route compares Qt's own coordinates and needs no conversion. Every failure of
 * the window route ends in underMouse(), which itself falls back to the primary screen.
 */
#include "KestrinKit/KestrinSystem/ScreenLookup.h"

#include "KestrinKit/KestrinSystem/FrontmostWindows.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSizeF>

#include <algorithm>

namespace kestrin {

namespace {

// Qt keeps a screen's top left corner in root pixels and scales its size.
QList<QRect> rootFrames(const QList<QScreen*>& screens)
{
    QList<QRect> frames;
    frames.reserve(screens.size());
    for (const QScreen* screen : screens) {
        const QRect geometry = screen->geometry();
        // At a ratio of 2, a screen at (1920, 0) sized 1280 × 720 becomes 2560 × 1440 with its
        // corner still at (1920, 0).
        frames.append(QRect(geometry.topLeft(), (QSizeF(geometry.size()) * screen->devicePixelRatio()).toSize()));
    }
    return frames;
}

} // namespace

QScreen* ScreenLookup::underMouse()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> frames;
    frames.reserve(screens.size());
    for (const QScreen* screen : screens)
        frames.append(screen->geometry());
    // The pointer position and geometry() share Qt's scaled coordinates, so rootFrames() would be
    // wrong here.
    if (const auto index = indexAt(QCursor::pos(), frames))
        return screens.at(*index);
    return QGuiApplication::primaryScreen();
}

QScreen* ScreenLookup::withFrontmostWindow()
{
    const std::optional<QList<QRect>> windows = FrontmostWindows::frames();
    if (!windows)
        return underMouse();
    const auto index = screenIndex(*windows, rootFrames(QGuiApplication::screens()));
    // The list is asked afresh: a screen may have gone meanwhile.
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The index belongs to the earlier list, so it is checked against the new one before use.
    if (index && *index < screens.size())
        return screens.at(*index);
    return underMouse();
}

std::optional<qsizetype> ScreenLookup::screenIndex(const QList<QRect>& windowBounds, const QList<QRect>& screens)
{
    if (screens.isEmpty())
        return std::nullopt;
    // Exactly 100 is too small: a window must be at least 101 in both directions.
    const auto large = std::find_if(windowBounds.begin(), windowBounds.end(),
                                    [](const QRect& bounds) { return bounds.width() > 100 && bounds.height() > 100; });
    if (large == windowBounds.end())
        return std::nullopt;
    // Halves stay exact: a centre on a screen's right or bottom edge lies outside it.
    const QPointF centre(large->x() + large->width() / 2.0, large->y() + large->height() / 2.0);
    // A window at x 1800 and 240 wide has its centre at 1920, so it misses a screen spanning 0 to
    // 1920 and matches the one starting at 1920.
    for (qsizetype i = 0; i < screens.size(); ++i) {
        const QRect& frame = screens.at(i);
        if (centre.x() >= frame.x() && centre.x() < frame.x() + frame.width() && centre.y() >= frame.y()
            && centre.y() < frame.y() + frame.height())
            return i;
    }
    return std::nullopt;
}

std::optional<qsizetype> ScreenLookup::indexAt(const QPoint& point, const QList<QRect>& screens)
{
    for (qsizetype i = 0; i < screens.size(); ++i) {
        if (screens.at(i).contains(point))
            return i;
    }
    return std::nullopt;
}

} // namespace kestrin
