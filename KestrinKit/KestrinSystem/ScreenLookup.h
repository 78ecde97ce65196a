#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

#include <optional>

class QScreen;

namespace kestrin {

// Which screen a panel goes to. Main thread only.
class ScreenLookup {
public:
    ScreenLookup() = delete;

    // The screen under the mouse pointer; the primary screen when the pointer is on none.
    // Nothing only when there is no screen at all.
    static QScreen* underMouse();

    // The screen that shows the window the user works in: of the active application's
    // ordinary windows on screen, the front-most one larger than 100 × 100 decides by its
    // centre. The screen under the mouse when that gives none.
    static QScreen* withFrontmostWindow();

    // The rule behind withFrontmostWindow(): the first window (front to back) wider and
    // taller than 100 decides; the index of the first screen holding its centre, or none
    // when its centre lies on no screen (later windows are not tried). Both lists in root
    // pixels.
    static std::optional<qsizetype> screenIndex(const QList<QRect>& windowBounds, const QList<QRect>& screens);

    // The first screen frame holding the point: left and top edges are inside, right and
    // bottom edges outside, so a point on the seam of two screens side by side belongs to
    // the one whose left edge is on the seam.
    static std::optional<qsizetype> indexAt(const QPoint& point, const QList<QRect>& screens);
};

} // namespace kestrin
