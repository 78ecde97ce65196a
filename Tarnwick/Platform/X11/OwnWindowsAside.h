#pragma once

#include "Tarnwick/Core/Geometry/GlobalRect.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <QList>
#include <QRect>

#include <QCoro/QCoroTask>

#include <xcb/xcb.h>

#include <chrono>
#include <memory>

namespace kestrin {
class PanelsAside;
}

namespace tarnwick {

class XcbConnection;

// Keeps our own panels (pins, cards, toasts) out of what X11 captures: sets aside those
// that meet the areas (kestrin::PanelsAside) and waits until the server has taken their
// windows off the screen and what lay below has been drawn again. Still captures, the
// scrolling capture and recordings hold the answer for as long as they take pictures.
class OwnWindowsAside {
public:
    // Whatever lies below has repainted once nothing has been drawn over the panels' places
    // for quietTime; a client that never repaints is waited for until settleLimit.
    static constexpr std::chrono::milliseconds quietTime{20};
    static constexpr std::chrono::milliseconds settleLimit{500};

    OwnWindowsAside() = delete;

    // A caller that must see what lay below drawn again may wait longer than settleLimit.
    static QCoro::Task<std::unique_ptr<kestrin::PanelsAside>> setAside(XcbConnection& x, QList<GlobalRect> areas,
                                                                      std::chrono::milliseconds limit = settleLimit);
    // A compositor fades a window out after it is hidden, in steps some 10 ms apart: the
    // screen over the area has settled once nothing has been drawn there for goneQuietTime
    // after the windows left the server; a page that never stands still is waited for until
    // goneLimit.
    static constexpr std::chrono::milliseconds goneQuietTime{100};
    static constexpr std::chrono::milliseconds goneLimit{1500};

    // Waits until windows that were told to hide (through any connection) are off the
    // server and the screen over `area` (root pixels) has settled; false when it did not in
    // time. For windows that are part of a capture's own steps, such as the selection
    // overlay, which no set-aside touches.
    static QCoro::Task<bool> gone(XcbConnection& x, QList<xcb_window_t> windows, QRect area);
    // A global rectangle in Qt's screen coordinates, rounded outwards.
    static QRect screenRect(const GlobalRect& rect);
};

} // namespace tarnwick
