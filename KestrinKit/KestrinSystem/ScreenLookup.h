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

    // The first screen frame holding the point: left and top edges are inside, right and
    // bottom edges outside, so a point on the seam of two screens side by side belongs to
    // the one whose left edge is on the seam.
    static std::optional<qsizetype> indexAt(const QPoint& point, const QList<QRect>& screens);
};

} // namespace kestrin
